// A test peer as a process of its own, for tests that drive programs from a shell script. It prints
// its port on the first line and serves until standard input closes.
//   quillmox_serve_local           the test HTTP server
//   quillmox_serve_local capture   the raw capture server; a line "save FILE" on standard input
//                                  writes the bytes of the requests received since the last save,
//                                  one after the other, to FILE and prints their count on a line
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "support/CaptureServer.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"

namespace {

int ServeHttp() {
  quillmox::testing::TLocalHttpServer server;
  std::printf("%d\n", server.Port());
  std::fflush(stdout);
  char buffer[256];
  while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }
  return 0;
}

int ServeCapture() {
  quillmox::testing::TCaptureServer server;
  std::cout << server.Port() << std::endl;
  std::size_t saved = 0;
  for (std::string line; std::getline(std::cin, line);) {
    if (!line.starts_with("save ")) continue;
    const auto requests = server.Requests();
    std::string bytes;
    for (std::size_t i = saved; i < requests.size(); ++i) bytes += requests[i];
    quillmox::testing::WriteFileBytes(line.substr(5), bytes);
    std::cout << requests.size() - saved << std::endl;
    saved = requests.size();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "capture") return ServeCapture();
  return ServeHttp();
}
