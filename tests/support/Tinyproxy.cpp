/*
 * Starts tinyproxy as a child process on a loopback port and waits until it accepts connections.
 * The constructor tries up to five ports; each TryStart() writes a configuration, forks, and then
 * watches for either an early exit or a successful connection. A failed try leaves no child
 * behind, so the next one starts afresh.
 */
#include "support/Tinyproxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace quillmox::testing {
namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

// tinyproxy cannot report a port the system chose, so one is taken from the system and freed just
// before the proxy binds it; a clash is retried with another.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 lets the system choose; getsockname then writes the chosen port back into address.
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) close(fd);
    throw std::runtime_error("tinyproxy: no free port");
  }
  close(fd);
  return ntohs(address.sin_port);
}

// A completed connect is the sign of readiness; the connection is closed at once without sending
// anything.
bool Accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = Loopback(port);
  const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

}  // namespace

TTinyproxy::TTinyproxy(std::string userName, std::string password)
    : userName_(std::move(userName)), password_(std::move(password)) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (TryStart(FreePort())) return;
  }
  // The log is opened for appending, so this message can hold the output of all five tries.
  throw std::runtime_error("tinyproxy did not start: " + Log());
}

TTinyproxy::~TTinyproxy() { Stop(); }

bool TTinyproxy::TryStart(int port) {
  const std::filesystem::path config = dir_ / "tinyproxy.conf";
  std::string text = "Port " + std::to_string(port) +
                     "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nMaxClients 20\nLogLevel Info\n"
                     "DisableViaHeader Yes\nBasicAuth " +
                     userName_ + " " + password_ + "\n";
  // Switching user needs root, so these lines are written only then.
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
    // -d keeps the proxy in the foreground, so pid_ stays the id of the proxy itself.
    execlp("tinyproxy", "tinyproxy", "-d", "-c", config.c_str(), static_cast<char*>(nullptr));
    // Reached only when execlp fails. _exit skips the exit handlers and stdio buffers copied from
    // the test process, and the parent sees the exit as a failed try.
    _exit(127);
  }
  pid_ = pid;
  port_ = port;
  // Waits about four seconds at most. The exit check comes before the probe because, on a port
  // clash, the other owner could answer the connection.
  for (int i = 0; i < 400; ++i) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    if (Accepts(port_)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The proxy is running but never answered, so it is ended before another port is tried.
  Stop();
  return false;
}

void TTinyproxy::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  // Waits for the exit, so the proxy is gone before the directory is removed.
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::string TTinyproxy::Log() const {
  const std::filesystem::path log = dir_ / "tinyproxy.log";
  return std::filesystem::exists(log) ? ReadFileBytes(log) : std::string();
}

}  // namespace quillmox::testing
