#pragma once
// The few URL operations the session and the cookie jar need, on URLs exactly as typed: nothing is
// decoded or re-encoded, so raw GBK bytes in path and query survive.
#include <optional>
#include <string>
#include <string_view>

namespace quillmox::request {

struct TUrl {
  std::string Scheme;  // "http" or "https", lower-case
  std::string Host;    // as typed, IPv6 literals with their brackets
  int Port = 0;        // the explicit port, or the scheme's default
  bool PortGiven = false;
  // Everything after the authority as typed, a "#" and what follows included: a request line
  // carries it as it stands. Starts with "/", "?" or "#", or is empty.
  std::string Target;
  // "user:password" before the "@" of the authority, as typed (percent-encoded); never part of
  // Authority() or Absolute(): the session sends it as Basic credentials (UrlCredentials.h).
  std::string UserInfo;

  // host[:port] for the Host header and absolute request lines; no user information.
  std::string Authority() const;
  // The host lower-cased (ASCII letters only), as cookies compare it.
  std::string CanonicalHost() const;
  // The path without the query, always starting with "/" ("/" when there is none).
  std::string Path() const;
  // scheme://authority followed by the target, the form used in absolute request lines.
  std::string Absolute() const;
  bool IsHttps() const { return Scheme == "https"; }
};

// An http or https URL with a host; nothing for anything else. User information before "@" is kept
// apart in UserInfo. A "#" is not taken for the start of a fragment: the URL a user typed goes out whole.
std::optional<TUrl> ParseUrl(std::string_view text);

// Resolves a Location value against the URL it came from (RFC 3986 reference resolution, section
// 5.2): a path the reference brings loses its dot segments, also that of a reference with a scheme
// or an authority; one without a path keeps the base's path as it was typed. The Location's fragment
// is dropped: it names a part of the answer for a browser and is never part of the next request
// (RFC 9110, section 10.2.2).
std::string ResolveReference(const TUrl& base, std::string_view reference);

// The path with its "." and ".." segments applied (RFC 3986, section 5.2.4); segments that merely
// hold dots ("...", "%2E%2E") are names like any other.
std::string RemoveDotSegments(std::string_view path);

// The request target as it goes on the request line: controls, space, bytes of 0x7F and above and
// the characters RFC 3986 leaves out ("#<>\^`{|} and the double quote) as %XX, every other byte,
// "%" among them, unchanged. The bytes a server decodes are the bytes typed.
std::string EscapeRequestTarget(std::string_view target);

}  // namespace quillmox::request
