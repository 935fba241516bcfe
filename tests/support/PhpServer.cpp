/*
 * Runs a real PHP web server as a child process and finds out which port it got. The constructor
 * prepares a temporary directory, spawns php with its output sent to a log there, and polls that
 * log until the start line names the port. Url() then builds on that port, and Stop() ends and
 * reaps the child. A constructor that returns normally has a positive port.
 */
#include "support/PhpServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace quillmox::testing {

TPhpServer::TPhpServer() {
  const std::string log = (dir_ / "php.log").string();
  const std::string uploads = (dir_ / "uploads").string();
  std::filesystem::create_directory(uploads);
  // The log is a file, not a pipe: the server writes a line per request and must never block on it.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // File actions run in the order they were added, so standard error follows standard output into
  // the log opened just above.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // No php.ini of the machine: the settings the tests rely on are given here.
  std::vector<std::string> args = {"php",
                                   "-n",
                                   "-d",
                                   "file_uploads=1",
                                   "-d",
                                   "upload_tmp_dir=" + uploads,
                                   "-d",
                                   "upload_max_filesize=64M",
                                   "-d",
                                   "post_max_size=64M",
                                   "-S",
                                   "127.0.0.1:0",
                                   QUILLMOX_TEST_PHP_ROUTER};
  // argv points into the strings of args, so args must stay unchanged until the spawn; the closing
  // null ends the list.
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int spawned = posix_spawnp(&pid_, "php", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    pid_ = -1;
    throw std::runtime_error("php -S: cannot start php (scripts/bootstrap installs php-cli)");
  }
  // "... Development Server (http://127.0.0.1:PORT) started"
  static constexpr std::string_view kMark = "(http://127.0.0.1:";
  // Polls up to 500 times with 10 ms sleeps, about five seconds in all.
  for (int i = 0; i < 500 && port_ == 0; ++i) {
    const std::string text = Log();
    if (const std::size_t at = text.find(kMark); at != std::string::npos && text.find(')', at) != std::string::npos) {
      port_ = std::stoi(text.substr(at + kMark.size()));
    } else if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      // This waitpid has already reaped the child, so the id is dropped and Stop() won't signal a
      // process that later reuses it.
      pid_ = -1;
      break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (port_ <= 0) {
    const std::string text = Log();
    // A constructor that throws gets no destructor call, so a child that is still running must be
    // ended here.
    Stop();
    throw std::runtime_error("php -S did not start: " + text);
  }
}

TPhpServer::~TPhpServer() { Stop(); }

void TPhpServer::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string TPhpServer::Url(const std::string& target) const {
  return "http://127.0.0.1:" + std::to_string(port_) + target;
}

std::string TPhpServer::Log() const {
  const std::filesystem::path log = dir_ / "php.log";
  std::error_code error;
  return std::filesystem::exists(log, error) ? ReadFileBytes(log) : std::string();
}

}  // namespace quillmox::testing
