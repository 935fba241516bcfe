#include "core/app/ConnectionConfig.h"

#include "core/text/AnsiText.h"

namespace quillmox::app {

const std::string& HttpVersionKey() {
  static const std::string name = text::Utf8ToAnsi("HTTP版本");
  return name;
}
const std::string& ReuseConnectionsKey() {
  static const std::string name = text::Utf8ToAnsi("复用连接");
  return name;
}

}  // namespace quillmox::app
