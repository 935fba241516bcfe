#pragma once
// The automatic reading of answers (the setting 自动识别返回编码, `--mode auto`): each body read in
// the charset found for it (core/text/CharsetDetect.h) into ANSI text that loses no character, and
// the part of the status line that names the charset.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/CharsetDetect.h"

namespace quillmox::request {

// How one body was read.
struct TAnswerCharset {
  text::TCharsetChoice Choice;
  std::size_t ReplacedBytes = 0;  // bytes that formed no character of the charset (shown as U+FFFD)

  bool operator==(const TAnswerCharset&) const = default;
};

// The value of the last Content-Type line among an answer's header lines, empty when none.
std::string ContentTypeOf(const std::vector<std::string>& headerLines);

// The text past `from` (a body behind its entry's marks) read in its own charset. None, and the
// text unchanged, when there is no body past `from`.
std::optional<TAnswerCharset> DecodeAnswerInPlace(std::string& text, std::size_t from, std::string_view contentType);

// An error status's body as the automatic reading shows it: in stream mode (`streamLines`) made into
// stream mode's lines first, as that mode shows an error body. `charset` tells how it was read.
std::string DecodedErrorBody(std::string body, bool streamLines, std::string_view contentType,
                             std::optional<TAnswerCharset>& charset);

// "编码 GBK（meta）", and for a body that did not read cleanly "编码 GBK（Content-Type），3 字节无法解码".
std::string CharsetNote(const TAnswerCharset& charset);

// Where a charset came from, as a word for scripts: "bom", "content-type", "meta", "xml-declaration",
// "json", "utf-8", "guess", "default".
std::string_view CharsetSourceName(text::TCharsetSource source);

// A body that is no text, to be shown as bytes: a binary media type, or NUL bytes in a body that is
// not UTF-16.
bool IsBinaryBody(std::string_view body, std::string_view contentType, const TAnswerCharset& charset);

}  // namespace quillmox::request
