// The test HTTP server as a process of its own, for tests that drive programs from a shell script:
// prints its port on the first line and serves until standard input closes.
#include <unistd.h>

#include <cstdio>

#include "support/LocalHttpServer.h"

int main() {
  quillmox::testing::TLocalHttpServer server;
  std::printf("%d\n", server.Port());
  std::fflush(stdout);
  char buffer[256];
  while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }
  return 0;
}
