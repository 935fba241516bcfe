#pragma once
// The cookies of a curl command made from a send: given so that curl's cookie engine does at every
// hop of a redirect what the session's jar does there.
#include <string>
#include <vector>

#include "core/request/CookieJar.h"
#include "core/request/ExtraHeaders.h"
#include "core/request/Url.h"

namespace quillmox::request {

struct TCurlCookies {
  // The jar's live cookies for the target's host, of every path, as lines of a cookie file
  // (Netscape format) for -b: curl then sends them where they match, and answers replace them.
  std::string JarFile;
  // The names of the jar's cookies a line of that file cannot hold (a tab or a line break).
  std::vector<std::string> LeftOut;
  // The jar holds live cookies of other hosts, which a redirect there would send.
  bool OtherHosts = false;
  // The 请求头 field's Cookie values, joined by "; " as the session joins them. curl adds -b text to
  // its Cookie line at every hop, as the session adds them to the jar's; text curl would not take
  // as cookies (no '=', a leading '@', over 4095 bytes) has to stay a header line.
  std::string Typed;
  bool TypedAsHeader = false;
};

TCurlCookies CurlCookiesFor(const TCookieJar* jar, const TUrl& target, const std::vector<TExtraHeader>& extra);

}  // namespace quillmox::request
