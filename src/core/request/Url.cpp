/*
 * Splits http and https URLs into their parts, puts them together again, resolves references
 * against a base URL and escapes request targets. ParseUrl fills a TUrl whose Target still holds
 * path, query and fragment as typed; the TUrl methods derive their strings from such fields
 * without changing them. ResolveReference builds on those methods and returns plain text, so its
 * result must go through ParseUrl before its scheme, host or port counts as checked. Nothing here
 * keeps state between calls.
 */
#include "core/request/Url.h"

#include <algorithm>

#include "core/text/AsciiCase.h"
#include "core/text/Hex.h"
#include "core/text/ParseInteger.h"
#include "core/text/Trim.h"

namespace quillmox::request {
namespace {

bool IsSchemeChar(char c, bool first) {
  const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return alpha;
  return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Length of "scheme:" at the start of the reference, or 0 when it has none.
std::size_t SchemeLength(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ':') return i > 0 ? i + 1 : 0;
    if (!IsSchemeChar(text[i], i == 0)) return 0;
  }
  return 0;
}

// A path and what follows it: the path without dot segments, the query as it stands.
std::string PathWithoutDotSegments(std::string_view pathAndQuery) {
  // Cut at the first "?", so dots in a query survive: "/a/../b?x=/../y" becomes "/b?x=/../y".
  const std::size_t query = std::min(pathAndQuery.find('?'), pathAndQuery.size());
  return RemoveDotSegments(pathAndQuery.substr(0, query)) + std::string(pathAndQuery.substr(query));
}

// A reference after its scheme, or a scheme-relative one: the authority as it stands, then the path
// without dot segments (RFC 3986, section 5.2.2, holds for these references too).
std::string AuthorityAndPathWithoutDotSegments(std::string_view rest) {
  // The search starts behind the two slashes, which would otherwise end the authority at once.
  // Without "//" the authority is empty and the whole rest is treated as a path.
  const std::size_t authorityEnd = rest.starts_with("//") ? std::min(rest.find_first_of("/?", 2), rest.size()) : 0;
  return std::string(rest.substr(0, authorityEnd)) + PathWithoutDotSegments(rest.substr(authorityEnd));
}

}  // namespace

std::string TUrl::Authority() const {
  if (!PortGiven) return Host;
  return Host + ":" + std::to_string(Port);
}

std::string TUrl::CanonicalHost() const { return text::LowerAscii(Host); }

// A Target of "?x" or an empty one gives "/", so callers can count on a leading slash.
std::string TUrl::Path() const {
  std::string path = Target.substr(0, Target.find('?'));
  if (path.empty() || path.front() != '/') path.insert(0, "/");
  return path;
}

// UserInfo is left out, so text built from a base URL doesn't carry it along.
std::string TUrl::Absolute() const {
  std::string target = Target;
  if (target.empty() || target.front() != '/') target.insert(0, "/");
  return Scheme + "://" + Authority() + target;
}

std::optional<TUrl> ParseUrl(std::string_view text) {
  const std::size_t colon = SchemeLength(text);
  if (colon == 0 || text.substr(colon, 2) != "//") return std::nullopt;
  TUrl url;
  url.Scheme = text::LowerAscii(text.substr(0, colon - 1));
  if (url.Scheme != "http" && url.Scheme != "https") return std::nullopt;
  const std::string_view rest = text.substr(colon + 2);
  // The authority is cut off first, so that an "@" or ":" in the path or query is not taken for
  // one of its separators.
  const std::size_t authorityEnd = std::min(rest.find_first_of("/?#"), rest.size());
  std::string_view authority = rest.substr(0, authorityEnd);
  url.Target = std::string(rest.substr(authorityEnd));
  // The last "@" separates: "a@b@h" gives the user info "a@b" and the host "h".
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    url.UserInfo = std::string(authority.substr(0, at));
    authority = authority.substr(at + 1);
  }

  std::string_view host = authority;
  std::string_view port;
  // A bracketed IPv6 address has colons of its own, so the port is looked for only behind the "]".
  // "[::1]:8080" gives the host "[::1]", brackets kept, and the port 8080.
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
      url.PortGiven = true;
    }
  } else if (const std::size_t portColon = authority.rfind(':'); portColon != std::string_view::npos) {
    host = authority.substr(0, portColon);
    port = authority.substr(portColon + 1);
    url.PortGiven = true;
  }
  if (host.empty()) return std::nullopt;
  url.Host = std::string(host);
  url.Port = url.Scheme == "https" ? 443 : 80;
  if (url.PortGiven) {
    if (port.empty()) {
      url.PortGiven = false;  // "host:" means the default port
    } else {
      // Digits only, so a sign or a space is refused whatever the integer parser would accept.
      for (const char c : port) {
        if (c < '0' || c > '9') return std::nullopt;
      }
      const auto value = text::TryParseInteger(port);
      if (!value || *value < 1 || *value > 65535) return std::nullopt;
      url.Port = *value;
    }
  }
  return url;
}

