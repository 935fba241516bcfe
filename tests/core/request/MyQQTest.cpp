// The session against real peers on loopback: the test HTTP/HTTPS server, the raw capture server
// and tinyproxy.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/request/CookieJar.h"
#include "core/request/HeaderValue.h"
#include "core/request/MyQQ.h"
#include "core/request/ProxySettings.h"
#include "core/text/AnsiText.h"
#include "support/CaptureServer.h"
#include "support/FullListener.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/Tinyproxy.h"

using namespace quillmox;
namespace support = quillmox::testing;
using request::TMyQQ;
using support::TCaptureServer;
using support::TLocalHttpServer;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// Drives a session through real sockets and checks both ends: the bytes a peer received, and the
// answer, failure kind and measurements the session reports. Raw capture servers serve where exact
// header order or body bytes matter, the HTTP server where redirects, compression or delays are
// needed, and tinyproxy where a real proxy must take part. An empty return value stands for a
// failure as well as for an empty answer, so tests look at LastResult to tell them apart. Options,
// cookie jar and proxy store are given at construction, while headers and proxy settings can
// change between sends.
const std::string kGbkChinese = text::Utf8ToAnsi("中文");

// The limit is on the decoded answer, and an answer of exactly this many bytes still passes.
request::TMyQQOptions WithLimit(std::size_t bytes) {
  request::TMyQQOptions options;
  options.MaxAnswerBytes = bytes;
  return options;
}

// Adds the test CA for this session only; a session built without it refuses the same server.
request::TMyQQOptions WithCa(std::string pem) {
  request::TMyQQOptions options;
  options.ExtraTrustedCaPem = std::move(pem);
  return options;
}

// The time-out measures silence between received bytes, not the length of the whole answer.
request::TMyQQOptions WithReadTimeOut(std::chrono::milliseconds silence) {
  request::TMyQQOptions options;
  options.ReadTimeout = silence;
  return options;
}

// Fixes the clock the multipart boundary is made from, so that a body can be compared byte for
// byte. The time is captured by value because the callback outlives this call.
request::TMyQQOptions AtLocalTime(request::TLocalTime time) {
  request::TMyQQOptions options;
  options.LocalNow = [time] { return time; };
  return options;
}

// Compares whole lines with their case, so "Content-Length: 2" does not match "Content-Length:
// 20". It says nothing about order or repeats; tests that care compare the complete list.
bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  for (const auto& l : lines) {
    if (l == line) return true;
  }
  return false;
}

}  // namespace

TEST(MyQQProfile, GetCarriesTheFixedHeadersOverHttp11AndNoContentLength) {
  TCaptureServer capture;
  TMyQQ session(nullptr, nullptr);
  session.SetContentType("application/x-www-form-urlencoded");
  session.SetReferer("http://referer.test/page");
  // "ok" is what the capture server answers when it is given no answer of its own.
  EXPECT_EQ(session.Get(capture.Url("/path?q=1")), "ok");
  const auto parts = support::SplitRequest(capture.OnlyRequest());
  EXPECT_EQ(parts.RequestLine, "GET /path?q=1 HTTP/1.1");
  const std::vector<std::string> expected = {
      "Host: 127.0.0.1:" + std::to_string(capture.Port()),
      "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8",
      "Accept-Language: zh-CN,zh;q=0.8",
      "Accept-Encoding: gzip, deflate, br, identity",
      "User-Agent: Mozilla/5.0 (compatible; MSIE 6.0; Windows NT 6.1) Chrome/63.0.3239.26 QQBrowser/10.3.2767.400",
      "Connection: Keep-Alive",
      "Referer: http://referer.test/page",
      "Content-Type: application/x-www-form-urlencoded"};
  // Comparing the complete list fixes the order of the headers and also proves that no
  // Content-Length or other line was added.
  EXPECT_EQ(parts.HeaderLines, expected);
  EXPECT_TRUE(parts.Body.empty());
}

TEST(MyQQProfile, PostSendsTheBodyByteForByteWithItsLength) {
  // GBK bytes, an escape, a space, a plus and a line break: anything that re-encoded the body or
  // changed its line ends would show up in the comparison.
  const std::string small = "a=1&b=" + kGbkChinese + "&c=%41 +\r\nend" + std::string(2000, 'z');
  // Above 1 MiB curl would add "Expect: 100-continue" of its own and wait for the server's leave.
  const std::string large = small + std::string(std::size_t{1024} * 1024, 'q');
  // The small body is a little over 2000 bytes, the large one the same with 1 MiB added, so the
  // two lie on either side of the size at which curl changes its behaviour.
  for (const std::string* body : {&small, &large}) {
    SCOPED_TRACE("body of " + std::to_string(body->size()) + " bytes");
    TCaptureServer capture;
    TMyQQ session(nullptr, nullptr);
    session.SetContentType("text/plain");
    session.SetUserAgent("Quillmox-Test/1");
    EXPECT_EQ(session.Post(capture.Url("/form"), *body), "ok");
    const auto parts = support::SplitRequest(capture.OnlyRequest());
    EXPECT_EQ(parts.RequestLine, "POST /form HTTP/1.1");
    EXPECT_TRUE(HasLine(parts.HeaderLines, "Content-Length: " + std::to_string(body->size())));
    EXPECT_TRUE(HasLine(parts.HeaderLines, "Content-Type: text/plain"));
    EXPECT_TRUE(HasLine(parts.HeaderLines, "User-Agent: Quillmox-Test/1"));
    for (const auto& line : parts.HeaderLines) EXPECT_THAT(line, Not(StartsWith("Expect")));
    EXPECT_EQ(parts.Body, *body);
  }
}

TEST(MyQQProfile, EmptySettingsSendNoSuchHeaders) {
  TCaptureServer capture;
  TMyQQ session(nullptr, nullptr);
  // An empty value removes the default User-Agent. Content-Type and Referer are never set here, so
  // they show that a new session sends neither.
  session.SetUserAgent("");
  EXPECT_EQ(session.Post(capture.Url("/"), ""), "ok");
  const auto parts = support::SplitRequest(capture.OnlyRequest());
  // A POST without a body still states its length of zero; without the header a server could not
  // tell that no body follows.
  EXPECT_TRUE(HasLine(parts.HeaderLines, "Content-Length: 0"));
  for (const auto& line : parts.HeaderLines) {
    EXPECT_THAT(line, Not(StartsWith("Content-Type")));
    EXPECT_THAT(line, Not(StartsWith("User-Agent")));
    EXPECT_THAT(line, Not(StartsWith("Referer")));
  }
}

