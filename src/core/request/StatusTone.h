#pragma once
// What a send's status line says of its outcome, read from the line's own text, so that a front end
// can mark the line wherever it stands in a log (a log replaced, edited or undone included).
#include <string_view>

namespace quillmox::request {

enum class TStatusTone {
  None,         // not a status line, or a status of none of the classes below (1xx)
  Success,      // 2xx
  Redirect,     // 3xx
  ClientError,  // 4xx
  ServerError,  // 5xx
  Failure,      // no answer, an answer cut off after its status, or an answer step that failed
};

// The tone of a log line (ANSI text, without its line break): a line that begins with StatusMark()
// and goes on as StatusText() and its parts make it ("GET 404 Not Found · 2 ms · 14 字节"); every
// other line is None.
TStatusTone ToneOfStatusLine(std::string_view line);

}  // namespace quillmox::request
