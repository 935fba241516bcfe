#pragma once
// A socket on 127.0.0.1 (port chosen by the system) that listens but never accepts, with its
// backlog filled by connections of its own: a further connection attempt gets no answer at all,
// as from a host that drops packets, so the client's connect time-out is what ends it.
#include <vector>

namespace quillmox::testing {

class TFullListener {
 public:
  TFullListener();
  ~TFullListener();
  TFullListener(const TFullListener&) = delete;
  TFullListener& operator=(const TFullListener&) = delete;

  int Port() const { return port_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

}  // namespace quillmox::testing
