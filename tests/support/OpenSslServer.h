#pragma once
// openssl s_server on 127.0.0.1 with a certificate and key of the test's, answering every request
// with its status page (-www, "HTTP/1.0 200 ok"): a TLS peer that is not the program's own kind of
// server. With a client CA it demands a client certificate that CA signed (-Verify 1
// -verify_return_error). Started for one test and ended by its process id.
#include <filesystem>
#include <memory>
#include <string>

#include "support/LoggedProcess.h"
#include "support/TempDir.h"

namespace quillmox::testing {

struct TOpenSslServerFiles {
  std::filesystem::path Certificate;
  std::filesystem::path Key;
  std::filesystem::path ClientCa;  // empty: no client certificate asked for
};

class TOpenSslServer {
 public:
  // On a port the system chooses, or on `port` (to stand in for a server that was there before).
  explicit TOpenSslServer(const TOpenSslServerFiles& files, int port = 0);
  int Port() const { return port_; }
  // "https://127.0.0.1:PORT" followed by the path.
  std::string Url(const std::string& path) const;
  // What the server wrote: a line per connection, the client certificate's subject among them.
  std::string Log() const { return process_->Log(); }

 private:
  TempDir dir_;
  std::unique_ptr<TLoggedProcess> process_;
  int port_ = 0;
};

}  // namespace quillmox::testing