TEST(MyQQProfile, TheTargetGoesOutWithEveryByteAServerMustNotSeeRawEscaped) {
  struct Case {
    std::string typed;
    std::string sent;
  };
  // The two characters in GBK are the bytes D6 D0 CE C4. The target is escaped byte by byte from
  // the ANSI text, without passing through UTF-8.
  const std::string gbkEscaped = "%D6%D0%CE%C4";
  const std::vector<Case> cases = {
      {"/" + kGbkChinese + ".php?k=" + kGbkChinese, "/" + gbkEscaped + ".php?k=" + gbkEscaped},
      {"/a b?c d", "/a%20b?c%20d"},
      {"/t?x=%E4&y=\t\x7F", "/t?x=%E4&y=%09%7F"},
      {"/a/../b/./c", "/a/../b/./c"},
      {"?only=query", "/?only=query"},
      {"", "/"},
      // A "#" is data the user typed: raw, a server would take it for the start of a fragment.
      {"/page#fragment", "/page%23fragment"},
      {"/q?a=1822&b=#rd4#&c=3", "/q?a=1822&b=%23rd4%23&c=3"},
      {"/q?color=#fff&size=2", "/q?color=%23fff&size=2"},
      {"#top", "/%23top"},
      {"?n=#1 2", "/?n=%231%202"},
      {"/s?q=\"<>\\^`{|}", "/s?q=%22%3C%3E%5C%5E%60%7B%7C%7D"},
      // What RFC 3986 allows raw stays raw, an escape typed stays as typed.
      {"/p;a=1/~u?x=!$&'()*+,;=:@/?&y=%2F%zz", "/p;a=1/~u?x=!$&'()*+,;=:@/?&y=%2F%zz"},
  };
  // The capture server records the request line as it came over the wire, so dot segments such as
  // "/a/../b" are seen exactly as sent, before any server could tidy them up.
  for (const auto& c : cases) {
    TCaptureServer capture;
    TMyQQ session(nullptr, nullptr);
    EXPECT_EQ(session.Get(capture.Url(c.typed)), "ok") << c.typed;
    EXPECT_EQ(support::SplitRequest(capture.OnlyRequest()).RequestLine, "GET " + c.sent + " HTTP/1.1") << c.typed;
  }
}

TEST(MyQQProfile, AHeaderValueWithAControlByteIsRefusedBeforeAnythingIsSent) {
  TCaptureServer capture;
  // The value with a NUL gives its length of 3; as a plain literal it would shrink to a harmless
  // "x" and test nothing.
  for (const std::string& bad :
       {std::string("x\r\nX-Injected: 1"), std::string("x\nX-Injected: 1"), std::string("x\ry"), std::string("x\0y", 3),
        std::string("x\x1By"), std::string("x\x7F")}) {
    for (const auto& [header, set] :
         std::vector<std::pair<std::string, void (TMyQQ::*)(std::string)>>{{"User-Agent", &TMyQQ::SetUserAgent},
                                                                           {"Referer", &TMyQQ::SetReferer},
                                                                           {"Content-Type", &TMyQQ::SetContentType}}) {
      // A new session for each pair, so that only the header under test can be the cause. The
      // setter takes the bad value without complaint; it is the send that fails, and its reason
      // names the header.
      TMyQQ session(nullptr, nullptr);
      (session.*set)(bad);
      EXPECT_EQ(session.Get(capture.Url("/")), "") << header;
      EXPECT_THAT(session.LastResult().Reason, HasSubstr(header));
      std::string answer;
      EXPECT_FALSE(session.PostStream(capture.Url("/"), "a=1", answer)) << header;
    }
  }
  // One server is shared by all the combinations, so this single check covers every GET and POST
  // above.
  EXPECT_TRUE(capture.Requests().empty());
}

TEST(MyQQProfile, SettingsHoldForLaterRequestsAndGetCarriesTheContentType) {
  TLocalHttpServer server;
  TMyQQ session(nullptr, nullptr);
  session.SetContentType("application/json");
  session.SetUserAgent("UA-1");
  session.SetReferer("http://r.test/");
  // Both sends use the same session with no setter called in between, which shows that a send does
  // not use up the settings.
  EXPECT_FALSE(session.Get(server.Url("/echo")).empty());
  EXPECT_FALSE(session.Post(server.Url("/echo"), "{}").empty());
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& r : requests) {
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
    EXPECT_EQ(r.Header("User-Agent"), "UA-1");
    EXPECT_EQ(r.Header("Referer"), "http://r.test/");
  }
  // The Content-Type goes out even on the GET, but a length belongs only to the POST, where "{}"
  // makes 2.
  EXPECT_FALSE(requests[0].HasHeader("Content-Length"));
  EXPECT_EQ(requests[1].Header("Content-Length"), "2");
}

TEST(MyQQAnswers, ErrorStatusesFailWhateverTheBodyWhichIsKeptApart) {
  TLocalHttpServer server;
  TMyQQ session(nullptr, nullptr);
  for (const std::string status : {"404", "500"}) {
    EXPECT_EQ(session.Get(server.Url("/status/" + status)), "");
    EXPECT_FALSE(session.LastResult().Ok);
    EXPECT_EQ(session.LastResult().Status, std::stol(status));
    EXPECT_EQ(session.LastResult().Failure, request::TSendFailure::HttpStatus);
    EXPECT_EQ(session.LastResult().ReasonPhrase, status == "404" ? "Not Found" : "Internal Server Error");
    EXPECT_EQ(session.LastBody(), "error body " + status);
    // The string starts with old text to show that a failed stream operation empties it. The error
    // body must be fetched from LastBody and never lands in the caller's answer.
    std::string target = "left over";
    EXPECT_FALSE(session.GetStream(server.Url("/status/" + status), target));
    EXPECT_EQ(target, "");
    EXPECT_EQ(session.LastBody(), "error body " + status);
    EXPECT_EQ(session.Post(server.Url("/status/" + status), "x=1"), "");
  }
  // A success keeps no copy unless asked to; a failure without an answer has no body.
  server.SetBytes("fine", "fine body");
  // This session has just failed with a 500, so the empty LastBody also shows that the body of the
  // earlier error was dropped by the next send.
  EXPECT_EQ(session.Get(server.Url("/bytes/fine")), "fine body");
  EXPECT_EQ(session.LastBody(), "");
  // The redirect loop fails without a final answer, so there is nothing to keep, even though 302
  // answers did arrive.
  EXPECT_EQ(session.Get(server.Url("/loop")), "");
  EXPECT_EQ(session.LastBody(), "");
  request::TMyQQOptions keeping;
  keeping.KeepAnswerBody = true;
  TMyQQ keeper(nullptr, nullptr, keeping);
  EXPECT_EQ(keeper.Get(server.Url("/bytes/fine")), "fine body");
  EXPECT_EQ(keeper.LastBody(), "fine body");
}

TEST(MyQQAnswers, TheCharsetMarkerDecidesTheUtf8Decoding) {
  TLocalHttpServer server;
  struct Case {
    std::string name;
    std::string body;
    std::string expected;
  };
  const std::string utf8 = "中文";
  // The marker counts only as "charset=UTF-8" or "charset=utf-8", without quotes; other spellings
  // leave the bytes as they came. In the last case C3 opens a two-byte sequence that "(" cannot
  // continue, so decoding fails and the result is empty.
  const std::vector<Case> cases = {
      {"upper", "<meta charset=UTF-8>" + utf8, text::Utf8ToAnsi("<meta charset=UTF-8>中文")},
      {"lower", "<meta charset=utf-8>" + utf8, text::Utf8ToAnsi("<meta charset=utf-8>中文")},
      {"capital", "<meta Charset=utf-8>" + utf8, "<meta Charset=utf-8>" + utf8},
      {"quoted", "<meta charset=\"utf-8\">" + utf8, "<meta charset=\"utf-8\">" + utf8},
      {"nomarker", utf8, utf8},
      {"malformed", "charset=UTF-8 \xC3(", ""},
  };
  for (const auto& c : cases) server.SetBytes(c.name, c.body);
  TMyQQ session(nullptr, nullptr);
  for (const auto& c : cases) {
    EXPECT_EQ(session.Get(server.Url("/bytes/" + c.name)), c.expected) << c.name;
    std::string stream;
    // Even the malformed text succeeds here, since the stream operations hand over the bytes
    // without looking for a marker.
    EXPECT_TRUE(session.GetStream(server.Url("/bytes/" + c.name), stream));
    EXPECT_EQ(stream, c.body) << c.name << ": the stream operations never decode";
  }
}

