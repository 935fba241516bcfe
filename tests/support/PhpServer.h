#pragma once
// PHP's built-in web server (`php -S`) on 127.0.0.1 with a port the system chooses, as a real
// server-side parser of forms and multipart uploads. Every request goes to form_dump.php, which
// answers with what PHP parsed, one line per field or file:
//   post HEX(name) HEX(value)
//   file HEX(field) HEX(file name) ERROR HEX(content)
//   get HEX(name) HEX(value)         (the query's fields, first)
// The other form serves the PHP scripts of a folder as a site, PHP sessions (their cookie) included.
// Started for one test and ended by its process id.
#include <filesystem>
#include <string>
#include <string_view>

#include "support/LoggedProcess.h"
#include "support/TempDir.h"

namespace quillmox::testing {

class TPhpServer {
 public:
  TPhpServer();
  // The scripts of `documentRoot` ("/login.php" runs login.php), sessions kept in a folder of its own.
  explicit TPhpServer(const std::filesystem::path& documentRoot);
  TPhpServer(const TPhpServer&) = delete;
  TPhpServer& operator=(const TPhpServer&) = delete;

  int Port() const { return port_; }
  std::string Url(const std::string& target) const;  // "http://127.0.0.1:PORT" + target
  // What the server wrote to its log.
  std::string Log() const;

 private:
  TempDir dir_;
  TLoggedProcess process_;
  int port_ = 0;
};

// The site of the extraction tests (php_site/): login.php starts a session and answers its token,
// profile.php answers the user's name only to a request with the session's cookie and the token in
// X-Token (401 otherwise), next.php answers {"next": n + 1}.
std::filesystem::path PhpSiteDirectory();

}  // namespace quillmox::testing
