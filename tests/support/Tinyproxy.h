#pragma once
// A real tinyproxy on 127.0.0.1 that demands HTTP basic authentication, started for one test and
// ended by its process id.
#include <sys/types.h>

#include <string>

#include "support/TempDir.h"

namespace quillmox::testing {

class TTinyproxy {
 public:
  TTinyproxy(std::string userName, std::string password);
  ~TTinyproxy();
  TTinyproxy(const TTinyproxy&) = delete;
  TTinyproxy& operator=(const TTinyproxy&) = delete;

  int Port() const { return port_; }
  // What the proxy wrote to its log (requests it served, refusals).
  std::string Log() const;

 private:
  bool TryStart(int port);
  void Stop();

  TempDir dir_;
  std::string userName_, password_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace quillmox::testing
