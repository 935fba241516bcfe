#include "core/request/SendCapture.h"

#include "core/text/AsciiCase.h"

namespace quillmox::request {

std::vector<std::string> SetCookieValues(const TSendCapture& capture) {
  std::vector<std::string> values;
  for (const TCapturedHeader& header : capture.AnswerHeaders) {
    if (text::EqualsNoCase(header.Name, "Set-Cookie")) values.push_back(header.Value);
  }
  return values;
}

}  // namespace quillmox::request
