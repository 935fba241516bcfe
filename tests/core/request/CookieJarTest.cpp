// The shared cookie jar: the add command's reading of cookie lines, the listing, RFC 6265 sending
// and storage, and many sessions using it at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "core/request/CookieJar.h"
#include "core/request/MyQQ.h"
#include "support/CaptureServer.h"
#include "support/LocalHttpServer.h"

using namespace quillmox;
using request::TCookie;
using request::TCookieJar;
using ::testing::ElementsAre;

namespace {

// 2018-12-17 10:00:00 in UTC+8.
constexpr std::int64_t kNow = 1545012000;

// Each test gets its own empty jar whose clock stands still at kNow, so expiries worked out from
// Max-Age can be compared exactly: Max-Age=60 gives kNow + 60.
class CookieJarTest : public ::testing::Test {
 protected:
  // The zone must be set before a test asks for NoExpiry, which is the end of the year 9999 in
  // local time; with another zone the expected 253402271999 would not hold. tzset makes the C
  // library take up the new TZ.
  static void SetUpTestSuite() {
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
  }
  TCookieJar jar{[] { return kNow; }};
};

// The parse result is dereferenced unchecked, so pass only text that ParseUrl accepts.
request::TUrl Url(const std::string& text) { return *request::ParseUrl(text); }

}  // namespace

TEST_F(CookieJarTest, TheDocumentedLineAddsOneCookieAndIgnoresTheOtherPairs) {
  // The first pair is the cookie; pwd and sid, being no known attributes, are passed over. The
  // Domain is stored in lower case, and naming one clears HostOnly even though it equals the
  // origin's host.
  EXPECT_EQ(jar.AddLines("user=abc;pwd=666;sid=9527;path=/; domain=Www.Example.COM", "http://www.example.com/a/b.php"),
            1u);
  const TCookie expected{"user", "abc", "www.example.com", false, "/", false, false, TCookieJar::NoExpiry()};
  EXPECT_THAT(jar.Cookies(), ElementsAre(expected));
  EXPECT_EQ(TCookieJar::NoExpiry(), 253402271999);  // 9999-12-31 23:59:59 in UTC+8
  // A cookie without an expiry is listed with the far date as if it had one: Max-Age is counted
  // from the jar's clock, here 251857259999, and Expires is in GMT, eight hours behind the local
  // 23:59:59.
  EXPECT_THAT(jar.ListLines(),
              ElementsAre("user=abc; Path=/; Domain=www.example.com; Max-Age=" + std::to_string(253402271999 - kNow) +
                          "; Expires=Fri, 31-Dec-9999 15:59:59 GMT"));
}

// AddLines appends even where name, domain and path are alike, unlike StoreFromResponse, which
// replaces.
TEST_F(CookieJarTest, AddingTheSameLineTwiceKeepsBoth) {
  jar.AddLines("a=1; Path=/", "http://h.test/");
  jar.AddLines("a=1; Path=/", "http://h.test/");
  ASSERT_EQ(jar.ListLines().size(), 2u);
  EXPECT_EQ(jar.ListLines()[0], jar.ListLines()[1]);
}