std::string RemoveDotSegments(std::string_view path) {
  std::string input(path);
  std::string output;
  // Removes the last segment with its slash: "/a/b" becomes "/a". An empty output stays empty, so
  // ".." cannot climb above the root.
  const auto dropLastSegment = [&output] {
    const std::size_t slash = output.rfind('/');
    output.erase(slash == std::string::npos ? 0 : slash);
  };
  // Each round shortens the input or moves a segment to the output. For "/a/b/../c" the output
  // grows to "/a/b", "/../c" turns into "/c" and drops "/b", and the result is "/a/c".
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.erase(0, 3);
    } else if (input.starts_with("./")) {
      input.erase(0, 2);
    } else if (input.starts_with("/./")) {
      input.replace(0, 3, "/");
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../")) {
      input.replace(0, 4, "/");
      dropLastSegment();
    } else if (input == "/..") {
      input = "/";
      dropLastSegment();
    } else if (input == "." || input == "..") {
      input.clear();
    } else {
      // A leading slash belongs to the segment being moved, so the search skips it; finding it at
      // 0 would move nothing and the loop would never end.
      const std::size_t next = std::min(input.find('/', input.front() == '/' ? 1 : 0), input.size());
      output += input.substr(0, next);
      input.erase(0, next);
    }
  }
  return output;
}

std::string ResolveReference(const TUrl& base, std::string_view reference) {
  // The fragment goes first, so that a ":", "/" or "?" inside it cannot affect the choices below.
  reference = reference.substr(0, reference.find('#'));
  reference = text::TrimSpacesAndTabs(reference);
  if (const std::size_t scheme = SchemeLength(reference); scheme > 0) {
    return std::string(reference.substr(0, scheme)) + AuthorityAndPathWithoutDotSegments(reference.substr(scheme));
  }
  if (reference.starts_with("//")) return base.Scheme + ":" + AuthorityAndPathWithoutDotSegments(reference);
  const std::string origin = base.Scheme + "://" + base.Authority();
  if (reference.empty()) return base.Absolute();
  if (reference.front() == '/') return origin + PathWithoutDotSegments(reference);
  const std::string basePath = base.Path();
  if (reference.front() == '?') return origin + basePath + std::string(reference);
  // The reference replaces what follows the base path's last slash: "../c" against "/a/b" becomes
  // "/a/../c", then "/c". Path() ensures there is a slash to find.
  return origin + PathWithoutDotSegments(basePath.substr(0, basePath.rfind('/') + 1) + std::string(reference));
}

namespace {

// Bytes RFC 3986 does not let stand raw in a request target. Servers read a raw "#" as the start
// of a fragment and drop what follows, and strict parsers refuse raw bytes of 0x80 and above; a
// "%" stays as typed, so an escape the user wrote goes out as written.
bool MustEscapeInTarget(unsigned char byte) {
  // Covers space and control bytes, so a CR or LF cannot break up the request line.
  if (byte <= 0x20 || byte >= 0x7F) return true;
  switch (byte) {
    case '"':
    case '#':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
      return true;
    default:
      return false;
  }
}

}  // namespace

// Applying this twice changes nothing more: a space becomes "%20", whose bytes all pass unchanged.
std::string EscapeRequestTarget(std::string_view target) {
  std::string out;
  out.reserve(target.size());
  for (const char c : target) {
    const auto byte = static_cast<unsigned char>(c);
    if (MustEscapeInTarget(byte)) {
      out += '%';
      text::AppendUpperHex(out, byte);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace quillmox::request
