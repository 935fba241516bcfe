/*
 * Keeps a text file of certificates accepted by hand, one line per host and port, and looks them
 * up. Bytes are split by Lines, and KeyOf and FingerprintOf take each line apart at its spaces.
 * Lookups read the file without the lock; the two editing functions go through Rewrite, which
 * holds it from read to write. Keys are compared byte for byte, so callers pass them in the form
 * HostPortKey makes.
 */
#include "core/request/KnownCertificates.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <vector>

#include "core/app/AtomicFile.h"
#include "core/app/ProfileLock.h"
#include "core/app/RegularFile.h"
#include "core/text/AsciiCase.h"

namespace quillmox::request {
namespace {

// Written out this is 64 hex digits, or 95 characters with a colon between the pairs.
constexpr std::size_t kFingerprintBytes = 32;

// Digits and letters already in upper case pass through, so 'a' gives 'A' and '7' stays '7'.
constexpr char UpperHexDigit(char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c; }

// A final line break adds no empty line, but blank lines in between are kept: "a\r\n\r\nb\r\n"
// gives "a", "" and "b". Rewrite can therefore put the lines back without the file growing.
std::vector<std::string> Lines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    // Rewrite ends every line with CR LF, so a CR left here would be doubled at each edit.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

// The host and port a line is about, empty for a line of another kind.
std::string_view KeyOf(std::string_view line) {
  // Comments and blank lines get an empty key, which matches no real host and port.
  if (line.empty() || line.front() == '#') return {};
  // Without a space the whole line is the key; FingerprintOf then finds nothing in it.
  return line.substr(0, line.find(' '));
}

// The fingerprint of a line, as the file writes it.
std::optional<std::string> FingerprintOf(std::string_view line) {
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(space + 1);
  // Cut at the next space, because a subject may follow. The result is in canonical form even if
  // the line was typed in lower case or without colons.
  return CanonicalFingerprint(rest.substr(0, rest.find(' ')));
}

// Turns both kinds of read failure into EKnownCertificatesError, the one type callers have to
// catch.
std::string ReadFile(const std::filesystem::path& file) {
  std::string bytes;
  try {
    app::ReadRegularFile(file, app::kMaxProfileFileBytes, bytes);
  } catch (const app::EFileRefused& error) {
    throw EKnownCertificatesError(error.what());
  } catch (const std::system_error& error) {
    throw EKnownCertificatesError(app::QuotedFileName(file) + " cannot be read: " + error.code().message());
  }
  return bytes;
}

// Reads the file, lets `change` edit its lines and writes them back when it says so; under the lock.
template <typename Change>
bool Rewrite(const std::filesystem::path& file, Change change) {
  try {
    // Taken before the read: two writers that both read first would each write back their own
    // copy, and one change would be lost.
    const app::TProfileLock lock(file);
    std::vector<std::string> lines = Lines(ReadFile(file));
    // When nothing changed the file is left untouched, line ends included.
    if (!change(lines)) return false;
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    app::WriteFileAtomically(file, bytes, 0600);
    return true;
  } catch (const app::EFileRefused& error) {
    throw EKnownCertificatesError(error.what());
  } catch (const std::system_error& error) {
    throw EKnownCertificatesError(error.what());
  }
}

}  // namespace

std::string HostPortKey(std::string_view host, int port) { return text::LowerAscii(host) + ":" + std::to_string(port); }

// The last colon divides host and port, so "[::1]:8443" gives "[::1]" and 8443.
std::optional<std::string> ParseHostPort(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view host = text.substr(0, colon);
  const std::string_view digits = text.substr(colon + 1);
  int port = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  // The end check refuses trailing text such as "80x", the error check a number too large for int,
  // and the range 0 and negative ports.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || port < 1 || port > 65535) {
    return std::nullopt;
  }
  for (const char c : host) {
    // The cast keeps bytes from 0x80 up out of the control range where char is signed. A blank has
    // to be refused because KeyOf ends the key at the first space.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return std::nullopt;
  }
  // An IPv6 literal keeps its brackets; one without them would read as a host and a port.
  if (host.find(':') != std::string_view::npos && !(host.front() == '[' && host.back() == ']')) return std::nullopt;
  return HostPortKey(host, port);
}

// Colons are dropped wherever they stand and set again after each pair, so "3fa0..." and
// "3F:A0:..." come out the same and can be compared as strings.
std::optional<std::string> CanonicalFingerprint(std::string_view text) {
  std::string digits;
  for (const char c : text) {
    if (c != ':') digits += c;
  }
  // Checked before the loop, which reads two digits at a time and relies on an even count.
  if (digits.size() != 2 * kFingerprintBytes) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    for (const char c : {digits[i], digits[i + 1]}) {
      const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      if (!hex) return std::nullopt;
    }
    if (!out.empty()) out += ':';
    out += UpperHexDigit(digits[i]);
    out += UpperHexDigit(digits[i + 1]);
  }
  return out;
}

std::optional<std::string> TrustedFingerprint(const std::filesystem::path& file, std::string_view hostPort) {
  for (const std::string& line : Lines(ReadFile(file))) {
    // The first line with this key ends the search, whether or not its fingerprint can be read.
    if (KeyOf(line) == hostPort) return FingerprintOf(line);
  }
  return std::nullopt;
}

std::vector<TPeerCertificate> TrustedCertificates(const std::filesystem::path& file) {
  std::vector<TPeerCertificate> certificates;
  for (const std::string& line : Lines(ReadFile(file))) {
    const std::string_view key = KeyOf(line);
    const std::optional<std::string> fingerprint = FingerprintOf(line);
    // Passes over comments, blank lines and lines without a readable fingerprint.
    if (key.empty() || !fingerprint) continue;
    if (std::any_of(certificates.begin(), certificates.end(),
                    [key](const TPeerCertificate& kept) { return kept.HostPort == key; })) {
      continue;
    }
    // The subject is everything after the second space, so one with blanks in it, "CN=a b", comes
    // back whole. Without a second space it is empty.
    const std::size_t subject = line.find(' ', line.find(' ') + 1);
    certificates.push_back(
        {std::string(key), *fingerprint, subject == std::string::npos ? std::string() : line.substr(subject + 1)});
  }
  return certificates;
}

// HostPort and Sha256 are written as given, so they must already be in the forms of HostPortKey
// and CanonicalFingerprint.
void TrustCertificate(const std::filesystem::path& file, const TPeerCertificate& certificate) {
  std::string line = certificate.HostPort + " " + certificate.Sha256;
  // The subject is for the reader; a line break in it would start a line of its own.
  if (!certificate.Subject.empty()) {
    line += " " + certificate.Subject.substr(0, certificate.Subject.find_first_of("\r\n"));
  }
  Rewrite(file, [&](std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    bool replaced = false;
    for (std::string& existing : lines) {
      if (KeyOf(existing) != certificate.HostPort) {
        kept.push_back(std::move(existing));
      } else if (!replaced) {
        // Only the first line of a host and port counts; later ones of a hand-edited file go.
        kept.push_back(line);
        replaced = true;
      }
    }
    // A new host and port goes to the end; a known one keeps its place in the file.
    if (!replaced) kept.push_back(line);
    lines = std::move(kept);
    return true;
  });
}

bool ForgetCertificate(const std::filesystem::path& file, std::string_view hostPort) {
  return Rewrite(file, [&](std::vector<std::string>& lines) {
    // Removes every line of the key, duplicates too. The key must not be empty, since comments and
    // blank lines have an empty one.
    return std::erase_if(lines, [&](const std::string& line) { return KeyOf(line) == hostPort; }) > 0;
  });
}

}  // namespace quillmox::request
