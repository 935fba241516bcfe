#include "support/PortProgram.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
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

int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = Loopback(0);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (fd >= 0) close(fd);
    throw std::runtime_error("no free port");
  }
  close(fd);
  return ntohs(address.sin_port);
}

bool Accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in address = Loopback(port);
  const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

}  // namespace

TPortProgram::TPortProgram(const std::function<std::vector<std::string>(int port)>& commandFor) {
  std::string program;
  for (int attempt = 0; attempt < 5; ++attempt) {
    const int port = FreePort();
    const std::vector<std::string> command = commandFor(port);
    program = command.at(0);
    process_ = std::make_unique<TLoggedProcess>(command, dir_ / (program + "-" + std::to_string(attempt) + ".log"));
    for (int i = 0; i < 500 && !process_->Ended(); ++i) {
      if (Accepts(port)) {
        port_ = port;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    process_->Stop();
  }
  throw std::runtime_error(program + " did not start: " + process_->Log());
}

TSocksServer::TSocksServer(const std::string& userName, const std::string& password)
    : program_([&](int port) {
        std::vector<std::string> command = {"microsocks", "-i", "127.0.0.1", "-p", std::to_string(port)};
        if (!userName.empty()) command.insert(command.end(), {"-u", userName, "-P", password});
        return command;
      }) {}

TNghttpd::TNghttpd(const std::filesystem::path& root, const std::filesystem::path& certificate,
                   const std::filesystem::path& key)
    : tls_(!certificate.empty()), program_([&](int port) {
        std::vector<std::string> command = {"nghttpd", "-v", "--echo-upload", "-a", "127.0.0.1", "-d", root.string()};
        if (certificate.empty()) command.emplace_back("--no-tls");
        command.push_back(std::to_string(port));
        if (!certificate.empty()) command.insert(command.end(), {key.string(), certificate.string()});
        return command;
      }) {}

std::string TNghttpd::Url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(Port()) + path;
}

}  // namespace quillmox::testing