TEST_F(CookieJarTest, LinesAreReadByTheSetCookieRules) {
  struct Case {
    std::string line;
    std::string origin;
    TCookie cookie;
  };
  const std::int64_t never = TCookieJar::NoExpiry();
  // Without a usable Path the origin's directory is taken: /a/b.php gives /a, and Path=relative at
  // /d/e gives /d. Of a repeated attribute the last one counts, so path=/y wins over /x. Max-Age
  // beats an Expires that comes after it; a negative one sets expiry 0, and one that is no number
  // is ignored. An origin without a scheme is read too.
  const std::vector<Case> cases = {
      {"a=1", "http://h.test/a/b.php", {"a", "1", "h.test", true, "/a", false, false, never}},
      {"a=1", "http://h.test/", {"a", "1", "h.test", true, "/", false, false, never}},
      {"a=1", "http://H.Test", {"a", "1", "h.test", true, "/", false, false, never}},
      {" a = \"quoted value\" ", "http://h.test/", {"a", "quoted value", "h.test", true, "/", false, false, never}},
      {"a=1; PATH=/x; path=/y; SECURE; httponly",
       "http://h.test/",
       {"a", "1", "h.test", true, "/y", true, true, never}},
      {"a=1; Path=relative", "http://h.test/d/e", {"a", "1", "h.test", true, "/d", false, false, never}},
      {"a=1; Domain=.H.Test", "http://www.h.test/", {"a", "1", "h.test", false, "/", false, false, never}},
      {"a=1; Max-Age=60; Expires=Wed, 09 Jun 2021 10:18:14 GMT",
       "http://h.test/",
       {"a", "1", "h.test", true, "/", false, false, kNow + 60}},
      {"a=1; Expires=Wed, 09 Jun 2021 10:18:14 GMT; expires=Thu, 01-Jan-2037 00:00:00 GMT",
       "http://h.test/",
       {"a", "1", "h.test", true, "/", false, false, 2114380800}},
      {"a=1; Max-Age=-5", "http://h.test/", {"a", "1", "h.test", true, "/", false, false, 0}},
      {"a=1; Max-Age=soon", "http://h.test/", {"a", "1", "h.test", true, "/", false, false, never}},
      {"a=1;b=2", "h.test/p/q", {"a", "1", "h.test", true, "/p", false, false, never}},
      {"a=", "https://h.test/", {"a", "", "h.test", true, "/", false, false, never}},
  };
  for (const auto& c : cases) {
    TCookieJar fresh([] { return kNow; });
    // The count is 1 for Max-Age=-5 as well: AddLines keeps a cookie that has already expired, and
    // Cookies still returns it.
    EXPECT_EQ(fresh.AddLines(c.line, c.origin), 1u) << c.line;
    EXPECT_THAT(fresh.Cookies(), ElementsAre(c.cookie)) << c.line;
  }
}

TEST_F(CookieJarTest, TheTextSplitsAtEveryLineBreakEndsAtNulAndRefusedLinesAreDropped) {
  // The NUL is appended as a string of its own because a literal turned into std::string would end
  // there. What follows it, f=6, must not be read, while e=5 before it must.
  const std::string text = std::string("a=1\r\nb=2\rc=3\n\nnoequals\n=novalue\nd=4; Domain=other.test\ne=5\r\n") +
                           std::string(1, '\0') + "f=6";
  EXPECT_EQ(jar.AddLines(text, "http://h.test/"), 4u);
  std::vector<std::string> names;
  for (const auto& cookie : jar.Cookies()) names.push_back(cookie.Name);
  EXPECT_THAT(names, ElementsAre("a", "b", "c", "e"));
}

TEST_F(CookieJarTest, RefusedLinesAreListedWithTheirReasonBlankOnesNot) {
  std::vector<request::TRefusedCookieLine> refused;
  const std::string text = "a=1\n \nnoequals; Path=/\n = x\nd=4; domain=other.example\ne=5; Domain=www.h.test\n";
  // Two of the lines are taken, a and e, whose Domain is the origin's own host. A refused line is
  // reported as it was written, so \" = x\" keeps its leading space.
  EXPECT_EQ(jar.AddLines(text, "http://www.h.test/", &refused), 2u);
  ASSERT_EQ(refused.size(), 3u);
  EXPECT_EQ(refused[0].Line, "noequals; Path=/");
  EXPECT_EQ(refused[0].Refusal, request::TCookieRefusal::NoNameValuePair);
  EXPECT_EQ(refused[1].Line, " = x");
  EXPECT_EQ(refused[1].Refusal, request::TCookieRefusal::EmptyName);
  EXPECT_EQ(refused[2].Line, "d=4; domain=other.example");
  EXPECT_EQ(refused[2].Refusal, request::TCookieRefusal::ForeignDomain);
}

// The origin is judged before a line is stored: a scheme other than http or https, or a missing
// host, throws and leaves the jar empty.
TEST_F(CookieJarTest, AnOriginThatIsNoUrlIsAnErrorAndAddsNothing) {
  EXPECT_THROW(jar.AddLines("a=1", "ftp://h.test/"), request::ECookieError);
  EXPECT_THROW(jar.AddLines("a=1", "http://"), request::ECookieError);
  EXPECT_EQ(jar.Size(), 0u);
}

