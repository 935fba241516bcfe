/*
 * Starts programs that must be told their port and finds them ready by connecting to it.
 * TPortProgram asks the callback for a new command line with a new port on each of up to five
 * attempts, and keeps the first process whose port accepts. The servers below supply that
 * callback.
 */
#include "support/PortProgram.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/LoopbackPorts.h"

namespace quillmox::testing {

TPortProgram::TPortProgram(const std::function<std::vector<std::string>(int port)>& commandFor) {
  std::string program;
  for (int attempt = 0; attempt < 5; ++attempt) {
    const int port = FreeLoopbackPort();
    const std::vector<std::string> command = commandFor(port);
    program = command.at(0);
    // Logs are opened for appending, so each attempt gets its own file, such as microsocks-0.log
    // and then microsocks-1.log.
    process_ = std::make_unique<TLoggedProcess>(command, dir_ / (program + "-" + std::to_string(attempt) + ".log"));
    // A program that exits ends this wait early; one that runs without accepting is given about
    // five seconds.
    for (int i = 0; i < 500 && !process_->Ended(); ++i) {
      if (AcceptsOnLoopback(port)) {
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

// The callback runs only while program_ is being constructed, so it may capture the parameters by
// reference.
TNghttpd::TNghttpd(const std::filesystem::path& root, const std::filesystem::path& certificate,
                   const std::filesystem::path& key)
    : tls_(!certificate.empty()), program_([&](int port) {
        std::vector<std::string> command = {"nghttpd", "-v", "--echo-upload", "-a", "127.0.0.1", "-d", root.string()};
        if (certificate.empty()) command.emplace_back("--no-tls");
        // nghttpd reads these by position: port, then key, then certificate.
        command.push_back(std::to_string(port));
        if (!certificate.empty()) command.insert(command.end(), {key.string(), certificate.string()});
        return command;
      }) {}

std::string TNghttpd::Url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(Port()) + path;
}

}  // namespace quillmox::testing
