#include "core/request/FormHints.h"

#include "core/request/MyQQ.h"
#include "core/text/AnsiText.h"

namespace quillmox::request {

std::string UserAgentHint() {
  return text::Gbk("Http User-Agent\r\n√无特殊要求无需填写，留空是以下默认值。\r\n") + TMyQQ::kDefaultUserAgent;
}

}  // namespace quillmox::request
