/*
 * Starts a Node script as a child process and reads its port from the log line, for Url() to use.
 */
#include "support/StrictHttpServer.h"

namespace quillmox::testing {

TStrictHttpServer::TStrictHttpServer()
    : process_({"node", QUILLMOX_TEST_STRICT_SERVER}, dir_ / "node.log"),
      port_(process_.WaitForPort("listening 127.0.0.1:", '\n')) {}

std::string TStrictHttpServer::Url(const std::string& target) const {
  return "http://127.0.0.1:" + std::to_string(port_) + target;
}

}  // namespace quillmox::testing
