/*
 * Starts a Python script as a child process that serves the root folder, and learns its port from
 * the first line the child prints. The constructor blocks until that line comes or the output
 * ends, and either leaves a running child in pid_ or throws. The command log lies beside root,
 * outside the served folder.
 */
#include "support/FtpServer.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace quillmox::testing {

TFtpServer::TFtpServer(std::string userName, std::string password) : root_(dir_ / "root") {
  std::filesystem::create_directory(root_);
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("ftp server: pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  const std::string python = QUILLMOX_TEST_PYTHON3;
  const std::string script = QUILLMOX_TEST_FTP_SCRIPT;
  const std::string root = root_.string();
  const std::string log = (dir_ / "commands.log").string();
  std::vector<char*> argv = {const_cast<char*>(python.c_str()),
                             const_cast<char*>(script.c_str()),
                             const_cast<char*>(root.c_str()),
                             userName.data(),
                             password.data(),
                             const_cast<char*>(log.c_str()),
                             nullptr};
  const int spawned = posix_spawn(&pid_, python.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its own write end; otherwise fgets below would wait forever if the child died
  // without printing a line.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    pid_ = -1;
    throw std::runtime_error("ftp server: cannot start " + python);
  }
  FILE* stream = fdopen(out[0], "r");
  char line[32] = {};
  const bool read = stream != nullptr && std::fgets(line, sizeof line, stream) != nullptr;
  if (stream != nullptr) std::fclose(stream);
  // No line, or one that does not start with a number, gives 0 and counts as a failed start.
  port_ = read ? std::atoi(line) : 0;
  if (port_ <= 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    throw std::runtime_error("ftp server did not start");
  }
}

TFtpServer::~TFtpServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Reaps the child, so no zombie is left and it has ended before dir_ is destroyed after this
    // body.
    waitpid(pid_, nullptr, 0);
  }
}

void TFtpServer::AddFile(const std::string& name, std::string_view bytes) { WriteFileBytes(root_ / name, bytes); }

std::string TFtpServer::CommandLog() const {
  std::error_code error;
  // Before the log exists the answer is an empty string, not an error.
  if (!std::filesystem::exists(dir_ / "commands.log", error)) return {};
  return ReadFileBytes(dir_ / "commands.log");
}

}  // namespace quillmox::testing
