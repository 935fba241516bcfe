#include "support/CaptureServer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace quillmox::testing {
namespace {

std::size_t ContentLength(const std::string& head) {
  std::string lower = head;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The leading line break ties the match to the start of a header line, so X-Content-Length is
  // passed over. The 17 skipped below is the length of this search text.
  const std::size_t at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  return std::stoul(head.substr(at + 17));
}

}  // namespace

struct TCaptureServer::TImpl {
  int listener = -1;
  int port = 0;
  std::vector<std::string> answers;
  std::atomic<bool> stopping{false};
  std::thread thread;
  mutable std::mutex mutex;
  std::vector<std::string> requests;

  // Reads one request from the connection; gives up when nothing comes for two seconds.
  std::string ReadRequest(int fd) {
    std::string data;
    char buffer[65536];
    std::size_t wanted = std::string::npos;
    while (!stopping) {
      if (wanted != std::string::npos && data.size() >= wanted) break;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) break;
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      data.append(buffer, static_cast<std::size_t>(n));
      if (wanted == std::string::npos) {
        const std::size_t end = data.find("\r\n\r\n");
        // Head, empty line and body together: for "POST /a HTTP/1.1" with "Content-Length: 5" the
        // empty line is found at 35, so 35 + 4 + 5 = 44 bytes are awaited.
        if (end != std::string::npos) wanted = end + 4 + ContentLength(data.substr(0, end + 2));
      }
    }
    return data;
  }

  void Run() {
    while (!stopping) {
      pollfd p{listener, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int fd = accept(listener, nullptr, nullptr);
      if (fd < 0) continue;
      std::string request = ReadRequest(fd);
      std::size_t received = 0;
      {
        std::lock_guard lock(mutex);
        requests.push_back(std::move(request));
        received = requests.size();
      }
      const std::string& answer = answers[std::min(received, answers.size()) - 1];
      std::size_t sent = 0;
      while (sent < answer.size()) {
        const ssize_t n = send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      shutdown(fd, SHUT_WR);
      close(fd);
    }
  }
};

TCaptureServer::TCaptureServer(std::string answer) : TCaptureServer(std::vector<std::string>{std::move(answer)}) {}

TCaptureServer::TCaptureServer(const std::vector<std::string>& answersInTurn) : impl_(std::make_unique<TImpl>()) {
  if (answersInTurn.empty()) throw std::invalid_argument("capture server: no answer");
  impl_->answers = answersInTurn;
  impl_->listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (impl_->listener < 0) throw std::runtime_error("capture server: socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (bind(impl_->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(impl_->listener, 16) != 0 ||
      getsockname(impl_->listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(impl_->listener);
    throw std::runtime_error("capture server: bind");
  }
  impl_->port = ntohs(address.sin_port);
  impl_->thread = std::thread([impl = impl_.get()] { impl->Run(); });
}

TCaptureServer::~TCaptureServer() {
  impl_->stopping = true;
  // The thread still polls the listener, so it is joined before the descriptor is closed; when
  // idle it sees the flag within about 50 ms.
  impl_->thread.join();
  close(impl_->listener);
}

int TCaptureServer::Port() const { return impl_->port; }

std::string TCaptureServer::Url(const std::string& target) const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + target;
}

std::vector<std::string> TCaptureServer::Requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

std::string TCaptureServer::OnlyRequest() const {
  const std::vector<std::string> all = Requests();
  EXPECT_EQ(all.size(), 1u) << "requests received by the capture server";
  return all.empty() ? std::string() : all.front();
}

TRequestParts SplitRequest(const std::string& raw) {
  TRequestParts parts;
  const std::size_t end = raw.find("\r\n\r\n");
  const std::string head = raw.substr(0, end);
  parts.Body = end == std::string::npos ? std::string() : raw.substr(end + 4);
  std::size_t start = 0;
  bool first = true;
  while (start <= head.size()) {
    // The last line has no line break after it, so npos is cut down to the head's size; start then
    // passes the end and the loop stops.
    const std::size_t lineEnd = std::min(head.find("\r\n", start), head.size());
    const std::string line = head.substr(start, lineEnd - start);
    if (first)
      parts.RequestLine = line;
    else
      parts.HeaderLines.push_back(line);
    first = false;
    start = lineEnd + 2;
  }
  return parts;
}

std::string CookieLineAfterHost(const std::string& raw) {
  const std::string head = raw.substr(0, raw.find("\r\n\r\n"));
  const std::size_t cookie = head.find("\r\nCookie: ");
  const std::size_t host = head.find("\r\nHost: ");
  if (cookie == std::string::npos || host == std::string::npos) return raw;
  const std::size_t cookieEnd = std::min(head.find("\r\n", cookie + 2), head.size());
  const std::string line = raw.substr(cookie, cookieEnd - cookie);
  std::string out = raw;
  out.erase(cookie, line.size());
  out.insert(out.find("\r\n", host + 2), line);
  return out;
}

}  // namespace quillmox::testing
