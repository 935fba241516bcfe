#pragma once
// The certificates trusted by hand, as SSH keeps known hosts: one line per host and port, its
// SHA-256 fingerprint, and its subject for the reader,
//   127.0.0.1:8443 3F:A0:…:9C CN=staging.intranet
// in a file of the data directory (app::kKnownCertsName), code page 936 text with CR LF line ends.
// Lines that are not of that form (comments starting with "#" among them) are kept as they are.
// A connection to a host and port of the file accepts that certificate and no other, whoever
// signed it and whatever names it holds.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/request/PeerCertificate.h"

namespace quillmox::request {

// The file cannot be read or written; what() names it and says why (ANSI text).
class EKnownCertificatesError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "host:port" as the file keys it: the host's ASCII letters lower-cased, an IPv6 literal in its brackets.
std::string HostPortKey(std::string_view host, int port);

// A "HOST:PORT" typed by the user as HostPortKey writes it; none when the port is missing or not
// from 1 to 65535, or the host is empty or holds a blank or a control character.
std::optional<std::string> ParseHostPort(std::string_view text);

// A SHA-256 fingerprint typed in either case, with or without ":" between the pairs, as the file
// writes it; none for anything but 32 bytes of hex.
std::optional<std::string> CanonicalFingerprint(std::string_view text);

// The fingerprint trusted for the host and port, or none (no such file, or no line for it). Only a
// regular file of at most the profile files' size is read; throws EKnownCertificatesError for any
// other.
std::optional<std::string> TrustedFingerprint(const std::filesystem::path& file, std::string_view hostPort);

// Every certificate of the file, in file order (a host and port once, its first line).
std::vector<TPeerCertificate> TrustedCertificates(const std::filesystem::path& file);

// Keeps the certificate for its host and port, in place of one kept before. The file is read,
// changed and replaced atomically under its lock (app::TProfileLock); a new file gets mode 0600.
// Throws EKnownCertificatesError.
void TrustCertificate(const std::filesystem::path& file, const TPeerCertificate& certificate);

// Removes the line of the host and port; false when there was none. Throws EKnownCertificatesError.
bool ForgetCertificate(const std::filesystem::path& file, std::string_view hostPort);

}  // namespace quillmox::request
