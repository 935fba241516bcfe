#pragma once
// What an answer's Content-Type says about its text: the media type and the charset parameter
// (RFC 9110 section 8.3), and the families of types that tell how the text declares its charset.
#include <string>
#include <string_view>

namespace quillmox::text {

struct TMediaType {
  std::string Essence;  // "type/subtype" in lower case, empty when the value names none
  std::string Charset;  // the charset parameter as given, its quotes removed; empty when none
};

// A header value such as `text/html; charset="gbk"`; the first charset parameter counts.
TMediaType ParseMediaType(std::string_view contentType);

// text/html.
bool IsHtmlMediaType(const TMediaType& type);
// text/xml, application/xml and every "+xml" type.
bool IsXmlMediaType(const TMediaType& type);
// application/json, text/json and every "+json" type, which are UTF-8 (RFC 8259).
bool IsJsonMediaType(const TMediaType& type);
// Types whose bodies are not text: image, audio, video, font and model types, octet-stream, pdf,
// zip and the other archives.
bool IsBinaryMediaType(const TMediaType& type);

}  // namespace quillmox::text
