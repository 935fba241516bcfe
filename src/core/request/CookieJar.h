#pragma once
// The one cookie store that every request run and the cookie commands share, in memory; a cookie
// file (CookieFile.h) keeps it between runs.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/request/Url.h"

namespace quillmox::request {

struct TCookie {
  std::string Name;
  std::string Value;
  std::string Domain;  // lower-case, no leading dot
  bool HostOnly = true;
  std::string Path;
  bool Secure = false;
  bool HttpOnly = false;
  std::int64_t Expiry = 0;  // Unix seconds; TCookieJar::NoExpiry() for a cookie of the session

  bool operator==(const TCookie&) const = default;
};

// Why the jar refuses a Set-Cookie value.
enum class TCookieRefusal { None, NoNameValuePair, EmptyName, ForeignDomain, PublicSuffix };

// One Set-Cookie value read against the URL it came from. Valid is false when the value has no
// name (no "=" in its first item, or an empty name), a Domain attribute that does not cover the
// origin's host, or one that is a public suffix (PublicSuffix.h) other than the host itself, which
// makes the cookie the host's alone; the fields then hold what could be read, and Refusal says
// which it was.
struct TParsedCookie {
  TCookie Cookie;
  bool Valid = false;
  TCookieRefusal Refusal = TCookieRefusal::None;
};

// A line of the add command that the jar did not take, as it was typed.
struct TRefusedCookieLine {
  std::string Line;
  TCookieRefusal Refusal = TCookieRefusal::None;
};

// A cookie text or origin URL that cannot be used at all; what() is ANSI text.
class ECookieError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How much the jar keeps, as browsers bound theirs: when a storing would put more cookies in one
// domain, or in the whole jar, than these, the oldest of that domain, or of the jar, go.
struct TCookieJarLimits {
  std::size_t MaxPerDomain = 180;
  std::size_t MaxCookies = 3000;
};

class TCookieJar {
 public:
  using TClock = std::function<std::int64_t()>;  // now, in Unix seconds

  explicit TCookieJar(TClock now = {}, TCookieJarLimits limits = {});
  TCookieJar(const TCookieJar&) = delete;
  TCookieJar& operator=(const TCookieJar&) = delete;

  // The Cookie header value for a request to the URL (RFC 6265 section 5.4): domain or host match,
  // path match, Secure ones over https only, expired ones left out; longer paths first, then in
  // the order of the list. Empty when nothing matches.
  std::string CookieHeader(const TUrl& url) const;

  // A Set-Cookie value from an answer to the URL, stored by RFC 6265's storage model: a cookie of
  // the same name, domain and path is replaced in its place, an expired one deletes it, a value
  // without a name or with a foreign Domain is ignored. Takes the same time however many cookies
  // the jar holds.
  void StoreFromResponse(const TUrl& url, std::string_view setCookie);

  // The add command: each line of the cookie text (CR LF, CR or LF ends a line; the text ends at
  // a NUL) read as a Set-Cookie value from the origin URL and appended, an older cookie of the same
  // name, domain and path kept beside it. Lines the jar refuses (see TParsedCookie) are dropped;
  // with `refused` given, each of them that is not blank is listed there with its reason.
  // The whole loop runs under the write lock. An origin URL that cannot be read throws
  // ECookieError before anything is added. Returns the number of cookies added.
  std::size_t AddLines(std::string_view cookieText, std::string_view originUrl,
                       std::vector<TRefusedCookieLine>* refused = nullptr);

  // One line per cookie in list order (the order they were made in; a replaced cookie keeps its
  // place), in the listing's Set-Cookie form.
  std::vector<std::string> ListLines() const;

  // Cookies read from a cookie file, appended in order as the add command appends its lines.
  void Append(std::vector<TCookie> cookies);

  // The cookie page's delete: every cookie of that name, domain and path goes (the add command may
  // have kept older ones beside it), and the count of changes moves when one did. Returns how many.
  std::size_t Erase(const std::string& name, const std::string& domain, const std::string& path);

  void Clear();
  std::size_t Size() const;
  std::vector<TCookie> Cookies() const;

  // Counts the changes of the cookies: whoever keeps a copy of them (the cookie file) compares it
  // with the count of its copy, without taking the jar's lock.
  std::uint64_t Generation() const { return generation_.load(std::memory_order_acquire); }

  std::int64_t Now() const { return now_(); }

  // The expiry of a cookie without one of its own: 9999-12-31 23:59:59 local time (the zone
  // of the first use).
  static std::int64_t NoExpiry();

 private:
  using TList = std::list<TCookie>;
  // Appends, then drops the oldest of its domain and of the jar beyond the limits.
  void Insert(TCookie cookie);
  void Erase(TList::iterator cookie);

  TClock now_;
  TCookieJarLimits limits_;
  std::atomic<std::uint64_t> generation_{0};  // raised under the write lock
  mutable std::shared_mutex mutex_;
  TList cookies_;
  // The cookies of one name, domain and path, and those of one domain, each oldest first.
  std::unordered_map<std::string, std::deque<TList::iterator>> byKey_;
  std::unordered_map<std::string, std::deque<TList::iterator>> byDomain_;
};

// A Set-Cookie value read by RFC 6265 section 5.2 against the origin, with "now" for Max-Age.
TParsedCookie ParseSetCookie(std::string_view setCookie, const TUrl& origin, std::int64_t now);

// RFC 6265 section 5.1.1; false when the text is no cookie date.
bool ParseCookieDate(std::string_view text, std::int64_t& unixSeconds);

// "Fri, 31-Dec-9999 15:59:59 GMT".
std::string FormatCookieDate(std::int64_t unixSeconds);

// RFC 6265 section 5.1.3 and 5.1.4.
bool DomainMatches(std::string_view host, std::string_view domain);
bool PathMatches(std::string_view requestPath, std::string_view cookiePath);
// The default path of a request path: up to, not including, its last "/", or "/".
std::string DefaultCookiePath(std::string_view requestPath);

}  // namespace quillmox::request
