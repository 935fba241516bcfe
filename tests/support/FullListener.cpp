#include "support/FullListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace quillmox::testing {

TFullListener::TFullListener() {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Backlog 0: the kernel queues one finished handshake, and the fillers take that place and the
  // half-open ones; the SYN of anyone after them is dropped.
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 0) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener_ >= 0) close(listener_);
    throw std::runtime_error("full listener: cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  for (int i = 0; i < 3; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) continue;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
      close(fd);
      continue;
    }
    fillers_.push_back(fd);
  }
  // The first filler takes the queue's place once its handshake is done; the others stay half-open.
  if (!fillers_.empty()) {
    pollfd p{fillers_.front(), POLLOUT, 0};
    poll(&p, 1, 2000);
  }
}

TFullListener::~TFullListener() {
  for (const int fd : fillers_) close(fd);
  if (listener_ >= 0) close(listener_);
}

}  // namespace quillmox::testing
