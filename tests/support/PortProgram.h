#pragma once
// A peer program that listens on a loopback port given on its command line and says nothing when
// it is ready (microsocks, nghttpd). A port is taken from the system and freed just before the
// program binds it, and connected to until it accepts; a clash is retried with another port. Its
// output goes to a log file; it is ended by its process id when the object goes.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/LoggedProcess.h"
#include "support/TempDir.h"

namespace quillmox::testing {

class TPortProgram {
 public:
  // `commandFor` gives the command line for a port (its first word looked up on PATH).
  explicit TPortProgram(const std::function<std::vector<std::string>(int port)>& commandFor);
  TPortProgram(const TPortProgram&) = delete;
  TPortProgram& operator=(const TPortProgram&) = delete;

  int Port() const { return port_; }
  std::string Log() const { return process_->Log(); }

 private:
  TempDir dir_;
  std::unique_ptr<TLoggedProcess> process_;
  int port_ = 0;
};

// microsocks, a SOCKS5 server on 127.0.0.1; with a user name it wants that user and password.
class TSocksServer {
 public:
  explicit TSocksServer(const std::string& userName = {}, const std::string& password = {});
  int Port() const { return program_.Port(); }
  // One line per connection it made for a client, with the host it was asked for as it was asked
  // ("client[4] 127.0.0.1: connected to localhost:8080").
  std::string Log() const { return program_.Log(); }

 private:
  TPortProgram program_;
};

// nghttpd, an HTTP/2-only server on 127.0.0.1 serving the files of `root` (POST and PUT bodies
// echoed): cleartext HTTP/2 (h2c, prior knowledge only) without a certificate, TLS with ALPN h2
// with one. Its log holds every frame and header it received and sent.
class TNghttpd {
 public:
  explicit TNghttpd(const std::filesystem::path& root, const std::filesystem::path& certificate = {},
                    const std::filesystem::path& key = {});
  int Port() const { return program_.Port(); }
  // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT" followed by the path.
  std::string Url(const std::string& path) const;
  std::string Log() const { return program_.Log(); }

 private:
  bool tls_;
  TPortProgram program_;
};

}  // namespace quillmox::testing
