#include "core/request/HeaderValue.h"

#include <string>

#include "core/request/FormValues.h"
#include "core/text/AnsiText.h"

namespace quillmox::request {

void CheckHeaderValue(std::string_view field, std::string_view value) {
  if (HasLineBreak(value)) {
    throw EHeaderValueError(std::string(field) + text::Utf8ToAnsi("的值含有换行符（CR 或 LF），不能作为请求头发送"));
  }
  if (HasControlCharacter(value)) {
    throw EHeaderValueError(std::string(field) + text::Utf8ToAnsi("的值含有控制字符，不能作为请求头发送"));
  }
}

}  // namespace quillmox::request
