/*
 * Runs tinyproxy as a child process with a config written for each attempt. The constructor makes
 * up to five attempts; TryStart() forks, then polls until the proxy accepts a connection or exits,
 * and Stop() ends it. pid_ is positive only while a child is still to be reaped.
 */
#include "support/Tinyproxy.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "support/LoopbackPorts.h"

namespace quillmox::testing {

TTinyproxy::TTinyproxy(std::string userName, std::string password)
    : userName_(std::move(userName)), password_(std::move(password)) {
  // Another process can take the port before the proxy binds it, so a failed start asks for a port
  // again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (TryStart(FreeLoopbackPort())) return;
  }
  throw std::runtime_error("tinyproxy did not start: " + Log());
}

TTinyproxy::~TTinyproxy() { Stop(); }

bool TTinyproxy::TryStart(int port) {
  const std::filesystem::path config = dir_ / "tinyproxy.conf";
  std::string text = "Port " + std::to_string(port) +
                     "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nMaxClients 20\nLogLevel Info\n"
                     "DisableViaHeader Yes\nBasicAuth " +
                     userName_ + " " + password_ + "\n";
  if (geteuid() == 0) text += "User nobody\nGroup nogroup\n";
  WriteFileBytes(config, text);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("tinyproxy: fork");
  if (pid == 0) {
    // In the foreground the proxy logs to its standard streams; the file is opened here, before
    // it gives up root, so that it can still write there.
    const int log = open((dir_ / "tinyproxy.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log >= 0) {
      dup2(log, STDOUT_FILENO);
      dup2(log, STDERR_FILENO);
    }
    execlp("tinyproxy", "tinyproxy", "-d", "-c", config.c_str(), static_cast<char*>(nullptr));
    // Reached only if execlp fails; the parent then sees the child exit and TryStart() returns
    // false.
    _exit(127);
  }
  pid_ = pid;
  port_ = port;
  // 400 polls with 10 ms sleeps give the proxy at least 4 seconds.
  for (int i = 0; i < 400; ++i) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    if (AcceptsOnLoopback(port_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // If the constructor throws, no destructor runs, so the child must be ended here.
  Stop();
  return false;
}

void TTinyproxy::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::string TTinyproxy::Log() const {
  const std::filesystem::path log = dir_ / "tinyproxy.log";
  return std::filesystem::exists(log) ? ReadFileBytes(log) : std::string();
}

}  // namespace quillmox::testing