TEST_F(CookieJarTest, TheListingShowsEveryAttributeAndLeavesMaxAgeOffOnceExpired) {
  // The clock stands at 02:00:00 GMT, so Max-Age=3600 is listed as 03:00:00. The second cookie
  // expired in 1994 and is still listed, since listing does not remove it.
  jar.AddLines("s=1; Secure; HttpOnly; Max-Age=3600\nold=2; Expires=Sun, 06 Nov 1994 08:49:37 GMT",
               "https://h.test/x/y");
  EXPECT_THAT(
      jar.ListLines(),
      ElementsAre("s=1; Path=/x; Domain=h.test; Secure; HttpOnly; Max-Age=3600; Expires=Mon, 17-Dec-2018 03:00:00 GMT",
                  "old=2; Path=/x; Domain=h.test; Expires=Sun, 06-Nov-1994 08:49:37 GMT"));
  jar.Clear();
  EXPECT_TRUE(jar.ListLines().empty());
}

TEST_F(CookieJarTest, SendingFollowsDomainPathSecureAndExpiry) {
  // Only the first line lacks a Domain and a Path, so it is bound to h.test itself and to /app,
  // the directory of /app/page. A Secure cookie is accepted from an http origin here, but goes out
  // over https alone.
  jar.AddLines(
      "host=1\nshort=2; Path=/; Domain=h.test\nlong=3; Path=/app/deep; Domain=h.test\n"
      "safe=4; Secure; Path=/\nstale=5; Max-Age=0; Path=/",
      "http://h.test/app/page");
  struct Case {
    std::string url;
    std::string header;
  };
  // Longer paths go first, and cookies with equally long paths keep the order in which they were
  // added, hence short before safe. A path matches only up to a slash: /app covers /app/x but not
  // /apple. A domain matches only at a dot, so xh.test gets nothing, and the expired stale is
  // never sent.
  const std::vector<Case> cases = {
      {"http://h.test/app/x", "host=1; short=2"},
      {"http://H.TEST/app", "host=1; short=2"},
      {"https://h.test/app/deep/more?q", "long=3; host=1; short=2; safe=4"},
      {"http://www.h.test/app/x", "short=2"},
      {"http://h.test/apple", "short=2"},
      {"http://h.test/app/deeper", "host=1; short=2"},
      {"http://xh.test/", ""},
      {"http://other.test/app", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(jar.CookieHeader(Url(c.url)), c.header) << c.url;
}

// Name, domain and path together identify a cookie: a=2 takes the place of a=1, while a=3 under
// /other stands beside it.
TEST_F(CookieJarTest, AnswersReplaceDeleteAndIgnoreByTheStorageModel) {
  const auto origin = Url("http://www.h.test/dir/page");
  jar.StoreFromResponse(origin, "a=1; Path=/");
  jar.StoreFromResponse(origin, "b=1; Path=/");
  jar.StoreFromResponse(origin, "a=2; Path=/");
  jar.StoreFromResponse(origin, "a=3; Path=/other");
  jar.StoreFromResponse(origin, "c=1; Domain=elsewhere.test");
  jar.StoreFromResponse(origin, "=nameless");
  jar.StoreFromResponse(origin, "nameless");
  std::vector<std::string> seen;
  for (const auto& cookie : jar.Cookies()) seen.push_back(cookie.Name + "=" + cookie.Value + " " + cookie.Path);
  EXPECT_THAT(seen, ElementsAre("a=2 /", "b=1 /", "a=3 /other"));
  // An answer whose cookie has already expired deletes the stored one, whether by Expires or by
  // Max-Age=0; its value does not matter.
  jar.StoreFromResponse(origin, "b=gone; Path=/; Expires=Sun, 06 Nov 1994 08:49:37 GMT");
  jar.StoreFromResponse(origin, "a=gone; Path=/; Max-Age=0");
  seen.clear();
  for (const auto& cookie : jar.Cookies()) seen.push_back(cookie.Name + "=" + cookie.Value + " " + cookie.Path);
  EXPECT_THAT(seen, ElementsAre("a=3 /other"));
}

// Names come in the jar's own order, oldest first, which is what the limit tests check.
std::vector<std::string> Names(const TCookieJar& jar) {
  std::vector<std::string> names;
  for (const auto& cookie : jar.Cookies()) names.push_back(cookie.Domain + ":" + cookie.Name);
  return names;
}

// Past a domain's limit its oldest cookies go, past the jar's limit the jar's oldest, whichever
// way they came in; a replaced cookie keeps its place and its age.
TEST_F(CookieJarTest, TheJarKeepsItsLimitsByDroppingTheOldest) {
  // At most three cookies for a domain and five in all, so both limits are reached with few
  // cookies.
  TCookieJar small([] { return kNow; }, request::TCookieJarLimits{3, 5});
  const auto a = Url("http://a.test/");
  for (int i = 0; i < 6; ++i) small.StoreFromResponse(a, "c" + std::to_string(i) + "=v");
  EXPECT_THAT(Names(small), ElementsAre("a.test:c3", "a.test:c4", "a.test:c5"));
  // c3 is the oldest and stays so after the replacement, which is why it is the one dropped when z
  // arrives.
  small.StoreFromResponse(a, "c3=replaced");
  small.AddLines("x=1\ny=2", "http://b.test/");
  EXPECT_THAT(Names(small), ElementsAre("a.test:c3", "a.test:c4", "a.test:c5", "b.test:x", "b.test:y"));
  EXPECT_EQ(small.Cookies().front().Value, "replaced");
  small.AddLines("z=3", "http://b.test/");  // the sixth in all: the jar's oldest goes
  EXPECT_THAT(Names(small), ElementsAre("a.test:c4", "a.test:c5", "b.test:x", "b.test:y", "b.test:z"));
  small.AddLines("w=4", "http://b.test/");  // the fourth of b.test: its oldest goes
  // The domain's limit is applied before the jar's. Dropping x brings the count back to five, so
  // c4, the oldest of all, stays; the other order would have lost it as well.
  EXPECT_THAT(Names(small), ElementsAre("a.test:c4", "a.test:c5", "b.test:y", "b.test:z", "b.test:w"));
  small.StoreFromResponse(a, "c4=; Max-Age=0");
  small.StoreFromResponse(a, "c6=v");
  small.StoreFromResponse(a, "c4=back");
  // A deleted cookie loses its age: c4 comes back as the newest. With c6 already making five, its
  // return pushes out c5, by then the oldest.
  EXPECT_THAT(Names(small), ElementsAre("b.test:y", "b.test:z", "b.test:w", "a.test:c6", "a.test:c4"));
  EXPECT_EQ(small.CookieHeader(a), "c6=v; c4=back");
  small.Clear();
  small.StoreFromResponse(a, "c0=again");
  EXPECT_THAT(Names(small), ElementsAre("a.test:c0"));

  EXPECT_EQ(request::TCookieJarLimits{}.MaxPerDomain, 180u);
  EXPECT_EQ(request::TCookieJarLimits{}.MaxCookies, 3000u);
}

// The cookie page's delete takes exactly the cookies of one name, domain and path, the copies
// the add command kept included; the others keep their order, and only a delete that took
// something counts as a change.
TEST_F(CookieJarTest, EraseTakesOneNameDomainAndPath) {
  jar.AddLines("a=1; Path=/\na=2; Path=/x\nb=3; Path=/\na=1; Path=/", "http://h.test/");
  jar.AddLines("a=4; Path=/", "http://other.test/");
  EXPECT_THAT(Names(jar), ElementsAre("h.test:a", "h.test:a", "h.test:b", "h.test:a", "other.test:a"));
  const std::uint64_t before = jar.Generation();
  struct Case {
    const char* name;
    const char* domain;
    const char* path;
  };
  // Each case misses by one part only. The comparison is exact, so a caller must give the domain
  // as it is stored, in lower case.
  for (const Case& missing :
       {Case{"a", "h.test", "/y"}, Case{"A", "h.test", "/"}, Case{"c", "h.test", "/"}, Case{"a", "H.test", "/"}}) {
    EXPECT_EQ(jar.Erase(missing.name, missing.domain, missing.path), 0u) << missing.name << missing.domain;
  }
  EXPECT_EQ(jar.Generation(), before);
  // Both copies of a=1 go, while a=2 stays because its path is /x.
  EXPECT_EQ(jar.Erase("a", "h.test", "/"), 2u);
  EXPECT_GT(jar.Generation(), before);
  EXPECT_THAT(Names(jar), ElementsAre("h.test:a", "h.test:b", "other.test:a"));
  EXPECT_EQ(jar.CookieHeader(Url("http://h.test/x")), "a=2; b=3");
  EXPECT_EQ(jar.CookieHeader(Url("http://other.test/")), "a=4");
  // The index follows: an answer now stores the name afresh rather than replacing a ghost.
  jar.StoreFromResponse(Url("http://h.test/"), "a=5; Path=/");
  EXPECT_EQ(jar.CookieHeader(Url("http://h.test/")), "b=3; a=5");
}

// One answer of a real server with 500 Set-Cookie lines leaves the newest 180 of its host.
TEST(CookieJarLimits, AnAnswerWithManyCookiesKeepsTheNewestOfItsHost) {
  std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n";
  // Of c0 to c499 the first 320 are pushed out by the default limit of 180, which leaves c320 to
  // c499.
  for (int i = 0; i < 500; ++i) answer += "Set-Cookie: c" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  quillmox::testing::TCaptureServer server(answer + "\r\nok");
  TCookieJar jar;
  request::TMyQQ session(&jar, nullptr);
  EXPECT_EQ(session.Get(server.Url("/")), "ok");
  const auto cookies = jar.Cookies();
  ASSERT_EQ(cookies.size(), 180u);
  EXPECT_EQ(cookies.front().Name, "c320");
  EXPECT_EQ(cookies.back().Name, "c499");
}

TEST(CookieDate, TheRfc6265AlgorithmReadsTheCommonFormsAndRefusesNonsense) {
  struct Case {
    std::string text;
    bool valid;
    std::int64_t seconds;
  };
  // The two-digit year 94 is read as 1994, and one-digit hours, minutes and seconds are allowed,
  // as is a missing zone. A day the month does not have, a year before 1601 and hour 24 are
  // refused.
  const std::vector<Case> cases = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", true, 784111777},
      {"Sunday, 06-Nov-94 08:49:37 GMT", true, 784111777},
      {"Sun Nov  6 08:49:37 1994", true, 784111777},
      {"Fri, 31-Dec-9999 15:59:59 GMT", true, 253402271999},
      {"Thu, 01 Jan 1970 00:00:00 GMT", true, 0},
      {"06 Nov 2069 8:9:7", true, 3150950947},
      {"Sun, 30 Feb 2020 08:49:37 GMT", false, 0},
      {"Sun, 06 Nov 1600 08:49:37 GMT", false, 0},
      {"Sun, 06 Nov 1994 24:00:00 GMT", false, 0},
      {"tomorrow", false, 0},
      {"", false, 0},
  };
  for (const auto& c : cases) {
    // Starting from -1 shows that the date of the epoch, whose result is 0, was really written.
    std::int64_t seconds = -1;
    EXPECT_EQ(request::ParseCookieDate(c.text, seconds), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(seconds, c.seconds) << c.text;
    }
  }
  EXPECT_EQ(request::FormatCookieDate(784111777), "Sun, 06-Nov-1994 08:49:37 GMT");
}

// Sessions on several threads store and send cookies of the one jar while the window's commands
// add, list and clear it. Run under the thread-sanitizer preset to see the locking hold.
TEST(CookieJarConcurrency, SessionsAndCommandsShareTheJar) {
  quillmox::testing::TLocalHttpServer server;
  TCookieJar jar;
  std::atomic<bool> done{false};
  std::atomic<int> answered{0};
  std::vector<std::thread> sessions;
  sessions.reserve(4);
  for (int t = 0; t < 4; ++t) {
    // t is copied because the loop changes it while the threads run. The rest is shared by
    // reference and must outlive the threads, which the joins below ensure. Each thread has a
    // session of its own; only the jar is common.
    sessions.emplace_back([&, t] {
      request::TMyQQ session(&jar, nullptr);
      for (int i = 0; i < 15; ++i) {
        const std::string set = session.Get(server.Url("/setcookie?t" + std::to_string(t) + "=" + std::to_string(i)));
        const std::string echo = session.Get(server.Url("/echo"));
        if (set == "set" && echo.starts_with("GET /echo\n")) ++answered;
      }
    });
  }
  std::thread commands([&] {
    for (int i = 0; !done; ++i) {
      jar.AddLines("by_hand=" + std::to_string(i) + "\nsecond=x", "http://127.0.0.1/");
      const auto lines = jar.ListLines();
      // Cookies may vanish between two requests of a session, so the sessions count good answers
      // and do not look for their cookies.
      if (i % 5 == 4) jar.Clear();
      std::this_thread::yield();
    }
  });
  for (auto& s : sessions) s.join();
  // done is set only after the sessions have ended, so commands run against them throughout. It
  // must come before commands.join(), or that loop would never stop.
  done = true;
  commands.join();
  // Four threads with 15 rounds each make 60.
  EXPECT_EQ(answered, 60);
  for (const auto& cookie : jar.Cookies()) EXPECT_EQ(cookie.Domain, "127.0.0.1");
}
