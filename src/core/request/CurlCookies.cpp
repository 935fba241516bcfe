#include "core/request/CurlCookies.h"

namespace quillmox::request {
namespace {

// curl's tool joins the -b texts into a buffer of 4096 bytes and sends none of them past it.
constexpr std::size_t kLongestCookieText = 4095;

std::string CookieFileLine(const TCookie& cookie) {
  // Domain, whether subdomains match, path, Secure, expiry (0: for this run), name, value.
  return (cookie.HostOnly ? cookie.Domain : "." + cookie.Domain) + "\t" + (cookie.HostOnly ? "FALSE" : "TRUE") + "\t" +
         cookie.Path + "\t" + (cookie.Secure ? "TRUE" : "FALSE") + "\t0\t" + cookie.Name + "\t" + cookie.Value + "\n";
}

}  // namespace

TCurlCookies CurlCookiesFor(const TCookieJar* jar, const TUrl& target, const std::vector<TExtraHeader>& extra) {
  TCurlCookies cookies;
  if (jar != nullptr) {
    const std::string host = target.CanonicalHost();
    const std::int64_t now = jar->Now();
    for (const TCookie& cookie : jar->Cookies()) {
      if (cookie.Expiry <= now) continue;
      if (cookie.HostOnly ? host != cookie.Domain : !DomainMatches(host, cookie.Domain)) {
        cookies.OtherHosts = true;
      } else if ((cookie.Name + cookie.Value + cookie.Path).find_first_of("\t\r\n") != std::string::npos) {
        cookies.LeftOut.push_back(cookie.Name);
      } else {
        cookies.JarFile += CookieFileLine(cookie);
      }
    }
  }
  for (const TExtraHeader& field : extra) {
    if (!IsHeaderNamed(field, "Cookie") || field.Value.empty()) continue;
    cookies.Typed += (cookies.Typed.empty() ? "" : "; ") + field.Value;
  }
  cookies.TypedAsHeader =
      !cookies.Typed.empty() && (cookies.Typed.find('=') == std::string::npos || cookies.Typed.starts_with('@') ||
                                 cookies.Typed.size() > kLongestCookieText);
  return cookies;
}

}  // namespace quillmox::request
