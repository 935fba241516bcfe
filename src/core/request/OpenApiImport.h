#pragma once
// An OpenAPI 3.0 or 3.1 document (JSON or YAML, ImportDocument.h) read into saved records.
#include <optional>
#include <string>

#include "core/request/ImportDocument.h"
#include "core/request/ImportedRequests.h"

namespace quillmox::request {

// One record per operation, in the document's order of paths and methods, named by its operationId,
// else "METHOD /path". The URL is the first server's (its variables at their defaults), or
// `server` (UTF-8) when given, followed by the path: a path parameter "{id}" becomes the token
// "#id#" and a constant of that name, valued by the parameter's example or default; query
// parameters join the URL with their examples; header parameters become request headers, cookie
// parameters one Cookie header. A request body takes its media type's example (`example`, the
// first of `examples`, the schema's), else one made from the schema's required properties (text
// "", numbers 0, false, [], objects in turn), $ref to components resolved with a bound on depth and
// a guard against cycles; the media type is the Content-Type. Throws EImportError naming a field
// missing or of the wrong kind by its path ("paths./pets.get.parameters[0].name").
TImportedRequests ImportOpenApiDocument(const TImportTree& document, const std::optional<std::string>& server = {});

}  // namespace quillmox::request
