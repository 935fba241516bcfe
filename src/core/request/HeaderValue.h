#pragma once
// The one check every header value takes before anything is sent: a CR or LF in a value would end
// the header line there and let the rest of the value stand as header lines of its own, and other
// control bytes are refused by servers.
#include <stdexcept>
#include <string_view>

namespace quillmox::request {

// A value refused before sending; what() is ANSI text naming the field.
class EHeaderValueError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Throws EHeaderValueError when the value holds a CR, LF or another control byte but tab
// (HasControlCharacter, core/request/FormValues.h). `field` (ANSI text) names the value in the
// message: "UA信息", "Referer", "请求头 Authorization", ….
void CheckHeaderValue(std::string_view field, std::string_view value);

}  // namespace quillmox::request
