/*
 * Runs a peer program as a child process and learns from its log file when it is ready. The
 * constructor only spawns; the waiting methods then poll the log for up to 500 rounds of 10 ms,
 * about five seconds, and stop the child and throw when the text does not come. They share pid_,
 * which is above zero while a child is still to be reaped and -1 otherwise, so that no stale
 * process id is signalled or waited for.
 */
#include "support/LoggedProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/TempDir.h"

extern char** environ;

namespace quillmox::testing {

TLoggedProcess::TLoggedProcess(std::vector<std::string> args, std::filesystem::path log)
    : log_(std::move(log)), program_(args.at(0)) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  // Descriptor 1 must already be the log here, since descriptor 2 becomes a copy of it.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  // These pointers reach into the strings of args, which must stay unchanged until the spawn
  // returns.
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int spawned = posix_spawnp(&pid_, program_.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    pid_ = -1;
    throw std::runtime_error(program_ + ": cannot start it (scripts/bootstrap installs the test peers)");
  }
}

TLoggedProcess::~TLoggedProcess() { Stop(); }

int TLoggedProcess::WaitForPort(std::string_view mark, char stop) {
  for (int i = 0; i < 500; ++i) {
    const std::string text = Log();
    // The log may be read in the middle of a write, so the number counts only once the stop
    // character follows it: from "80" alone, port 8080 would be taken for 80.
    if (const std::size_t at = text.find(mark);
        at != std::string::npos && text.find(stop, at + mark.size()) != std::string::npos) {
      const int port = std::stoi(text.substr(at + mark.size()));
      if (port > 0) return port;
      break;
    }
    if (pid_ <= 0 || waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::string text = Log();
  Stop();
  throw std::runtime_error(program_ + " did not start: " + text);
}

bool TLoggedProcess::Ended() {
  if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
  return pid_ <= 0;
}

void TLoggedProcess::WaitForText(std::string_view text) {
  for (int i = 0; i < 500; ++i) {
    if (Log().find(text) != std::string::npos) return;
    if (pid_ <= 0 || waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::string log = Log();
  Stop();
  throw std::runtime_error(program_ + " did not start: " + log);
}

void TLoggedProcess::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // SIGTERM only asks; this blocks until the child has ended and reaps it.
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string TLoggedProcess::Log() const {
  std::error_code error;
  return std::filesystem::exists(log_, error) ? ReadFileBytes(log_) : std::string();
}

}  // namespace quillmox::testing
