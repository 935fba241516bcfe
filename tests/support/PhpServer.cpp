#include "support/PhpServer.h"

#include <filesystem>

namespace quillmox::testing {
namespace {

std::vector<std::string> PhpArguments(const std::filesystem::path& uploads) {
  std::filesystem::create_directory(uploads);
  // No php.ini of the machine: the settings the tests rely on are given here.
  return {"php",
          "-n",
          "-d",
          "file_uploads=1",
          "-d",
          "upload_tmp_dir=" + uploads.string(),
          "-d",
          "upload_max_filesize=64M",
          "-d",
          "post_max_size=64M",
          "-S",
          "127.0.0.1:0",
          QUILLMOX_TEST_PHP_ROUTER};
}

}  // namespace

// "... Development Server (http://127.0.0.1:PORT) started"
TPhpServer::TPhpServer()
    : process_(PhpArguments(dir_ / "uploads"), dir_ / "php.log"),
      port_(process_.WaitForPort("(http://127.0.0.1:", ')')) {}

std::string TPhpServer::Url(const std::string& target) const {
  return "http://127.0.0.1:" + std::to_string(port_) + target;
}

std::string TPhpServer::Log() const { return process_.Log(); }

}  // namespace quillmox::testing
