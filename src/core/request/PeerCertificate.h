#pragma once
// A server's certificate as the user is shown it and as it is trusted by hand: where it was shown,
// its SHA-256 fingerprint and its subject.
#include <string>

namespace quillmox::request {

struct TPeerCertificate {
  std::string HostPort;  // "host:port" of the connection, the host lower-cased ("[::1]:8443")
  // 32 bytes as upper-case hex pairs joined by ":", as `openssl x509 -fingerprint -sha256` writes it.
  std::string Sha256;
  std::string Subject;  // one line, RFC 2253 order (ANSI text)
  bool operator==(const TPeerCertificate&) const = default;
};

}  // namespace quillmox::request
