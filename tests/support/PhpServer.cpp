#include "support/PhpServer.h"

#include <filesystem>

namespace quillmox::testing {
namespace {

// Every request goes to the router when there is one, else to the script it names in `root`.
std::vector<std::string> PhpArguments(const std::filesystem::path& dir, const std::filesystem::path& root,
                                      const char* router) {
  const std::filesystem::path uploads = dir / "uploads";
  const std::filesystem::path sessions = dir / "sessions";
  std::filesystem::create_directory(uploads);
  std::filesystem::create_directory(sessions);
  // No php.ini of the machine: the settings the tests rely on are given here.
  std::vector<std::string> args = {"php", "-n",
                                   "-d",  "file_uploads=1",
                                   "-d",  "upload_tmp_dir=" + uploads.string(),
                                   "-d",  "upload_max_filesize=64M",
                                   "-d",  "post_max_size=64M",
                                   "-d",  "session.save_path=" + sessions.string(),
                                   "-S",  "127.0.0.1:0",
                                   "-t",  root.string()};
  if (router != nullptr) args.emplace_back(router);
  return args;
}

}  // namespace

// "... Development Server (http://127.0.0.1:PORT) started"
TPhpServer::TPhpServer()
    : process_(PhpArguments(dir_.path(), dir_.path(), QUILLMOX_TEST_PHP_ROUTER), dir_ / "php.log"),
      port_(process_.WaitForPort("(http://127.0.0.1:", ')')) {}

TPhpServer::TPhpServer(const std::filesystem::path& documentRoot)
    : process_(PhpArguments(dir_.path(), documentRoot, nullptr), dir_ / "php.log"),
      port_(process_.WaitForPort("(http://127.0.0.1:", ')')) {}

std::string TPhpServer::Url(const std::string& target) const {
  return "http://127.0.0.1:" + std::to_string(port_) + target;
}

std::string TPhpServer::Log() const { return process_.Log(); }

std::filesystem::path PhpSiteDirectory() { return QUILLMOX_TEST_PHP_SITE; }

}  // namespace quillmox::testing
