#include "support/OpenSslServer.h"

#include <vector>

namespace quillmox::testing {

TOpenSslServer::TOpenSslServer(const TOpenSslServerFiles& files, int port) {
  std::vector<std::string> args = {"openssl", "s_server",
                                   "-accept", "127.0.0.1:" + std::to_string(port),
                                   "-cert",   files.Certificate.string(),
                                   "-key",    files.Key.string(),
                                   "-www"};
  if (!files.ClientCa.empty()) {
    args.insert(args.end(), {"-Verify", "1", "-verify_return_error", "-CAfile", files.ClientCa.string()});
  }
  // dir_ is declared before process_, so the server is stopped before the folder object is
  // destroyed.
  process_ = std::make_unique<TLoggedProcess>(std::move(args), dir_ / "s_server.log");
  // It names the port it bound only when the system chose it.
  port_ = port == 0 ? process_->WaitForPort("ACCEPT 127.0.0.1:", '\n') : (process_->WaitForText("ACCEPT\n"), port);
}

std::string TOpenSslServer::Url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace quillmox::testing
