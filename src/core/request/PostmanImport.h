#pragma once
// A Postman collection (format v2.1, as Postman exports it) read into saved records.
#include "core/request/ImportDocument.h"
#include "core/request/ImportedRequests.h"

namespace quillmox::request {

// Each request of the collection becomes a record named by its folders and its own name
// ("文件夹/子文件夹/请求"); "{{name}}" becomes the token "#name#" in the URL, the headers and the
// body. The collection's variables, then the values of `environment` (a Postman environment file,
// or null), become the constants, those of the environment winning. Bodies: raw (its language gives
// the Content-Type when no header does), urlencoded, form-data (text fields; a file field is named
// #files# and the file must be chosen), none; basic and bearer authorisation (the request's, else the
// nearest folder's or the collection's) become an Authorization header. What a record cannot hold
// (scripts, other authorisation, graphql and file bodies, variables the program has no token for)
// is in Notices. Throws EImportError naming the first field missing or of the wrong kind by its
// path ("item[3].request.url"; "values[0]" of the environment).
TImportedRequests ImportPostmanCollection(const TImportTree& collection, const TImportTree* environment = nullptr);

}  // namespace quillmox::request
