#pragma once
// A raw-socket server on 127.0.0.1 (port chosen by the system) that records the exact bytes of
// each request it receives: the head up to the empty line and as many body bytes as Content-Length
// says. Each connection gets one fixed answer, or the next of a list of answers (the last one
// again once they are used up), and is closed.
#include <memory>
#include <string>
#include <vector>

namespace quillmox::testing {

class TCaptureServer {
 public:
  explicit TCaptureServer(std::string answer =
                              "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n"
                              "Connection: close\r\n\r\nok");
  // The answers in turn: the first connection gets the first, and so on.
  explicit TCaptureServer(const std::vector<std::string>& answersInTurn);
  ~TCaptureServer();
  TCaptureServer(const TCaptureServer&) = delete;
  TCaptureServer& operator=(const TCaptureServer&) = delete;

  int Port() const;
  std::string Url(const std::string& target) const;  // "http://127.0.0.1:PORT" + target

  std::vector<std::string> Requests() const;
  // The only request received; fails the test when there were none or several.
  std::string OnlyRequest() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

// The head of a recorded request split into its request line and header lines; Body is the rest.
struct TRequestParts {
  std::string RequestLine;
  std::vector<std::string> HeaderLines;
  std::string Body;
};
TRequestParts SplitRequest(const std::string& raw);

// The recorded request with its Cookie line moved to right after Host, where curl's cookie engine
// writes it (the program writes it after Content-Type): a request of the program made comparable
// with curl's of the program's curl command.
std::string CookieLineAfterHost(const std::string& raw);

}  // namespace quillmox::testing
