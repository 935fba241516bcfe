// Cookie domains against the Public Suffix List (RFC 6265 section 5.3 step 5): a Domain attribute
// that would reach every site under a registry, or a hosting service's suffix, is refused; the host
// itself keeps its cookie as its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/request/CookieJar.h"
#include "core/request/PublicSuffix.h"
#include "support/GbkText.h"

using namespace quillmox;
using request::TCookieRefusal;
using request::TPublicSuffixList;

namespace {

constexpr std::int64_t kNow = 1545012000;

request::TUrl Url(const std::string& text) { return *request::ParseUrl(text); }

}  // namespace

TEST(PublicSuffixList, TheRegistriesThePrivateSuffixesAndTheStarRuleCount) {
  struct Case {
    std::string domain;
    bool suffix;
  };
  const std::vector<Case> cases = {
      {"org", true},
      {"ORG", true},
      {"com.cn", true},
      {"com", true},
      {"github.io", true},         // the list's private section: a hosting service's users are sites apart
      {"s3.amazonaws.com", true},  // private as well
      {"test", true},              // not in the list: the "*" rule makes every top-level name a suffix
      {"localhost", true},
      {quillmox::testing::Gbk("中国"), true},
      {"example.org", false},
      {"example.com.cn", false},
      {"me.github.io", false},
      {"h.test", false},
      {"127.0.0.1", false},
      {"[::1]", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TPublicSuffixList::Shared().IsPublicSuffix(c.domain), c.suffix) << c.domain;
  }
}

TEST(PublicSuffixList, ADomainReachesPastTheSiteAtOrAboveTheHostsLongestSuffix) {
  struct Case {
    std::string host;
    std::string domain;
    bool past;
  };
  const std::vector<Case> cases = {
      {"www.example.org", "org", true},
      {"www.example.org", "example.org", false},
      {"www.example.org", "www.example.org", false},
      {"a.forgot.his.name", "his.name", true},  // "his.name" is none, "forgot.his.name" is a suffix
      {"a.forgot.his.name", "a.forgot.his.name", false},
      {"github.io", "github.io", true},  // the host is a suffix itself
      {"app.me.github.io", "me.github.io", false},
      {"127.0.0.1", "127.0.0.1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TPublicSuffixList::Shared().ReachesPastSite(c.host, c.domain), c.past) << c.host << " " << c.domain;
  }
}

// What the jar makes of a Domain attribute: a refusal, a cookie of the host alone or one of the
// whole domain.
TEST(PublicSuffixCookies, ASuffixDomainIsRefusedUnlessItIsTheHostItself) {
  enum class Kept { Refused, HostOnly, Domain };
  struct Case {
    std::string origin;
    std::string line;
    Kept kept;
    std::string domain;  // of the cookie kept
  };
  const std::vector<Case> cases = {
      {"http://www.example.org/", "foo=bar; domain=.org", Kept::Refused, ""},
      {"http://www.example.com.cn/", "a=1; Domain=.COM.CN", Kept::Refused, ""},
      {"http://www.example.com/", "a=1; domain=com", Kept::Refused, ""},
      {"https://me.github.io/", "a=1; domain=github.io", Kept::Refused, ""},
      {"http://a.forgot.his.name/", "a=1; domain=his.name", Kept::Refused, ""},
      {"http://app.localhost/", "a=1; domain=localhost", Kept::Refused, ""},
      {"http://www." + quillmox::testing::Gbk("例子.中国") + "/", "a=1; domain=" + quillmox::testing::Gbk("中国"),
       Kept::Refused, ""},
      {"http://org/", "a=1; domain=.org", Kept::HostOnly, "org"},
      {"https://github.io/", "a=1; domain=github.io", Kept::HostOnly, "github.io"},
      {"http://localhost:8080/", "a=1; domain=localhost", Kept::HostOnly, "localhost"},
      {"http://www.example.org/", "a=1; domain=.example.org", Kept::Domain, "example.org"},
      {"http://www.example.com.cn/", "a=1; domain=example.com.cn", Kept::Domain, "example.com.cn"},
      {"https://app.me.github.io/", "a=1; domain=me.github.io", Kept::Domain, "me.github.io"},
      {"http://127.0.0.1:8080/", "a=1; domain=127.0.0.1", Kept::Domain, "127.0.0.1"},
  };
  for (const auto& c : cases) {
    const request::TParsedCookie parsed = request::ParseSetCookie(c.line, Url(c.origin), kNow);
    EXPECT_EQ(parsed.Valid, c.kept != Kept::Refused) << c.origin << " " << c.line;
    if (c.kept == Kept::Refused) {
      EXPECT_EQ(parsed.Refusal, TCookieRefusal::PublicSuffix) << c.origin << " " << c.line;
      continue;
    }
    EXPECT_EQ(parsed.Cookie.HostOnly, c.kept == Kept::HostOnly) << c.origin << " " << c.line;
    EXPECT_EQ(parsed.Cookie.Domain, c.domain) << c.origin << " " << c.line;
  }
}

// The cookie one .org site sets for ".org" goes to no other .org site, whichever way it came.
TEST(PublicSuffixCookies, ACookieForTheWholeSuffixReachesNoOtherSite) {
  request::TCookieJar jar([] { return kNow; });
  std::vector<request::TRefusedCookieLine> refused;
  EXPECT_EQ(jar.AddLines("foo=bar; domain=.org\nmine=1; domain=example.org", "http://www.example.org/", &refused), 1u);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].Line, "foo=bar; domain=.org");
  EXPECT_EQ(refused[0].Refusal, TCookieRefusal::PublicSuffix);
  jar.StoreFromResponse(Url("http://www.example.org/"), "bar=baz; Domain=org; Path=/");
  EXPECT_EQ(jar.CookieHeader(Url("http://other.org/")), "");
  EXPECT_EQ(jar.CookieHeader(Url("http://www.example.org/")), "mine=1");
  // Host-only, the suffix host's cookie goes to the suffix host alone.
  jar.StoreFromResponse(Url("https://github.io/"), "own=1; Domain=github.io; Path=/");
  EXPECT_EQ(jar.CookieHeader(Url("https://github.io/")), "own=1");
  EXPECT_EQ(jar.CookieHeader(Url("https://me.github.io/")), "");
}
