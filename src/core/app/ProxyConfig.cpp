#include "core/app/ProxyConfig.h"

#include "core/text/AnsiText.h"

namespace quillmox::app {

// The names are spelt here in UTF-8 and kept as the code page 936 bytes that the file holds.
const std::string& OptionsSection() {
  static const std::string name = text::Utf8ToAnsi("选项");
  return name;
}
const std::string& ProxyServerKey() {
  static const std::string name = text::Utf8ToAnsi("代理服务器IP");
  return name;
}
const std::string& ProxyPortKey() {
  static const std::string name = text::Utf8ToAnsi("代理服务器端口");
  return name;
}
const std::string& ProxyUserNameKey() {
  static const std::string name = text::Utf8ToAnsi("代理服务器用户名");
  return name;
}
const std::string& ProxyTypeKey() {
  static const std::string name = text::Utf8ToAnsi("代理类型");
  return name;
}
const std::string& LegacyProxyPasswordKey() {
  static const std::string name = text::Utf8ToAnsi("代理服务器密码");
  return name;
}

}  // namespace quillmox::app
