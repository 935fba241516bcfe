#pragma once
// Node's http module as a strict parser of requests (tests/support/strict_server.js): every request
// answered 200 with its request target as the body, a refused one 400 with the parser's code in
// the log. Started for one test and ended by its process id.
#include <string>

#include "support/LoggedProcess.h"
#include "support/TempDir.h"

namespace quillmox::testing {

class TStrictHttpServer {
 public:
  TStrictHttpServer();

  std::string Url(const std::string& target) const;  // "http://127.0.0.1:PORT" + target
  std::string Log() const { return process_.Log(); }

 private:
  TempDir dir_;
  TLoggedProcess process_;
  int port_ = 0;
};

}  // namespace quillmox::testing
