#include "core/request/CookieJar.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <limits>
#include <mutex>

#include "core/request/PublicSuffix.h"
#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"
#include "core/text/Trim.h"

namespace quillmox::request {
namespace {

std::int64_t SystemNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsIpAddress(std::string_view host) {
  if (host.find(':') != std::string_view::npos || (!host.empty() && host.front() == '[')) return true;
  if (host.empty()) return false;
  return std::all_of(host.begin(), host.end(), [](char c) { return IsDigit(c) || c == '.'; });
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so that a leap day falls at the end of one; January and February
  // belong to the year before. For 1970-01-01 y is 1969, era 4, yoe 369, doy 306 and doe 135080; 4
  // * 146097 + 135080 is 719468, the amount taken off below, so the result is 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The colon, 0x3A, is left out so that 23:59:59 stays one token, while the dash is a delimiter, so
// that 31-Dec-9999 falls into three.
bool IsDateDelimiter(unsigned char c) {
  return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
         (c >= 0x7B && c <= 0x7E);
}

// 1*maxDigits DIGIT followed by nothing or a non-digit; the digits' value.
bool LeadingNumber(std::string_view token, std::size_t minDigits, std::size_t maxDigits, int& value,
                   std::size_t& used) {
  std::size_t n = 0;
  while (n < token.size() && IsDigit(token[n])) ++n;
  // Nothing is written before this check, so a token that fails leaves the caller's day or year as
  // it was. The callers ask for four digits at most, which an int holds.
  if (n < minDigits || n > maxDigits) return false;
  value = 0;
  for (std::size_t i = 0; i < n; ++i) value = value * 10 + (token[i] - '0');
  used = n;
  return true;
}

// The first two numbers must each be followed directly by a colon; text after the digits of the
// seconds is accepted. Ranges are left to ParseCookieDate, so 99:99:99 passes here and fails
// there.
bool ParseTimeToken(std::string_view token, int& h, int& m, int& s) {
  std::size_t used = 0;
  if (!LeadingNumber(token, 1, 2, h, used) || used >= token.size() || token[used] != ':') return false;
  token.remove_prefix(used + 1);
  if (!LeadingNumber(token, 1, 2, m, used) || used >= token.size() || token[used] != ':') return false;
  token.remove_prefix(used + 1);
  return LeadingNumber(token, 1, 2, s, used);
}

constexpr std::array<const char*, 12> kMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr std::array<const char*, 12> kMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 7> kDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// Max-Age: an optional "-" and digits, nothing else (RFC 6265 section 5.2.2).
bool ParseDeltaSeconds(std::string_view text, std::int64_t& delta) {
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  std::int64_t value = 0;
  for (const char c : text) {
    if (!IsDigit(c)) return false;
    // Below max / 20 one more digit gives at most about half of max; from there on further digits
    // are dropped instead of overflowing. An overlong number thus ends as a huge value, which
    // ReadCookieAttribute caps at NoExpiry.
    if (value < std::numeric_limits<std::int64_t>::max() / 20) value = value * 10 + (c - '0');
  }
  delta = negative ? -value : value;
  return true;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    lines.push_back(text.substr(start, end - start));
    if (end == text.size()) break;
    start = end + 1;
    // CR LF counts as one line end; without this step it would give an empty line between its two
    // bytes.
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

// Name, domain and path, each behind its length so that no bytes of one can pass for another.
std::string KeyOf(const TCookie& cookie) {
  std::string key;
  // Name a, domain b.com and path / give 1:a5:b.com1:/ as the key.
  for (const std::string* part : {&cookie.Name, &cookie.Domain, &cookie.Path}) {
    key += std::to_string(part->size());
    key += ':';
    key += *part;
  }
  return key;
}

template <typename Iterator>
void RemoveFrom(std::unordered_map<std::string, std::deque<Iterator>>& index, const std::string& key, Iterator cookie) {
  const auto group = index.find(key);
  if (group == index.end()) return;
  auto& members = group->second;
  // The oldest is the one taken nearly always: a replaced, deleted or dropped cookie is the first
  // of its name, domain and path, and a dropped one the first of its domain.
  const auto at = std::find(members.begin(), members.end(), cookie);
  if (at != members.end()) members.erase(at);
  // An emptied group goes too, so the maps do not keep keys of cookies that are gone.
  if (members.empty()) index.erase(group);
}

}  // namespace

// Each token goes to the first field still missing that it fits, tried in the order time, day,
// month, year; a token that fits none, such as a weekday, is skipped. In "Fri, 31-Dec-9999
// 15:59:59 GMT" 31 becomes the day, Dec month 12 and 9999 the year.
bool ParseCookieDate(std::string_view text, std::int64_t& unixSeconds) {
  bool foundTime = false, foundDay = false, foundMonth = false, foundYear = false;
  int hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && IsDateDelimiter(static_cast<unsigned char>(text[pos]))) ++pos;
    std::size_t end = pos;
    while (end < text.size() && !IsDateDelimiter(static_cast<unsigned char>(text[end]))) ++end;
    const std::string_view token = text.substr(pos, end - pos);
    pos = end;
    if (token.empty()) continue;
    std::size_t used = 0;
    int h = 0, m = 0, s = 0;
    if (!foundTime && ParseTimeToken(token, h, m, s)) {
      foundTime = true;
      hour = h;
      minute = m;
      second = s;
    } else if (!foundDay && LeadingNumber(token, 1, 2, day, used)) {
      foundDay = true;
    } else if (!foundMonth && token.size() >= 3) {
      // A four-digit year is long enough to enter this branch while the month is missing, so a
      // token that names no month is tried as the year too.
      const std::string prefix = text::LowerAscii(token.substr(0, 3));
      const auto it = std::find_if(kMonths.begin(), kMonths.end(), [&](const char* name) { return prefix == name; });
      if (it != kMonths.end()) {
        foundMonth = true;
        month = static_cast<int>(it - kMonths.begin()) + 1;
      } else if (!foundYear && LeadingNumber(token, 2, 4, year, used)) {
        foundYear = true;
      }
    } else if (!foundYear && LeadingNumber(token, 2, 4, year, used)) {
      foundYear = true;
    }
  }
  if (!foundTime || !foundDay || !foundMonth || !foundYear) return false;
  if (year >= 70 && year <= 99)
    year += 1900;
  else if (year >= 0 && year <= 69)
    year += 2000;
  // February has 29 days here; the leap year test below refuses the 29th in other years.
  static constexpr int kDaysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (day < 1 || day > kDaysInMonth[month - 1] || year < 1601 || hour > 23 || minute > 59 || second > 59) {
    return false;
  }
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) return false;
  unixSeconds = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second;
  return true;
}

