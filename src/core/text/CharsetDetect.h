#pragma once
// Which charset an answer's text is in, found in the order browsers and the standards give: a byte
// order mark; the charset of Content-Type; for HTML a <meta> in the first 1024 bytes; for XML the
// declaration's encoding; UTF-8 for JSON (RFC 8259); UTF-8 for bytes that are valid UTF-8;
// otherwise uchardet's guess, and GB18030 when it has none.
#include <cstddef>
#include <string_view>

#include "core/text/CharsetLabels.h"

namespace quillmox::text {

enum class TCharsetSource { Bom, ContentType, Meta, XmlDeclaration, Json, Utf8, Guess, Default };

struct TCharsetChoice {
  TCharset Charset;
  TCharsetSource Source = TCharsetSource::Default;
  std::size_t BomBytes = 0;  // the byte order mark in front of the text, which is not part of it

  bool operator==(const TCharsetChoice&) const = default;
};

// `contentType` is the answer's Content-Type value, empty when it has none. An answer without one
// is looked at both as HTML and as XML. A guess of a charset of one byte a character stands back for
// GB18030 when the bytes read cleanly as GB18030: a short Chinese text is where uchardet errs, and
// GB18030 is what this program's users meet where nothing is declared.
TCharsetChoice DetectCharset(std::string_view body, std::string_view contentType);

// Well-formed UTF-8 (no overlong form, surrogate or value past U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

}  // namespace quillmox::text
