// A test peer as a process of its own, for tests that drive programs from a shell script. It prints
// its port on the first line and serves until standard input closes.
//   quillmox_serve_local           the test HTTP server
//   quillmox_serve_local capture   the raw capture server; a line "save FILE" on standard input
//                                  writes the bytes of the requests received since the last save,
//                                  one after the other, to FILE and prints their count on a line
//   quillmox_serve_local peers     one port per line: the test HTTP server, an HTTPS server with a
//                                  self-signed certificate, and a tinyproxy that wants the user
//                                  "quill" with the password "s3cret"
//   quillmox_serve_local net       one line of ports: the test HTTP server, a SOCKS5 server
//                                  (microsocks), one that wants "quill" with "s3cret", a
//                                  cleartext HTTP/2 server (nghttpd) with /index.html, and a
//                                  capture server that answers "save FILE" lines as above
//   quillmox_serve_local tls       the test HTTP server's port, then the folder of the test
//                                  certificates (ca.pem, server.pem and server.key signed by that CA
//                                  for 127.0.0.1, self.pem and self.key signed by themselves), then
//                                  the folder of a client certificate of that CA (client.pem,
//                                  client.key, client.p12 with the password of client.password)
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "support/CaptureServer.h"
#include "support/LocalHttpServer.h"
#include "support/PortProgram.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/TestClientCertificates.h"
#include "support/Tinyproxy.h"

namespace {

void ServeUntilInputCloses() {
  char buffer[256];
  while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
  }
}

int ServeHttp() {
  quillmox::testing::TLocalHttpServer server;
  std::printf("%d\n", server.Port());
  std::fflush(stdout);
  ServeUntilInputCloses();
  return 0;
}

int ServePeers() {
  namespace testing = quillmox::testing;
  testing::TLocalHttpServer server;
  const testing::TTestCertificates certificates;
  testing::TLocalHttpServer selfSigned(certificates.SelfSignedCertificate(), certificates.SelfSignedKey());
  testing::TTinyproxy proxy("quill", "s3cret");
  std::printf("%d\n%d\n%d\n", server.Port(), selfSigned.Port(), proxy.Port());
  std::fflush(stdout);
  ServeUntilInputCloses();
  return 0;
}

int ServeTls() {
  namespace testing = quillmox::testing;
  testing::TLocalHttpServer server;
  const testing::TTestCertificates certificates;
  const testing::TTestClientCertificates client(certificates);
  testing::WriteFileBytes(client.Pkcs12().parent_path() / "client.password", client.Password() + "\n");
  std::printf("%d\n%s\n%s\n", server.Port(), certificates.CaCertificate().parent_path().c_str(),
              client.Pkcs12().parent_path().c_str());
  std::fflush(stdout);
  ServeUntilInputCloses();
  return 0;
}

// Answers the "save FILE" lines of standard input until it closes.
void SaveRequestsOnDemand(const quillmox::testing::TCaptureServer& server) {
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
}

int ServeCapture() {
  quillmox::testing::TCaptureServer server;
  std::cout << server.Port() << std::endl;
  SaveRequestsOnDemand(server);
  return 0;
}

int ServeNet() {
  namespace testing = quillmox::testing;
  testing::TLocalHttpServer server;
  const testing::TSocksServer socks;
  const testing::TSocksServer guarded("quill", "s3cret");
  const testing::TempDir files;
  testing::WriteFileBytes(files / "index.html", "hello h2\n");
  const testing::TNghttpd h2c(files.path());
  const testing::TCaptureServer capture;
  std::cout << server.Port() << " " << socks.Port() << " " << guarded.Port() << " " << h2c.Port() << " "
            << capture.Port() << std::endl;
  SaveRequestsOnDemand(capture);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "capture") return ServeCapture();
  if (argc > 1 && std::string(argv[1]) == "peers") return ServePeers();
  if (argc > 1 && std::string(argv[1]) == "net") return ServeNet();
  if (argc > 1 && std::string(argv[1]) == "tls") return ServeTls();
  return ServeHttp();
}
