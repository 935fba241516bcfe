// Set-Cookie values and cookie dates from a hostile server: the reader never fails, a date it
// reads is written and read back to the same second, and the jar keeps its limits whatever it is
// fed.
#include <algorithm>
#include <map>
#include <string>

#include "FuzzSupport.h"
#include "core/request/CookieJar.h"

using namespace quillmox;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const auto parts = fuzz::Parts(data, size, 3);
  const std::string& setCookie = parts[0];
  const std::string& date = parts[1];
  const std::string& lines = parts[2];
  constexpr std::int64_t kNow = 1545012000;
  static const request::TUrl origin = *request::ParseUrl("http://www.example.test/dir/page?q");

  std::int64_t seconds = 0;
  if (request::ParseCookieDate(date, seconds)) {
    std::int64_t again = 0;
    FUZZ_CHECK(request::ParseCookieDate(request::FormatCookieDate(seconds), again));
    FUZZ_CHECK(again == seconds);
  }

  const request::TParsedCookie parsed = request::ParseSetCookie(setCookie, origin, kNow);
  if (parsed.Valid) {
    FUZZ_CHECK(!parsed.Cookie.Name.empty());
    FUZZ_CHECK(!parsed.Cookie.Path.empty() && parsed.Cookie.Path.front() == '/');
    FUZZ_CHECK(request::DomainMatches(origin.CanonicalHost(), parsed.Cookie.Domain));
  }

  const request::TCookieJarLimits limits{3, 7};
  request::TCookieJar jar([] { return kNow; }, limits);
  jar.StoreFromResponse(origin, setCookie);
  jar.AddLines(lines, "http://www.example.test/");
  for (std::size_t start = 0; start < lines.size();) {
    const std::size_t end = std::min(lines.find('\n', start), lines.size());
    jar.StoreFromResponse(origin, std::string_view(lines).substr(start, end - start));
    start = end + 1;
  }
  FUZZ_CHECK(jar.Size() <= limits.MaxCookies);
  std::map<std::string, std::size_t> perDomain;
  for (const auto& cookie : jar.Cookies()) FUZZ_CHECK(++perDomain[cookie.Domain] <= limits.MaxPerDomain);
  FUZZ_CHECK(jar.ListLines().size() == jar.Size());
  (void)jar.CookieHeader(origin);
  return 0;
}
