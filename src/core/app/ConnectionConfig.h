#pragma once
// Where the connection group of the settings page lives in Config.ini (section 选项), as ANSI
// text. Neither key is written until the user chooses; a file without them means the program's
// own HTTP/1.1 on a fresh connection for every request.
#include <string>

namespace quillmox::app {

const std::string& HttpVersionKey();       // HTTP版本: http1.1, http2 or http2-prior-knowledge
const std::string& ReuseConnectionsKey();  // 复用连接: 1 or 0

}  // namespace quillmox::app