// We announce gzip, deflate and br, so a body the server compressed is decoded before anything reads it.
TEST(MyQQAnswers, CompressedBodiesAreDecodedByTheirContentEncoding) {
  TLocalHttpServer server;
  // The long run of one letter makes the body shrink clearly, so the received size and the decoded
  // size cannot be confused.
  const std::string json = "{\"text\": \"中文\", \"filler\": \"" + std::string(20000, 'z') + "\"}";
  server.SetBytes("json", json);
  // A text type the server compresses on its own, as servers do for a client that accepts it.
  server.SetBytes("page", "<meta charset=utf-8>" + json, "text/html; charset=utf-8");
  struct Case {
    std::string path;
    std::string encoding;
    std::string body;
    std::int64_t received;  // -1: fewer bytes than the body, by however much the server compressed
  };
  const auto size = [](const std::string& bytes) { return static_cast<std::int64_t>(bytes.size()); };
  const std::vector<Case> cases = {
      {"/gzip", "gzip", support::GzipPlainText(), size(support::GzipBody())},
      {"/encoded/gzip/json", "gzip", json, size(support::Deflated(json, 31))},
      {"/encoded/deflate/json", "deflate", json, size(support::Deflated(json, 15))},
      {"/bytes/page", "br", "<meta charset=utf-8>" + json, -1},
  };
  TMyQQ session(nullptr, nullptr);
  for (const Case& c : cases) {
    std::string body;
    EXPECT_TRUE(session.GetStream(server.Url(c.path), body)) << c.path << ": " << session.LastResult().Reason;
    EXPECT_EQ(body, c.body) << c.path;
    // ReceivedBytes counts what came over the wire, BodyBytes what the caller gets after decoding.
    // The first is compared exactly where the test knows the compressed bytes.
    const request::TSendResult& result = session.LastResult();
    EXPECT_EQ(result.ContentEncoding, c.encoding) << c.path;
    EXPECT_EQ(result.BodyBytes, c.body.size()) << c.path;
    if (c.received >= 0) {
      EXPECT_EQ(result.ReceivedBytes, c.received) << c.path;
    } else {
      EXPECT_LT(result.ReceivedBytes, size(c.body)) << c.path;
    }
    // The response header stays visible as the server sent it, although the body has already been
    // decoded.
    EXPECT_THAT(session.LastResponseHeaders(), Contains("Content-Encoding: " + c.encoding)) << c.path;
  }
  EXPECT_EQ(session.LastStatusLine(), "HTTP/1.1 200 OK");
  // Two decodings in a row: first the content encoding is undone, and only then can the charset
  // marker in the page be found and the text turned into ANSI.
  EXPECT_EQ(session.Get(server.Url("/bytes/page")), text::Utf8ToAnsi("<meta charset=utf-8>" + json));
  EXPECT_EQ(session.Get(server.Url("/gzip")), support::GzipPlainText());
  // The announcement itself is unchanged.
  EXPECT_EQ(server.Requests().back().Header("Accept-Encoding"), "gzip, deflate, br, identity");
}

TEST(MyQQAnswers, TheAnswerCapCountsTheDecodedSizeAndBrokenCompressionFails) {
  TLocalHttpServer server;
  // One MiB of zeros compresses to far less than the 64 KiB limit, so a cap on received bytes
  // would let it through. Only counting the decoded bytes stops it.
  server.SetBytes("zeros", std::string(1 << 20, '\0'));
  TMyQQ session(nullptr, nullptr, WithLimit(std::size_t{64} * 1024));
  std::string body;
  EXPECT_FALSE(session.GetStream(server.Url("/encoded/gzip/zeros"), body));
  EXPECT_EQ(session.LastResult().Failure, request::TSendFailure::AnswerTooLarge);
  // For this failure the detail code carries the limit that was exceeded, 65536.
  EXPECT_EQ(session.LastResult().DetailCode, 64 * 1024);
  EXPECT_EQ(body, "");
  EXPECT_FALSE(session.GetStream(server.Url("/encoded/broken/zeros"), body));
  EXPECT_EQ(session.LastResult().Failure, request::TSendFailure::BadContentEncoding);
  // The detail names the encoding that could not be undone.
  EXPECT_EQ(session.LastResult().Detail, "gzip");
}

