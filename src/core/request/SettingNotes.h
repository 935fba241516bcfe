#pragma once
// What the status line says about a send's settings that are not the defaults, so that a send made
// without verification, through a certificate trusted by hand or with other time limits never
// reads like an ordinary one: "未验证证书", "连接时限 1000 ms", ….
#include <string>
#include <vector>

namespace quillmox::request {

struct TMyQQOptions;
struct TTlsCheck;

// The notes of one exchange, in the order the status line shows them: its TLS settings (when it
// was an HTTPS exchange, `tls` its check), then the time limits.
std::vector<std::string> SettingNotes(const TMyQQOptions& options, const TTlsCheck* tls);

}  // namespace quillmox::request
