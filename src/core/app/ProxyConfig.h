#pragma once
// Where the proxy fields of the settings page live in Config.ini (section 选项), as ANSI text.
#include <string>

namespace quillmox::app {

const std::string& OptionsSection();    // 选项
const std::string& ProxyServerKey();    // 代理服务器IP
const std::string& ProxyPortKey();      // 代理服务器端口
const std::string& ProxyUserNameKey();  // 代理服务器用户名
const std::string& ProxyTypeKey();      // 代理类型: HTTP, or SOCKS5; written only once chosen
// The password key of older files: read when the secret store holds nothing, never written.
const std::string& LegacyProxyPasswordKey();  // 代理服务器密码

}  // namespace quillmox::app
