// URLs as the session reads them and the resolution of a redirect's Location, against the examples
// RFC 3986 gives for reference resolution (section 5.4) and dot-segment removal (section 5.2.4).
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>

#include "core/request/Url.h"

namespace quillmox::request {
namespace {

// The base URL of every example in RFC 3986, section 5.4.
constexpr const char* kRfcBase = "http://a/b/c/d;p?q";

struct TResolveCase {
  const char* reference;
  const char* rfcResult;  // as RFC 3986 writes it, fragment included
};

// A Location's fragment never reaches the next request, so the URL followed is the RFC's result
// without its fragment.
std::string Followed(std::string_view rfcResult) { return std::string(rfcResult.substr(0, rfcResult.find('#'))); }

void ExpectResolvedAsRfc(std::span<const TResolveCase> cases) {
  const TUrl base = *ParseUrl(kRfcBase);
  for (const TResolveCase& c : cases) {
    EXPECT_EQ(ResolveReference(base, c.reference), Followed(c.rfcResult)) << '"' << c.reference << '"';
  }
}

TEST(ResolveReference, Rfc3986NormalExamples) {
  // Section 5.4.1.
  const TResolveCase cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../", "http://a/"},
      {"../../g", "http://a/g"},
  };
  ExpectResolvedAsRfc(cases);
}

TEST(ResolveReference, Rfc3986AbnormalExamples) {
  // Section 5.4.2; "http:g" resolves as a strict parser reads it.
  const TResolveCase cases[] = {
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/./x", "http://a/b/c/g#s/./x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
      {"http:g", "http:g"},
  };
  ExpectResolvedAsRfc(cases);
}

TEST(ResolveReference, AReferenceWithASchemeOrAnAuthorityLosesItsDotSegmentsToo) {
  // RFC 3986, section 5.2.2: the path of every reference goes through remove_dot_segments; the
  // query is taken as it stands.
  const TResolveCase cases[] = {
      {"http://x/a/./b/../c", "http://x/a/c"},
      {"https://x:8443/../a?p=/../q", "https://x:8443/a?p=/../q"},
      {"HTTP://X/a/..", "HTTP://X/"},
      {"//x/./a/b/../../c", "http://x/c"},
      {"//x/..", "http://x/"},
      {"//x?q=./", "http://x?q=./"},
  };
  ExpectResolvedAsRfc(cases);
}

TEST(ResolveReference, TheSessionsOwnRulesBesideTheRfc) {
  const struct {
    const char* base;
    const char* reference;
    const char* followed;
  } cases[] = {
      // Blanks around a header value are no part of it.
      {kRfcBase, " \t../g \t", "http://a/b/g"},
      // A scheme-relative reference takes the scheme of the hop it came from.
      {"https://a/b", "//g/h", "https://g/h"},
      // The base's port stays with its origin.
      {"http://a:8080/b/c", "d", "http://a:8080/b/d"},
      // A base without a path merges as "/" (RFC 3986, section 5.2.3).
      {"http://a", "g", "http://a/g"},
      {"http://a?x", "g", "http://a/g"},
      // An http URL's empty path is "/", so a query alone goes after "/".
      {"http://a", "?y", "http://a/?y"},
      // Bytes the server wrote go on as they are: GBK and percent escapes alike.
      {kRfcBase, "\xD6\xD0/%2E%2E/g", "http://a/b/c/\xD6\xD0/%2E%2E/g"},
      // A base path that starts with "//" names no authority when it is merged.
      {"http://h//../p", "g", "http://h/g"},
      {"http://h/a", "/.//x", "http://h//x"},
      // A merged path loses its dot segments, the base's part as well; a reference without a path
      // keeps the base's path as it was typed.
      {"http://a/b/../c/d", "e", "http://a/c/e"},
      {"http://a/b/../c/d", "?y", "http://a/b/../c/d?y"},
      {"http://a/b/../c/d", "", "http://a/b/../c/d"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResolveReference(*ParseUrl(c.base), c.reference), c.followed) << c.base << " + " << c.reference;
  }
}

TEST(RemoveDotSegments, Rfc3986Examples) {
  const struct {
    const char* path;
    const char* result;
  } cases[] = {
      // Section 5.2.4.
      {"/a/b/c/./../../g", "/a/g"},
      {"mid/content=5/../6", "mid/6"},
      // Each rule of the loop, at the end of the input as well as inside it.
      {"../a", "a"},
      {"./a", "a"},
      {"/./a", "/a"},
      {"/.", "/"},
      {"/a/.", "/a/"},
      {"/../a", "/a"},
      {"/..", "/"},
      {"/a/b/..", "/a/"},
      {"/a/b/../", "/a/"},
      {"/a/b/../c", "/a/c"},
      {"a/..", "/"},
      {".", ""},
      {"..", ""},
      {"", ""},
      // An empty segment is a segment.
      {"/a//../b", "/a/b"},
      // Dots inside a segment name no segment.
      {"/a/.../b/..c/c../.d", "/a/.../b/..c/c../.d"},
      {"/a/%2E%2E/b", "/a/%2E%2E/b"},
  };
  for (const auto& c : cases) EXPECT_EQ(RemoveDotSegments(c.path), c.result) << '"' << c.path << '"';
}

TEST(ParseUrl, ReadsTheAuthorityAndKeepsTheTargetAsTyped) {
  const struct {
    const char* text;
    const char* scheme;
    const char* host;
    int port;
    bool portGiven;
    const char* target;
  } cases[] = {
      {"http://example.com", "http", "example.com", 80, false, ""},
      {"HTTPS://Example.COM/", "https", "Example.COM", 443, false, "/"},
      {"http://h:8080/a?b", "http", "h", 8080, true, "/a?b"},
      {"https://h:/a", "https", "h", 443, false, "/a"},
      {"http://[::1]:8080/x", "http", "[::1]", 8080, true, "/x"},
      {"http://[fe80::1]?q", "http", "[fe80::1]", 80, false, "?q"},
      {"http://user:pass@h/p", "http", "h", 80, false, "/p"},
      {"http://a@b@h:81/p", "http", "h", 81, true, "/p"},
      {"http://h#top", "http", "h", 80, false, "#top"},
      {"http://h/q?x=#rd4#&c=#fff", "http", "h", 80, false, "/q?x=#rd4#&c=#fff"},
      {"http://h/a/../b/./c", "http", "h", 80, false, "/a/../b/./c"},
      {"http://h:65535", "http", "h", 65535, true, ""},
  };
  for (const auto& c : cases) {
    const std::optional<TUrl> url = ParseUrl(c.text);
    ASSERT_TRUE(url.has_value()) << c.text;
    EXPECT_EQ(url->Scheme, c.scheme) << c.text;
    EXPECT_EQ(url->Host, c.host) << c.text;
    EXPECT_EQ(url->Port, c.port) << c.text;
    EXPECT_EQ(url->PortGiven, c.portGiven) << c.text;
    EXPECT_EQ(url->Target, c.target) << c.text;
  }
}

TEST(ParseUrl, RefusesWhatIsNoHttpUrlWithAHost) {
  for (const char* text : {"", "example.com/a", "ftp://h/x", "file:///etc/passwd", "http:g", "http:/h", "://h",
                           "http://", "http:///a", "http://user@/a", "http://:80/", "http://h:0/", "http://h:65536/",
                           "http://h:8o/", "http://h:+80/", "http://h: 80/", "http://[::1/", "http://[::1]x/"}) {
    EXPECT_FALSE(ParseUrl(text).has_value()) << '"' << text << '"';
  }
}

TEST(TUrl, PartsForTheRequestLineHeadersAndCookies) {
  const TUrl url = *ParseUrl("http://Www.Example.COM:8080/a/b.php?x=1/2#f");
  EXPECT_EQ(url.Authority(), "Www.Example.COM:8080");
  EXPECT_EQ(url.CanonicalHost(), "www.example.com");
  EXPECT_EQ(url.Path(), "/a/b.php");
  EXPECT_EQ(url.Absolute(), "http://Www.Example.COM:8080/a/b.php?x=1/2#f");
  EXPECT_FALSE(url.IsHttps());

  const TUrl bare = *ParseUrl("https://h?q");
  EXPECT_EQ(bare.Authority(), "h");
  EXPECT_EQ(bare.Path(), "/");
  EXPECT_EQ(bare.Absolute(), "https://h/?q");
  EXPECT_TRUE(bare.IsHttps());
}

TEST(EscapeRequestTarget, EscapesEveryByteAServerMustNotSeeRaw) {
  EXPECT_EQ(EscapeRequestTarget("/a b?c=\t&d=\x7F"), "/a%20b?c=%09&d=%7F");
  EXPECT_EQ(EscapeRequestTarget(std::string("/\0\r\n", 4)), "/%00%0D%0A");
  // GBK bytes, a "#" and the characters RFC 3986 leaves out as %XX; a typed escape stays as typed.
  EXPECT_EQ(EscapeRequestTarget("/\xD6\xD0?%41#x\x80\xFF"), "/%D6%D0?%41%23x%80%FF");
  EXPECT_EQ(EscapeRequestTarget("/?q=\"<>\\^`{|}"), "/?q=%22%3C%3E%5C%5E%60%7B%7C%7D");
}

}  // namespace
}  // namespace quillmox::request