TEST(MyQQAnswers, AnAnswerWhoseHeaderBlockNeverEndsFails) {
  struct Case {
    std::string answer;  // then the connection closes
    std::string reason;
  };
  // With no length given, the closed connection would look like the normal end of an empty answer,
  // so the missing blank line must be noticed. Where a Content-Length of 2 was announced, the
  // failure is reported as a partial transfer instead.
  const std::vector<Case> cases = {
      {"HTTP/1.1 200 OK\r\n", "header block"},
      {"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nX-Last: 1", "header block"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n", "partial"},
  };
  for (const auto& c : cases) {
    TCaptureServer capture(c.answer);
    TMyQQ session(nullptr, nullptr);
    EXPECT_EQ(session.Get(capture.Url("/")), "");
    EXPECT_FALSE(session.LastResult().Ok) << c.answer;
    EXPECT_THAT(session.LastResult().Reason, HasSubstr(c.reason)) << c.answer;
    std::string body = "left over";
    EXPECT_FALSE(session.GetStream(capture.Url("/"), body)) << c.answer;
  }
  // An empty body after a whole header block is an empty success.
  TCaptureServer whole("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
  TMyQQ session(nullptr, nullptr);
  // The same empty string as in the failures above; only Ok tells that this answer was complete.
  EXPECT_EQ(session.Get(whole.Url("/")), "");
  EXPECT_TRUE(session.LastResult().Ok) << session.LastResult().Reason;
}

TEST(MyQQAnswers, AnAnswerBeyondTheLimitFails) {
  TLocalHttpServer server;
  TMyQQ session(nullptr, nullptr, WithLimit(std::size_t{64} * 1024));
  std::string body;
  // The limit itself is allowed: 65536 bytes pass and 65537 fail, and then nothing of the partial
  // answer is left in the string.
  EXPECT_TRUE(session.GetStream(server.Url("/big/65536"), body));
  EXPECT_EQ(body.size(), 65536u);
  EXPECT_FALSE(session.GetStream(server.Url("/big/65537"), body));
  EXPECT_EQ(body, "");
  EXPECT_THAT(session.LastResult().Reason, HasSubstr("larger than"));
  EXPECT_EQ(session.Get(server.Url("/big/200000")), "");
}

TEST(MyQQAnswers, SilenceLongerThanTheReadTimeOutFails) {
  TLocalHttpServer server;
  TMyQQ session(nullptr, nullptr, WithReadTimeOut(std::chrono::milliseconds(200)));
  // The server accepts the request and then stays quiet, so the failure comes from the wait for
  // data and not from connecting.
  EXPECT_EQ(session.Get(server.Url("/stall")), "");
  EXPECT_THAT(session.LastResult().Reason, HasSubstr("read time-out: nothing received for 200 ms"));
}

TEST(MyQQAnswers, ASlowAnswerWithShortPausesIsNoTimeOut) {
  TLocalHttpServer server;
  // Four pauses of 100 ms: each far below the time-out, together above it, since the time-out is
  // silence and not the length of the answer.
  TMyQQ session(nullptr, nullptr, WithReadTimeOut(std::chrono::milliseconds(350)));
  // Five pieces with four pauses take about 400 ms, more than the 350 ms allowed for silence, yet
  // the whole text arrives.
  EXPECT_EQ(session.Get(server.Url("/dribble/100")), "drip drip drip drip drip ");
}

TEST(MyQQAnswers, WhatASendMeasures) {
  TLocalHttpServer server;
  TMyQQ session(nullptr, nullptr);
  EXPECT_EQ(session.Get(server.Url("/count/3")), "arrived");
  const request::TSendResult& result = session.LastResult();
  EXPECT_EQ(result.Method, "GET");
  EXPECT_EQ(result.Status, 200);
  EXPECT_EQ(result.ReasonPhrase, "OK");
  // The figures describe the whole chain: three redirects were followed, but status and body size
  // belong to the last answer, "arrived", which is 7 bytes.
  EXPECT_EQ(result.Redirects, 3);
  EXPECT_EQ(result.BodyBytes, 7u);
  EXPECT_EQ(result.ReceivedBytes, 7);
  EXPECT_EQ(result.ContentEncoding, "");
  EXPECT_EQ(result.Proxy, "");
  EXPECT_GT(result.Times.Total, 0);
  // The session's own clock runs around the transfer, so it can never show less than the
  // transfer's total.
  EXPECT_GE(result.ElapsedMs, result.Times.Total);
  // Plain HTTP has no handshake to time.
  EXPECT_EQ(result.Times.Tls, 0);
  EXPECT_EQ(session.Post(server.Url("/echo"), "a=1").substr(0, 10), "POST /echo");
  EXPECT_EQ(session.LastResult().Method, "POST");
  // Each send starts its count again, so the three redirects of the GET are gone.
  EXPECT_EQ(session.LastResult().Redirects, 0);
}

TEST(MyQQAnswers, ConnectionFailuresAndUnknownSchemesFail) {
  TMyQQ session(nullptr, nullptr);
  int closedPort = 0;
  {
    // The server is created only to obtain a free port. Leaving the block closes it, so a
    // connection to that port is refused.
    TCaptureServer capture;
    closedPort = capture.Port();
  }
  // A refused connection, a scheme the session does not support, text that is no URL, and a port
  // above 65535. Each must give a reason, not just an empty answer.
  for (const std::string& url :
       {"http://127.0.0.1:" + std::to_string(closedPort) + "/", std::string("ftp://127.0.0.1/x"),
        std::string("not a url"), std::string("http://127.0.0.1:99999/")}) {
    EXPECT_EQ(session.Get(url), "") << url;
    EXPECT_FALSE(session.LastResult().Ok) << url;
    EXPECT_FALSE(session.LastResult().Reason.empty()) << url;
  }
}

TEST(MyQQRedirects, TheChainIsFollowedWithCookiesAndMethodsAsTheStatusSays) {
  TLocalHttpServer server;
  request::TCookieJar jar;
  TMyQQ session(&jar, nullptr);
  const std::string answer = session.Post(server.Url("/chain/start"), "k=v");
  EXPECT_THAT(answer, StartsWith("GET /echo\n"));
  const auto requests = server.Requests();
  // The loop below indexes this list, so a wrong count has to stop the test.
  ASSERT_EQ(requests.size(), 6u);
  // 301, 302, 307, 308 and 303 in turn.
  const std::vector<std::pair<std::string, std::string>> hops = {{"POST", "/chain/start"}, {"POST", "/chain/b"},
                                                                 {"POST", "/chain/c"},     {"POST", "/chain/d"},
                                                                 {"POST", "/chain/e"},     {"GET", "/echo"}};
  // A cookie set by one hop must already be in the next request, so each line holds one more than
  // the line before. The numbers in the names are the status codes that set them.
  const std::vector<std::string> cookies = {"",
                                            "hop301=1",
                                            "hop301=1; hop302=2",
                                            "hop301=1; hop302=2; hop307=3",
                                            "hop301=1; hop302=2; hop307=3; hop308=4",
                                            "hop301=1; hop302=2; hop307=3; hop308=4; hop303=5"};
  // POST and its body survive 301, 302, 307 and 308; only the 303 at the fifth hop turns the last
  // request into a GET without a body.
  for (std::size_t i = 0; i < hops.size(); ++i) {
    EXPECT_EQ(requests[i].Method, hops[i].first) << i;
    EXPECT_EQ(requests[i].Target, hops[i].second) << i;
    EXPECT_EQ(requests[i].Header("Cookie"), cookies[i]) << i;
    if (hops[i].first == "POST") {
      EXPECT_EQ(requests[i].Body, "k=v") << i;
    } else {
      EXPECT_EQ(requests[i].Body, "") << i;
      EXPECT_FALSE(requests[i].HasHeader("Content-Length")) << "after 303 the GET has no body";
    }
  }
  EXPECT_EQ(jar.Size(), 5u);
}

TEST(MyQQRedirects, ALocationLosesItsFragmentTheTypedUrlKeepsItsHashEscaped) {
  TCaptureServer next;
  struct Case {
    std::string location;
    std::string sent;  // request line of the second hop
  };
  const std::vector<Case> cases = {
      {next.Url("/next?x=1#frag"), "GET /next?x=1 HTTP/1.1"},
      {next.Url("/plain#"), "GET /plain HTTP/1.1"},
      {next.Url("#only"), "GET / HTTP/1.1"},
  };
  for (const auto& c : cases) {
    // The first server answers with one fixed 302 and is rebuilt for each location, while the
    // target server stays the same because its port is already part of the locations.
    TCaptureServer first("HTTP/1.1 302 Found\r\nLocation: " + c.location +
                         "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    TMyQQ session(nullptr, nullptr);
    // In the typed URL a "#" is data and goes out as %23; in a Location header it starts a
    // fragment, which is never sent.
    EXPECT_EQ(session.Get(first.Url("/start?a=#rd4#")), "ok") << c.location;
    EXPECT_EQ(support::SplitRequest(first.OnlyRequest()).RequestLine, "GET /start?a=%23rd4%23 HTTP/1.1");
    // The target server collects the requests of all cases, so the last one belongs to this case.
    // The check for an empty list comes first because back() on it is undefined.
    const auto hops = next.Requests();
    ASSERT_FALSE(hops.empty());
    EXPECT_EQ(support::SplitRequest(hops.back()).RequestLine, c.sent) << c.location;
  }
}

TEST(MyQQRedirects, FifteenInARowAreFollowedASixteenthFails) {
  TLocalHttpServer server;
  TMyQQ session(nullptr, nullptr);
  EXPECT_EQ(session.Get(server.Url("/count/15")), "arrived");
  EXPECT_EQ(session.Get(server.Url("/count/16")), "");
  EXPECT_THAT(session.LastResult().Reason, HasSubstr("redirects"));
  // Clears the requests of the two counted chains, so the number below belongs to the loop alone.
  server.ClearRequests();
  EXPECT_EQ(session.Get(server.Url("/loop")), "");
  // The first request and 15 followed redirects make 16. The sixteenth redirect is received but
  // not followed.
  EXPECT_EQ(server.Requests().size(), 16u);
}

TEST(MyQQTls, AServerOfAnUnknownCaIsRefusedAndAcceptedWithItsCa) {
  support::TTestCertificates certificates;
  TLocalHttpServer server(certificates.ServerCertificate(), certificates.ServerKey());
  TMyQQ refusing(nullptr, nullptr);
  EXPECT_EQ(refusing.Get(server.Url("/echo")), "");
  EXPECT_THAT(refusing.LastResult().Reason, HasSubstr("certificate"));
  // The certificate is refused during the handshake, so the server never sees a request, nor any
  // header or body in it.
  EXPECT_TRUE(server.Requests().empty());

  // The CA is the only difference from the refusing session, so it alone explains why the same
  // server is now accepted.
  TMyQQ trusting(nullptr, nullptr, WithCa(certificates.CaPem()));
  EXPECT_THAT(trusting.Get(server.Url("/echo")), StartsWith("GET /echo\n"));
  // A certificate of the same CA for another name is refused by the host-name check.
  TLocalHttpServer otherName(certificates.OtherNameCertificate(), certificates.OtherNameKey());
  EXPECT_EQ(trusting.Get(otherName.Url("/echo")), "");
  EXPECT_EQ(trusting.LastResult().Failure, request::TSendFailure::TlsCertificate) << trusting.LastResult().Reason;
  // Trusting the CA is not enough: the name is checked in the handshake too, before anything is
  // sent.
  EXPECT_TRUE(otherName.Requests().empty());
}

TEST(MyQQMultipart, TheDocumentedExampleIsWrittenByteForByte) {
  support::TempDir dir;
  // The bytes contain NULs and a line break, and the last one is a NUL, so code that stops at a
  // NUL or trims the end would be caught. The lengths 7 and 11 keep the embedded NULs in the
  // strings.
  const std::string fileBytes =
      std::string("Rar!\x1A\x07\x00", 7) + std::string("\r\n\x00\xFF binary", 11) + std::string(1, '\0');
  support::WriteFileBytes(dir / "123.rar", fileBytes);
  TCaptureServer capture;
  TMyQQ session(nullptr, nullptr, AtLocalTime({2018, 12, 17, 9, 5, 3, 7}));
  session.SetContentType("application/x-www-form-urlencoded");
  const std::string path = (dir / "123.rar").string();
  EXPECT_EQ(session.PostFile(capture.Url("/upload"), "id=9527&filename=#fname#&file=#files#", path), "ok");
  // Eight dashes, then month 12, day 17, year 18, hour 09, minute 05, second 03 and milliseconds
  // 007, each padded with zeros.
  const std::string boundary = "--------121718090503007";
  // Each delimiter line is two more dashes and the boundary, and the last one has two dashes after
  // it as well. The line break before a delimiter belongs to the framing, so the file's own bytes
  // end just before it.
  const std::string expected = "--" + boundary +
                               "\r\n"
                               "Content-Disposition: form-data; name=\"id\"\r\n"
                               "Content-Type: text/plain\r\n"
                               "\r\n"
                               "9527\r\n"
                               "--" +
                               boundary +
                               "\r\n"
                               "Content-Disposition: form-data; name=\"filename\"\r\n"
                               "Content-Type: text/plain\r\n"
                               "\r\n"
                               "123.rar\r\n"
                               "--" +
                               boundary +
                               "\r\n"
                               "Content-Disposition: form-data; name=\"file\"; filename=\"123.rar\"\r\n"
                               "Content-Type: text/plain\r\n"
                               "Content-Transfer-Encoding: binary\r\n"
                               "\r\n" +
                               fileBytes + "\r\n--" + boundary + "--\r\n";
  const auto parts = support::SplitRequest(capture.OnlyRequest());
  EXPECT_EQ(parts.Body, expected);
  EXPECT_TRUE(HasLine(parts.HeaderLines, "Content-Type: multipart/form-data; boundary=" + boundary));
  EXPECT_TRUE(HasLine(parts.HeaderLines, "Content-Length: " + std::to_string(expected.size())));
  // The multipart type has replaced the type set above in the session itself, not only in this
  // request.
  EXPECT_EQ(session.ContentType(), "multipart/form-data; boundary=" + boundary);
}

TEST(MyQQMultipart, TextFieldsAndNamesGoOutAsRawUtf8) {
  support::TempDir dir;
  const std::string ansiName = kGbkChinese + ".txt";
  support::WriteFileBytes(dir / text::AnsiToUtf8(ansiName), "data");
  // The file is found on disk under its UTF-8 name, while the session gets the same path as ANSI
  // text and converts it back.
  const std::string path = (dir / text::AnsiToUtf8(ansiName)).string();
  struct Case {
    std::string params;
    std::string body;  // with B for the boundary line
  };
  const std::string head = "Content-Type: text/plain\r\n\r\n";
  // A piece without "=" is dropped, and "=empty" makes a part with an empty name. Where a value
  // contains #files#, the file takes the place of the whole value, so the "a" and "b" around it
  // are lost.
  const std::vector<Case> cases = {
      {"", "B--\r\n"},
      {"novalue&&=empty", "B\r\nContent-Disposition: form-data; name=\"\"\r\n" + head + "empty\r\nB--\r\n"},
      {"t=" + kGbkChinese + " a=b ",
       "B\r\nContent-Disposition: form-data; name=\"t\"\r\n" + head + "中文 a=b \r\nB--\r\n"},
      {kGbkChinese + "=x", "B\r\nContent-Disposition: form-data; name=\"中文\"\r\n" + head + "x\r\nB--\r\n"},
      {"f=#fname#", "B\r\nContent-Disposition: form-data; name=\"f\"\r\n" + head + "中文.txt\r\nB--\r\n"},
      {"up=a#files#b",
       "B\r\nContent-Disposition: form-data; name=\"up\"; filename=\"中文.txt\"\r\n"
       "Content-Type: text/plain\r\nContent-Transfer-Encoding: binary\r\n\r\ndata\r\nB--\r\n"},
      {"long=" + std::string(80, 'x'),
       "B\r\nContent-Disposition: form-data; name=\"long\"\r\n" + head + std::string(80, 'x') + "\r\nB--\r\n"},
      {"m=one\r\ntwo=2", "B\r\nContent-Disposition: form-data; name=\"m\"\r\n" + head + "one\r\ntwo=2\r\nB--\r\n"},
      // A name can end neither its quotes nor its header line.
      {"a\"b\r\nX: 1=v", "B\r\nContent-Disposition: form-data; name=\"a%22b%0D%0AX: 1\"\r\n" + head + "v\r\nB--\r\n"},
  };
  for (const auto& c : cases) {
    TCaptureServer capture;
    TMyQQ session(nullptr, nullptr, AtLocalTime({2009, 1, 2, 3, 4, 5, 600}));
    std::string answer;
    EXPECT_TRUE(session.PostFileStream(capture.Url("/"), c.params, text::Utf8ToAnsi(path), answer)) << c.params;
    std::string expected = c.body;
    // Puts the delimiter in for each B at the start of the text or after a line break, and leaves
    // any other B alone. "B--" thus becomes ten dashes, 010209030405600 and the closing "--"; two
    // of the ten dashes belong to the delimiter and eight to the boundary.
    for (std::size_t at = 0; (at = expected.find('B', at)) != std::string::npos;) {
      if (at == 0 || expected.compare(at - 2, 2, "\r\n") == 0) {
        expected.replace(at, 1, "----------010209030405600");
      }
      ++at;
    }
    EXPECT_EQ(support::SplitRequest(capture.OnlyRequest()).Body, expected) << c.params;
  }
}

TEST(MyQQMultipart, AMissingUploadFileFailsAndTheMultipartTypeStaysForLaterPosts) {
  TCaptureServer capture;
  TMyQQ session(nullptr, nullptr);
  session.SetContentType("application/x-www-form-urlencoded");
  EXPECT_EQ(session.PostFile(capture.Url("/up"), "file=#files#", "/nonexistent/123.rar"), "");
  EXPECT_THAT(session.LastResult().Reason, HasSubstr("upload file"));
  EXPECT_TRUE(capture.Requests().empty());
  // The failure came before the multipart type was set, so the form's own type is still in place.
  EXPECT_EQ(session.ContentType(), "application/x-www-form-urlencoded");
  // Without #files# in the parameters no file is needed, so an empty path is fine and the body is
  // still multipart.
  EXPECT_EQ(session.PostFile(capture.Url("/up"), "a=1", ""), "ok");
  EXPECT_EQ(session.Post(capture.Url("/form"), "b=2"), "ok");
  const auto requests = capture.Requests();
  ASSERT_EQ(requests.size(), 2u);
  const auto multipart = support::SplitRequest(requests[0]);
  const auto later = support::SplitRequest(requests[1]);
  std::string type;
  for (const auto& line : multipart.HeaderLines) {
    if (line.starts_with("Content-Type: ")) type = line;
  }
  EXPECT_THAT(type, StartsWith("Content-Type: multipart/form-data; boundary=--------"));
  // The later plain POST carries the very same type line, boundary included, although its body is
  // only "b=2". Callers that go on with an ordinary form have to set the type again.
  EXPECT_TRUE(HasLine(later.HeaderLines, type));
  EXPECT_EQ(later.Body, "b=2");
}

namespace {

// The spaces around the address are there on purpose: it is used without them, as the proxy name
// reported after a failure shows. The default credentials match those that the tinyproxy tests
// start it with.
request::ProxySettings Proxy(int port, std::string user = "quill", std::string password = "s3cret") {
  request::ProxySettings settings;
  settings.UseProxy = true;
  settings.Server = " 127.0.0.1 ";
  settings.Port = std::to_string(port);
  settings.UserName = std::move(user);
  settings.Password = std::move(password);
  return settings;
}

}  // namespace

TEST(MyQQProxy, HttpGoesToTheProxyWithTheAbsoluteUrlAndBasicCredentials) {
  TCaptureServer proxy;
  request::TProxySettingsStore store;
  store.Publish(Proxy(proxy.Port()));
  TMyQQ session(nullptr, &store);
  const std::string target = "/p " + kGbkChinese + "?q=1";
  // The name origin.test need not resolve, because the proxy gets the absolute URL and would have
  // to look it up itself.
  EXPECT_EQ(session.Get("http://origin.test:8080" + target), "ok");
  const auto parts = support::SplitRequest(proxy.OnlyRequest());
  // The path is escaped by the same rules as without a proxy: the space becomes %20 and the GBK
  // bytes their own escapes.
  EXPECT_EQ(parts.RequestLine, "GET http://origin.test:8080/p%20%D6%D0%CE%C4?q=1 HTTP/1.1");
  EXPECT_TRUE(HasLine(parts.HeaderLines, "Host: origin.test:8080"));
  EXPECT_TRUE(HasLine(parts.HeaderLines, "Proxy-Authorization: Basic cXVpbGw6czNjcmV0"));  // quill:s3cret
}

TEST(MyQQProxy, APortThatIsNoNumberKeepsThePreviousPort) {
  TCaptureServer proxy;
  request::TProxySettingsStore store;
  request::ProxySettings settings = Proxy(proxy.Port());
  settings.Port = "abc";
  store.Publish(settings);
  {
    // A new session has port 0 then: the request fails without a word and reaches nobody.
    TMyQQ session(nullptr, &store);
    EXPECT_EQ(session.Get("http://origin.test/"), "");
    EXPECT_FALSE(session.LastResult().Ok);
    EXPECT_TRUE(proxy.Requests().empty());
  }
  // This session is created while the unusable port is in the store, and a valid one is published
  // only afterwards. The first request works because the settings are read at each send, not at
  // construction.
  TMyQQ session(nullptr, &store);
  store.Publish(Proxy(proxy.Port()));
  EXPECT_EQ(session.Get("http://origin.test/one"), "ok");
  // The text "abc" now leaves the port of the previous send in force, so the second request
  // reaches the same proxy.
  store.Publish(settings);
  EXPECT_EQ(session.Get("http://origin.test/two"), "ok");
  settings.UseProxy = false;
  store.Publish(settings);
  EXPECT_EQ(session.Get("http://origin.test/three"), "");  // no proxy: origin.test is not resolvable here
  // Only the requests named one and two arrived. The third went past the proxy once it was
  // switched off.
  ASSERT_EQ(proxy.Requests().size(), 2u);
  EXPECT_EQ(support::SplitRequest(proxy.Requests()[1]).RequestLine, "GET http://origin.test/two HTTP/1.1");
}

TEST(MyQQProxy, ThroughARealTinyproxyWithBasicAuthentication) {
  support::TTinyproxy tinyproxy("quill", "s3cret");
  TLocalHttpServer plain;
  support::TTestCertificates certificates;
  TLocalHttpServer tls(certificates.ServerCertificate(), certificates.ServerKey());
  request::TProxySettingsStore store;
  store.Publish(Proxy(tinyproxy.Port()));
  // The CA is needed for the TLS server behind the proxy: the tunnel only passes bytes on, so the
  // session checks that server's certificate itself.
  TMyQQ session(nullptr, &store, WithCa(certificates.CaPem()));

  EXPECT_THAT(session.Get(plain.Url("/echo?via=proxy")), StartsWith("GET /echo?via=proxy\n"))
      << session.LastResult().Reason << "\n"
      << tinyproxy.Log();
  // An https URL is reached through a CONNECT tunnel, so the proxy's log shows the tunnel while
  // the request itself is readable only at the server.
  EXPECT_THAT(session.Post(tls.Url("/echo"), "secret=body"), StartsWith("POST /echo\n"))
      << session.LastResult().Reason << "\n"
      << tinyproxy.Log();
  ASSERT_EQ(tls.Requests().size(), 1u);
  EXPECT_EQ(tls.Requests()[0].Body, "secret=body");
  EXPECT_THAT(tinyproxy.Log(), HasSubstr("CONNECT"));

  store.Publish(Proxy(tinyproxy.Port(), "quill", "wrong"));
  EXPECT_EQ(session.Get(plain.Url("/echo?wrong=1")), "");
  EXPECT_THAT(session.LastResult().Status, ::testing::AnyOf(401, 407));  // tinyproxy says 401
  EXPECT_EQ(session.Get(tls.Url("/echo")), "");
  // Still the one request of each server from before: with the wrong password the proxy let
  // neither the plain request nor the tunnel through.
  EXPECT_EQ(plain.Requests().size(), 1u);
  EXPECT_EQ(tls.Requests().size(), 1u);
}

// Each way a send can fail, against a real peer, gives its own kind and what it concerns.
TEST(MyQQFailures, EachFailureIsNamedWithWhatItConcerns) {
  TLocalHttpServer server;
  support::TTestCertificates certificates;
  TLocalHttpServer selfSigned(certificates.SelfSignedCertificate(), certificates.SelfSignedKey());
  TLocalHttpServer unknownCa(certificates.ServerCertificate(), certificates.ServerKey());
  support::TFullListener full;
  int closedPort = 0;
  {
    TCaptureServer capture;
    closedPort = capture.Port();
  }
  const std::string closed = "127.0.0.1:" + std::to_string(closedPort);
  // A limit of 1000 bytes makes the answer of 1001 bytes the smallest one that is too large.
  request::TMyQQOptions quick;
  quick.MaxAnswerBytes = 1000;
  struct Case {
    std::string url;
    request::TSendFailure failure;
    std::string detail;
    long detailCode;
  };
  using F = request::TSendFailure;
  // What the detail and its code mean depends on the failure: the address for a refused
  // connection, the milliseconds waited for silence, the verifier's text and number for a
  // certificate, the limit for redirects and size, and the URL itself for a scheme that is not
  // supported.
  const std::vector<Case> cases = {
      {"http://" + closed + "/", F::ConnectionRefused, closed, 0},
      {server.Url("/silent"), F::ReadTimeout, "", 200},
      {selfSigned.Url("/echo"), F::TlsCertificate, "self-signed certificate", 18},
      {unknownCa.Url("/echo"), F::TlsCertificate, "unable to get local issuer certificate", 20},
      {server.Url("/loop"), F::TooManyRedirects, "", 15},
      {server.Url("/big/1001"), F::AnswerTooLarge, "", 1000},
      {"ftp://127.0.0.1/x", F::UnsupportedUrl, "ftp://127.0.0.1/x", 0},
  };
  for (const Case& c : cases) {
    // Only the silent server gets a short read time-out, so that a loaded machine fails no other case.
    request::TMyQQOptions options = quick;
    if (c.failure == F::ReadTimeout) options.ReadTimeout = std::chrono::milliseconds(200);
    // A new session for each case, so no state of an earlier failure can leak into the result.
    TMyQQ session(nullptr, nullptr, options);
    EXPECT_EQ(session.Get(c.url), "") << c.url;
    const request::TSendResult& result = session.LastResult();
    EXPECT_EQ(result.Failure, c.failure) << c.url << ": " << result.Reason;
    EXPECT_EQ(result.Detail, c.detail) << c.url;
    EXPECT_EQ(result.DetailCode, c.detailCode) << c.url;
    EXPECT_EQ(result.Method, "GET") << c.url;
  }
  // A listener that never answers the handshake. The connect time-out covers a TLS handshake as
  // well, so only this case has a short one.
  request::TMyQQOptions impatient;
  impatient.ConnectTimeout = std::chrono::milliseconds(300);
  TMyQQ waiting(nullptr, nullptr, impatient);
  EXPECT_EQ(waiting.Get("http://127.0.0.1:" + std::to_string(full.Port()) + "/"), "");
  EXPECT_EQ(waiting.LastResult().Failure, F::ConnectTimeout) << waiting.LastResult().Reason;
  EXPECT_EQ(waiting.LastResult().Detail, "127.0.0.1:" + std::to_string(full.Port()));
  // The code is the time-out that was set, in milliseconds, not a measured time.
  EXPECT_EQ(waiting.LastResult().DetailCode, 300);

  // A trusted certificate for another name: curl's own host check refuses it.
  request::TMyQQOptions trusting = quick;
  trusting.ExtraTrustedCaPem = certificates.CaPem();
  TMyQQ session(nullptr, nullptr, trusting);
  TLocalHttpServer otherName(certificates.OtherNameCertificate(), certificates.OtherNameKey());
  EXPECT_EQ(session.Get(otherName.Url("/echo")), "");
  EXPECT_EQ(session.LastResult().Failure, F::TlsCertificate) << session.LastResult().Reason;
  // The chain itself verified, so there is no verifier number here as in the table above; the
  // detail holds the host that the certificate does not name.
  EXPECT_EQ(session.LastResult().DetailCode, 0);
  EXPECT_EQ(session.LastResult().Detail, "127.0.0.1");
  // The handshake failed, so there is no HTTP status at all.
  EXPECT_EQ(session.LastResult().Status, 0);
  // The redirect loop ends on the sixteenth 302.
  EXPECT_EQ(session.Get(server.Url("/loop")), "");
  // The status of the last answer is kept although the send failed, so a caller can see what the
  // chain stopped at.
  EXPECT_EQ(session.LastResult().Status, 302);
  EXPECT_EQ(session.LastResult().Redirects, 15);
  EXPECT_EQ(session.PostFile(server.Url("/echo"), "f=#files#", "/nonexistent/up.rar"), "");
  EXPECT_EQ(session.LastResult().Failure, F::UploadFile);
  EXPECT_EQ(session.LastResult().Detail, "/nonexistent/up.rar");
  // The method is recorded even though the upload failed before a request could be made.
  EXPECT_EQ(session.LastResult().Method, "POST");
}

TEST(MyQQFailures, ProxiesThatCannotBeReachedOrRefuseAreTold) {
  support::TTinyproxy tinyproxy("quill", "s3cret");
  TLocalHttpServer plain;
  support::TTestCertificates certificates;
  TLocalHttpServer tls(certificates.ServerCertificate(), certificates.ServerKey());
  int closedPort = 0;
  {
    TCaptureServer capture;
    closedPort = capture.Port();
  }
  request::TProxySettingsStore store;
  // One session serves the whole test, and each change of proxy reaches it through the store.
  TMyQQ session(nullptr, &store, WithCa(certificates.CaPem()));
  const std::string proxy = "127.0.0.1:" + std::to_string(tinyproxy.Port());

  // A wrong password: the proxy answers the plain request itself, and refuses the tunnel.
  store.Publish(Proxy(tinyproxy.Port(), "quill", "wrong"));
  EXPECT_EQ(session.Get(plain.Url("/echo")), "");
  // For plain HTTP the proxy's 401 arrives like any answer of the origin, so it counts as an
  // ordinary error status. Only the Proxy field shows that the request went through one.
  EXPECT_EQ(session.LastResult().Failure, request::TSendFailure::HttpStatus);
  EXPECT_EQ(session.LastResult().Status, 401);
  EXPECT_EQ(session.LastResult().Proxy, proxy);
  EXPECT_THAT(session.LastBody(), HasSubstr("Unauthorized"));
  EXPECT_EQ(session.Get(tls.Url("/echo")), "");
  // For https the same wrong password stops the CONNECT, before the origin is involved, so the
  // failure can be blamed on the proxy and its status moves to the detail code.
  EXPECT_EQ(session.LastResult().Failure, request::TSendFailure::ProxyRefused) << session.LastResult().Reason;
  EXPECT_EQ(session.LastResult().DetailCode, 401);
  EXPECT_EQ(session.LastResult().Proxy, proxy);

  // A proxy that wants credentials with the 407 of the standard is refusal for a plain request too.
  TCaptureServer strict(
      "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"x\"\r\n"
      "Content-Length: 6\r\nConnection: close\r\n\r\ndenied");
  store.Publish(Proxy(strict.Port()));
  EXPECT_EQ(session.Get(plain.Url("/echo")), "");
  EXPECT_EQ(session.LastResult().Failure, request::TSendFailure::ProxyRefused);
  // Unlike 401, a 407 can only come from a proxy, so even a plain request reports a refusal. The
  // body of that answer is kept all the same.
  EXPECT_EQ(session.LastResult().DetailCode, 407);
  EXPECT_EQ(session.LastBody(), "denied");

  // No proxy on that port: both routes say the proxy cannot be reached.
  store.Publish(Proxy(closedPort));
  for (const std::string& url : {plain.Url("/echo"), tls.Url("/echo")}) {
    EXPECT_EQ(session.Get(url), "") << url;
    EXPECT_EQ(session.LastResult().Failure, request::TSendFailure::ProxyUnreachable) << url;
    EXPECT_EQ(session.LastResult().Detail, "127.0.0.1:" + std::to_string(closedPort)) << url;
    // The kind says that the proxy was the problem; the code holds the underlying failure as a
    // number, here the value of ConnectionRefused.
    EXPECT_EQ(session.LastResult().DetailCode, static_cast<long>(request::TSendFailure::ConnectionRefused)) << url;
  }
  // Port 0 has a failure kind of its own instead of being tried as an address.
  request::ProxySettings noPort = Proxy(0);
  store.Publish(noPort);
  EXPECT_EQ(session.Get(plain.Url("/echo")), "");
  EXPECT_EQ(session.LastResult().Failure, request::TSendFailure::ProxyPort);
  // No attempt in this test reached an origin, and in particular none fell back to a direct
  // connection when the proxy failed.
  EXPECT_TRUE(plain.Requests().empty());
  EXPECT_TRUE(tls.Requests().empty());
}

TEST(MyQQMethods, EachMethodGoesOutWithItsBodyRule) {
  struct Case {
    std::string method;
    std::string body;
    bool bodySent;  // a Content-Length and the body follow the head
  };
  // An empty body still counts as a body for POST and PUT, which then state a length of 0. DELETE
  // sends one only when there is something in it.
  const std::vector<Case> cases = {
      {"GET", "", false},       {"HEAD", "", false},        {"OPTIONS", "", false}, {"POST", "a=1", true},
      {"POST", "", true},       {"PUT", "{\"a\":1}", true}, {"PUT", "", true},      {"PATCH", "x=" + kGbkChinese, true},
      {"DELETE", "id=7", true}, {"DELETE", "", false},
  };
  for (const auto& c : cases) {
    TCaptureServer capture;
    TMyQQ session(nullptr, nullptr);
    session.SetContentType("text/plain");
    std::string answer;
    EXPECT_TRUE(session.RequestStream(c.method, capture.Url("/m"), c.body, answer)) << c.method;
    // A HEAD answer has no body, whatever the server sends after the head.
    EXPECT_EQ(answer, c.method == "HEAD" ? "" : "ok") << c.method;
    const auto parts = support::SplitRequest(capture.OnlyRequest());
    EXPECT_EQ(parts.RequestLine, c.method + " /m HTTP/1.1");
    // Compared with the flag rather than simply expected: for GET, HEAD, OPTIONS and an empty
    // DELETE the line "Content-Length: 0" must be absent.
    EXPECT_EQ(HasLine(parts.HeaderLines, "Content-Length: " + std::to_string(c.body.size())), c.bodySent) << c.method;
    EXPECT_EQ(parts.Body, c.bodySent ? c.body : "") << c.method;
    // The type goes out even with the methods that carry no body.
    EXPECT_TRUE(HasLine(parts.HeaderLines, "Content-Type: text/plain")) << c.method;
    for (const auto& line : parts.HeaderLines) EXPECT_THAT(line, Not(StartsWith("Expect"))) << c.method;
  }
}

TEST(MyQQMethods, RedirectsKeepTheSessionsRuleForEveryMethod) {
  TLocalHttpServer server;
  for (const std::string method : {"PUT", "PATCH", "DELETE", "OPTIONS"}) {
    server.ClearRequests();
    TMyQQ session(nullptr, nullptr);
    // OPTIONS goes without a body, so its hops are expected to arrive empty, while the others must
    // repeat "k=v" each time.
    const std::string body = method == "OPTIONS" ? "" : "k=v";
    EXPECT_THAT(session.Request(method, server.Url("/chain/start"), body), StartsWith("GET /echo\n")) << method;
    const auto requests = server.Requests();
    // 301, 302, 307 and 308 resend method and body; the 303 turns into a GET without one.
    ASSERT_EQ(requests.size(), 6u) << method;
    // The first request and the four resent ones; the sixth, after the 303, is checked below.
    for (std::size_t i = 0; i < 5; ++i) {
      EXPECT_EQ(requests[i].Method, method) << i;
      EXPECT_EQ(requests[i].Body, body) << method << " hop " << i << " sends its body again";
    }
    EXPECT_EQ(requests[5].Method, "GET") << "after the 303";
    EXPECT_EQ(requests[5].Body, "");
  }
}

TEST(MyQQExtraHeaders, TheyFollowTheProfileAndTakeTheirFixedNamesPlace) {
  TCaptureServer capture;
  request::TCookieJar jar;
  // Stored for the capture server's own address, so the jar has a cookie to send along with the
  // typed one.
  jar.AddLines("jar=1", capture.Url("/"));
  TMyQQ session(&jar, nullptr);
  session.SetContentType("application/x-www-form-urlencoded");
  session.SetReferer("http://r.test/");
  // Names match without regard to case, so "accept" displaces the fixed Accept line and goes out
  // in the spelling given here. The typed cookie does not displace the jar's; both end up in one
  // line, the jar's first.
  session.SetExtraHeaders({{"Authorization", "Bearer abc"},
                           {"accept", "application/json"},
                           {"User-Agent", "Tool/2"},
                           {"X-Empty", ""},
                           {"Cookie", "typed=2"},
                           {"Content-Type", "application/json; charset=utf-8"}});
  EXPECT_EQ(session.Post(capture.Url("/api"), "{}"), "ok");
  const auto parts = support::SplitRequest(capture.OnlyRequest());
  // A fixed header that was replaced leaves its old place empty, and the typed one appears in the
  // order of the list above, after the fixed ones. "X-Empty:" shows that an empty value still
  // sends the header.
  const std::vector<std::string> expected = {"Host: 127.0.0.1:" + std::to_string(capture.Port()),
                                             "Accept-Language: zh-CN,zh;q=0.8",
                                             "Accept-Encoding: gzip, deflate, br, identity",
                                             "Connection: Keep-Alive",
                                             "Referer: http://r.test/",
                                             "Cookie: jar=1; typed=2",
                                             "Authorization: Bearer abc",
                                             "accept: application/json",
                                             "User-Agent: Tool/2",
                                             "X-Empty:",
                                             "Content-Type: application/json; charset=utf-8",
                                             "Content-Length: 2"};
  EXPECT_EQ(parts.HeaderLines, expected);
}

TEST(MyQQExtraHeaders, AMultipartBodyKeepsItsBoundaryTypeAfterItsLength) {
  TCaptureServer capture;
  TMyQQ session(nullptr, nullptr, AtLocalTime({2018, 12, 17, 9, 5, 3, 7}));
  session.SetContentType("application/x-www-form-urlencoded");
  // This type must lose against the multipart one: without the boundary no server could take the
  // body apart. The other typed header stays.
  session.SetExtraHeaders({{"Content-Type", "application/json"}, {"X-A", "1"}});
  EXPECT_EQ(session.PostFile(capture.Url("/up"), "a=1", ""), "ok");
  const auto parts = support::SplitRequest(capture.OnlyRequest());
  // Guards the indexes below, since n - 3 on a shorter list would wrap around to a huge number.
  ASSERT_GE(parts.HeaderLines.size(), 3u);
  const std::size_t n = parts.HeaderLines.size();
  EXPECT_EQ(parts.HeaderLines[n - 3], "X-A: 1");
  EXPECT_EQ(parts.HeaderLines[n - 2], "Content-Length: " + std::to_string(parts.Body.size()));
  EXPECT_EQ(parts.HeaderLines[n - 1], "Content-Type: multipart/form-data; boundary=--------121718090503007");
  EXPECT_FALSE(HasLine(parts.HeaderLines, "Content-Type: application/json"));
}

TEST(MyQQExtraHeaders, AValueWithALineBreakIsRefusedBeforeAnythingIsSent) {
  TMyQQ session(nullptr, nullptr);
  for (const std::string value : {"a\r\nX-Injected: 1", "a\nb", "a\rb"}) {
    // Here the setter itself throws, while a bad User-Agent, Referer or Content-Type is accepted
    // and fails only at the send. Callers need to handle both.
    EXPECT_THROW(session.SetExtraHeaders({{"X-A", value}}), request::EHeaderValueError) << value;
  }
  // A refused list leaves nothing behind, so a later send cannot carry part of it.
  EXPECT_TRUE(session.ExtraHeaders().empty());
}