std::string FormatCookieDate(std::int64_t unixSeconds) {
  const auto seconds = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  // gmtime_r fills the caller's own tm, so threads formatting dates at once share no buffer.
  gmtime_r(&seconds, &tm);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s, %02d-%s-%04d %02d:%02d:%02d GMT", kDayNames[tm.tm_wday], tm.tm_mday,
                kMonthNames[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buffer;
}

bool DomainMatches(std::string_view host, std::string_view domain) {
  if (host == domain) return true;
  if (domain.empty() || host.size() <= domain.size() || IsIpAddress(host)) return false;
  return host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

bool PathMatches(std::string_view requestPath, std::string_view cookiePath) {
  if (requestPath == cookiePath) return true;
  // Past this line the request path is the longer one, so the index below is in range. The slash
  // test lets /foo cover /foo/bar but not /foobar.
  if (!requestPath.starts_with(cookiePath)) return false;
  return cookiePath.ends_with('/') || requestPath[cookiePath.size()] == '/';
}

std::string DefaultCookiePath(std::string_view requestPath) {
  if (requestPath.empty() || requestPath.front() != '/') return "/";
  const std::size_t slash = requestPath.rfind('/');
  if (slash == 0) return "/";
  return std::string(requestPath.substr(0, slash));
}

namespace {

// The attributes after a Set-Cookie value's name=value pair; of each kind the last one counts.
struct TCookieAttributes {
  bool HaveExpires = false, HaveMaxAge = false, HaveDomain = false, HavePath = false;
  std::int64_t Expires = 0, MaxAgeExpiry = 0;
  std::string Domain, Path;
  bool Secure = false, HttpOnly = false;
};

void ReadCookieAttribute(std::string_view item, std::int64_t now, TCookieAttributes& read) {
  const std::size_t eq = item.find('=');
  const std::string key = text::LowerAscii(text::TrimSpacesAndTabs(item.substr(0, eq)));
  const std::string_view val =
      eq == std::string_view::npos ? std::string_view{} : text::TrimSpacesAndTabs(item.substr(eq + 1));
  if (key == "expires") {
    std::int64_t when = 0;
    if (ParseCookieDate(val, when)) {
      read.HaveExpires = true;
      read.Expires = when;
    }
  } else if (key == "max-age") {
    std::int64_t delta = 0;
    if (ParseDeltaSeconds(val, delta)) {
      read.HaveMaxAge = true;
      read.MaxAgeExpiry =
          delta <= 0 ? 0 : (delta > TCookieJar::NoExpiry() - now ? TCookieJar::NoExpiry() : now + delta);
    }
  } else if (key == "domain") {
    std::string_view d = val;
    if (!d.empty() && d.front() == '.') d.remove_prefix(1);
    read.HaveDomain = !d.empty();
    read.Domain = text::LowerAscii(d);
  } else if (key == "path") {
    read.HavePath = true;
    read.Path = std::string(val);
  } else if (key == "secure") {
    read.Secure = true;
  } else if (key == "httponly") {
    read.HttpOnly = true;
  }
}

TCookieAttributes ReadCookieAttributes(std::string_view rest, std::int64_t now) {
  TCookieAttributes read;
  while (true) {
    const std::size_t end = std::min(rest.find(';'), rest.size());
    ReadCookieAttribute(rest.substr(0, end), now, read);
    if (end >= rest.size()) break;
    rest.remove_prefix(end + 1);
  }
  return read;
}

}  // namespace

TParsedCookie ParseSetCookie(std::string_view setCookie, const TUrl& origin, std::int64_t now) {
  TParsedCookie parsed;
  TCookie& cookie = parsed.Cookie;
  const std::size_t firstSemicolon = std::min(setCookie.find(';'), setCookie.size());
  const std::string_view pair = setCookie.substr(0, firstSemicolon);
  const std::size_t equals = pair.find('=');
  if (equals == std::string_view::npos) {
    parsed.Refusal = TCookieRefusal::NoNameValuePair;
    return parsed;
  }
  const std::string_view name = text::TrimSpacesAndTabs(pair.substr(0, equals));
  std::string_view value = text::TrimSpacesAndTabs(pair.substr(equals + 1));
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  if (name.empty()) {
    parsed.Refusal = TCookieRefusal::EmptyName;
    return parsed;
  }
  cookie.Name = std::string(name);
  cookie.Value = std::string(value);
  cookie.Expiry = TCookieJar::NoExpiry();

  const TCookieAttributes read =
      ReadCookieAttributes(firstSemicolon < setCookie.size() ? setCookie.substr(firstSemicolon + 1) : "", now);
  cookie.Secure = read.Secure;
  cookie.HttpOnly = read.HttpOnly;
  if (read.HaveMaxAge)
    cookie.Expiry = read.MaxAgeExpiry;
  else if (read.HaveExpires)
    cookie.Expiry = std::min(read.Expires, TCookieJar::NoExpiry());

  const std::string host = origin.CanonicalHost();
  if (read.HaveDomain) {
    if (!DomainMatches(host, read.Domain)) {
      parsed.Refusal = TCookieRefusal::ForeignDomain;
      return parsed;
    }
    cookie.Domain = read.Domain;
    cookie.HostOnly = false;
    if (TPublicSuffixList::Shared().ReachesPastSite(host, read.Domain)) {
      if (read.Domain != host) {
        parsed.Refusal = TCookieRefusal::PublicSuffix;
        return parsed;
      }
      cookie.HostOnly = true;
    }
  } else {
    cookie.Domain = host;
    cookie.HostOnly = true;
  }
  cookie.Path =
      read.HavePath && !read.Path.empty() && read.Path.front() == '/' ? read.Path : DefaultCookiePath(origin.Path());
  parsed.Valid = true;
  return parsed;
}

TCookieJar::TCookieJar(TClock now, TCookieJarLimits limits)
    : now_(now ? std::move(now) : TClock(SystemNow)), limits_(limits) {}

void TCookieJar::Insert(TCookie cookie) {
  // List iterators stay valid while other cookies come and go, which is what lets both maps keep
  // them.
  const auto added = cookies_.insert(cookies_.end(), std::move(cookie));
  byKey_[KeyOf(*added)].push_back(added);
  auto& domain = byDomain_[added->Domain];
  domain.push_back(added);
  // One cookie comes in at a time, so dropping one is enough. Erase may remove the whole group
  // from byDomain_, so the reference must not be used after this.
  if (domain.size() > limits_.MaxPerDomain) Erase(domain.front());
  while (cookies_.size() > limits_.MaxCookies) Erase(cookies_.begin());
}

void TCookieJar::Erase(TList::iterator cookie) {
  // The node goes last, because both index removals still read the cookie's name, domain and path.
  RemoveFrom(byKey_, KeyOf(*cookie), cookie);
  RemoveFrom(byDomain_, cookie->Domain, cookie);
  cookies_.erase(cookie);
}

std::int64_t TCookieJar::NoExpiry() {
  // Worked out once, in the time zone the process started with: mktime reads the zone data and is
  // not something every cookie of every thread should go through.
  static const std::int64_t noExpiry = [] {
    std::tm tm{};
    tm.tm_year = 9999 - 1900;
    tm.tm_mon = 11;
    tm.tm_mday = 31;
    tm.tm_hour = 23;
    tm.tm_min = 59;
    tm.tm_sec = 59;
    // Leaves it to mktime to find out whether daylight saving applies on that date.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(mktime(&tm));
  }();
  return noExpiry;
}

std::string TCookieJar::CookieHeader(const TUrl& url) const {
  const std::string host = url.CanonicalHost();
  const std::string path = url.Path();
  const std::int64_t now = now_();
  std::vector<const TCookie*> matching;
  std::shared_lock lock(mutex_);
  for (const TCookie& cookie : cookies_) {
    if (cookie.HostOnly ? host != cookie.Domain : !DomainMatches(host, cookie.Domain)) continue;
    if (!PathMatches(path, cookie.Path)) continue;
    if (cookie.Secure && !url.IsHttps()) continue;
    if (cookie.Expiry <= now) continue;
    // The pointers lead into the list itself and hold because the shared lock lasts until the
    // return.
    matching.push_back(&cookie);
  }
  std::stable_sort(matching.begin(), matching.end(),
                   [](const TCookie* a, const TCookie* b) { return a->Path.size() > b->Path.size(); });
  std::string header;
  for (const TCookie* cookie : matching) {
    if (!header.empty()) header += "; ";
    header += cookie->Name + "=" + cookie->Value;
  }
  return header;
}

void TCookieJar::StoreFromResponse(const TUrl& url, std::string_view setCookie) {
  const std::int64_t now = now_();
  TParsedCookie parsed = ParseSetCookie(setCookie, url, now);
  if (!parsed.Valid) return;
  const std::string key = KeyOf(parsed.Cookie);
  std::unique_lock lock(mutex_);
  const auto group = byKey_.find(key);
  const bool found = group != byKey_.end() && !group->second.empty();
  if (parsed.Cookie.Expiry <= now) {
    if (!found) return;
    Erase(group->second.front());
  } else if (found) {
    *group->second.front() = std::move(parsed.Cookie);
  } else {
    Insert(std::move(parsed.Cookie));
  }
  generation_.fetch_add(1, std::memory_order_release);
}

std::size_t TCookieJar::AddLines(std::string_view cookieText, std::string_view originUrl,
                                 std::vector<TRefusedCookieLine>* refused) {
  // A URL typed without a scheme is taken as http, as a browser's address bar would.
  std::optional<TUrl> origin = ParseUrl(originUrl);
  if (!origin && originUrl.find("://") == std::string_view::npos) origin = ParseUrl("http://" + std::string(originUrl));
  if (!origin) throw ECookieError(text::Utf8ToAnsi("无法识别的Cookie来源URL：") + std::string(originUrl));
  const std::int64_t now = now_();
  std::size_t added = 0;
  std::unique_lock lock(mutex_);
  for (const std::string_view line : SplitLines(cookieText)) {
    TParsedCookie parsed = ParseSetCookie(line, *origin, now);
    if (!parsed.Valid) {
      // A blank line between cookies is no attempt at one.
      if (refused != nullptr && !text::TrimSpacesAndTabs(line).empty())
        refused->push_back({std::string(line), parsed.Refusal});
      continue;
    }
    Insert(std::move(parsed.Cookie));
    ++added;
  }
  if (added > 0) generation_.fetch_add(1, std::memory_order_release);
  return added;
}

std::vector<std::string> TCookieJar::ListLines() const {
  const std::int64_t now = now_();
  std::vector<std::string> lines;
  std::shared_lock lock(mutex_);
  lines.reserve(cookies_.size());
  for (const TCookie& cookie : cookies_) {
    std::string line = cookie.Name + "=" + cookie.Value;
    if (!cookie.Path.empty()) line += "; Path=" + cookie.Path;
    if (!cookie.Domain.empty()) line += "; Domain=" + cookie.Domain;
    if (cookie.Secure) line += "; Secure";
    if (cookie.HttpOnly) line += "; HttpOnly";
    // Once the expiry has passed the difference is negative and Max-Age is left out; Expires is
    // written either way.
    if (cookie.Expiry - now >= 0) line += "; Max-Age=" + std::to_string(cookie.Expiry - now);
    // NoExpiry is a local time but the date is in GMT, so a zone eight hours ahead shows 15:59:59
    // for it.
    line += "; Expires=" + FormatCookieDate(cookie.Expiry);
    lines.push_back(std::move(line));
  }
  return lines;
}

void TCookieJar::Append(std::vector<TCookie> cookies) {
  if (cookies.empty()) return;
  std::unique_lock lock(mutex_);
  for (TCookie& cookie : cookies) Insert(std::move(cookie));
  generation_.fetch_add(1, std::memory_order_release);
}

std::size_t TCookieJar::Erase(const std::string& name, const std::string& domain, const std::string& path) {
  TCookie wanted;
  wanted.Name = name;
  wanted.Domain = domain;
  wanted.Path = path;
  const std::string key = KeyOf(wanted);
  std::unique_lock lock(mutex_);
  std::size_t erased = 0;
  // The group leaves the index with its last cookie, so it is looked up again each time.
  for (auto group = byKey_.find(key); group != byKey_.end() && !group->second.empty(); group = byKey_.find(key)) {
    Erase(group->second.front());
    ++erased;
  }
  if (erased > 0) generation_.fetch_add(1, std::memory_order_release);
  return erased;
}

void TCookieJar::Clear() {
  std::unique_lock lock(mutex_);
  if (cookies_.empty()) return;
  cookies_.clear();
  byKey_.clear();
  byDomain_.clear();
  generation_.fetch_add(1, std::memory_order_release);
}

std::size_t TCookieJar::Size() const {
  std::shared_lock lock(mutex_);
  return cookies_.size();
}

std::vector<TCookie> TCookieJar::Cookies() const {
  std::shared_lock lock(mutex_);
  // Copies made under the lock, so the caller can use them while other threads change the jar.
  return {cookies_.begin(), cookies_.end()};
}

}  // namespace quillmox::request
