// Each failure is named by what really went wrong, as real peers provoke it: the status line a user
// reads says the handshake stalled, the framing is broken or the head is too large, keeps the status
// that came, names the method that went out last, and claims no proxy or first byte it never had.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/request/MyQQ.h"
#include "core/request/ProxySettings.h"
#include "core/request/SendReport.h"
#include "core/text/AnsiText.h"
#include "support/CaptureServer.h"
#include "support/Tinyproxy.h"

using namespace quillmox;
namespace support = quillmox::testing;
using request::TMyQQ;
using request::TSendFailure;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

std::string StatusTextOf(const request::TSendResult& result) { return text::AnsiToUtf8(request::StatusText(result)); }

std::string Head(const std::string& status, const std::string& fields) {
  return "HTTP/1.1 " + status + "\r\n" + fields + "Connection: close\r\n\r\n";
}

}  // namespace

TEST(FailureCauses, EachAnswerIsNamedByWhatWentWrong) {
  struct Case {
    std::string what;
    std::string answer;
    TSendFailure failure;
    std::string shown;  // how the status line starts
  };
  const std::vector<Case> cases = {
      {"chunk size", Head("200 OK", "Transfer-Encoding: chunked\r\n") + "ZZ\r\nabc\r\n0\r\n\r\n",
       TSendFailure::BadFraming, "GET 200 OK，失败：返回内容的格式有误：分块传输（chunked）的长度行不是十六进制数"},
      {"two lengths", Head("200 OK", "Content-Length: 2\r\nContent-Length: 5\r\n") + "okabc", TSendFailure::BadFraming,
       "GET 200 OK，失败：返回内容的格式有误：Content-Length 有不同的值（2、5），无法确定返回内容在哪里结束"},
      {"large head",
       Head("200 OK", "Content-Length: 2\r\nSet-Cookie: big=" + std::string(1 << 20, 'x') + "\r\n") + "ok",
       TSendFailure::HeadersTooLarge, "GET 失败：返回的头部过大：有一行超过 100 KB（libcurl 的上限）"},
      {"404 cut", Head("404 Not Found", "Content-Length: 100\r\n") + "short", TSendFailure::ConnectionLost,
       "GET 404 Not Found，失败：返回内容不完整：连接提前关闭"},
  };
  for (const Case& c : cases) {
    support::TCaptureServer server(c.answer);
    TMyQQ session(nullptr, nullptr);
    session.Get(server.Url("/"));
    EXPECT_EQ(session.LastResult().Failure, c.failure) << c.what;
    EXPECT_THAT(StatusTextOf(session.LastResult()), StartsWith(c.shown)) << c.what;
  }
  // The same value twice, or as a list of equal values, is one length.
  for (const char* fields : {"Content-Length: 2\r\nContent-Length: 2\r\n", "Content-Length: 2, 2\r\n"}) {
    support::TCaptureServer server(Head("200 OK", std::string(fields)) + "ok");
    TMyQQ session(nullptr, nullptr);
    EXPECT_EQ(session.Get(server.Url("/")), "ok") << fields;
  }
}

TEST(FailureCauses, AHandshakeThatStallsAfterTheConnectIsNamedSo) {
  support::TCaptureServer silent("");  // takes the connection and never answers the TLS hello
  request::TMyQQOptions options;
  options.ConnectTimeout = std::chrono::milliseconds(300);
  TMyQQ session(nullptr, nullptr, options);
  std::string url = silent.Url("/");
  url.replace(0, 4, "https");
  session.Get(url);
  EXPECT_EQ(session.LastResult().Failure, TSendFailure::TlsTimeout);
  EXPECT_THAT(StatusTextOf(session.LastResult()),
              StartsWith("GET 失败：TLS 握手超时 (127.0.0.1:" + std::to_string(silent.Port()) + "，已连上，300 ms"));
  // No byte came: the phase times name no first byte.
  EXPECT_THAT(text::AnsiToUtf8(request::PhaseTimesText(session.LastResult().Times)), Not(HasSubstr("首字节")));
}

TEST(FailureCauses, APostAnsweredBy303NamesTheGetThatFollowed) {
  support::TCaptureServer next;
  support::TCaptureServer first(Head("303 See Other", "Location: " + next.Url("/done") + "\r\nContent-Length: 0\r\n"));
  TMyQQ session(nullptr, nullptr);
  EXPECT_EQ(session.Post(first.Url("/form"), "a=1"), "ok");
  EXPECT_EQ(session.LastResult().Method, "GET");
  EXPECT_THAT(StatusTextOf(session.LastResult()), StartsWith("GET 200 OK · 跳转 1 次"));
}

TEST(FailureCauses, AProxyThatWantsCredentialsNoneWereGivenFor) {
  support::TTinyproxy proxy("quill", "s3cret");
  for (const bool https : {false, true}) {
    request::TProxySettingsStore store;
    store.Publish(request::ProxySettings{true, "127.0.0.1", std::to_string(proxy.Port()), "", ""});
    TMyQQ session(nullptr, &store);
    session.Get(std::string(https ? "https" : "http") + "://127.0.0.1:9/");
    EXPECT_EQ(session.LastResult().Failure, TSendFailure::ProxyAuthRequired) << https;
    EXPECT_THAT(StatusTextOf(session.LastResult()), HasSubstr("代理服务器要求用户名和密码，但未填写 (40"));
  }
}

TEST(FailureCauses, ASendThatNeverWentOutNamesNoProxy) {
  support::TCaptureServer proxyPort;
  request::TProxySettingsStore store;
  store.Publish(request::ProxySettings{true, "127.0.0.1", std::to_string(proxyPort.Port()), "", ""});
  TMyQQ session(nullptr, &store);
  session.PostFile("http://h.test/up", "f=#files#", "/nonexistent/upload.bin");
  EXPECT_EQ(session.LastResult().Failure, TSendFailure::UploadFile);
  EXPECT_THAT(StatusTextOf(session.LastResult()), Not(HasSubstr("经代理")));
  EXPECT_TRUE(proxyPort.Requests().empty());
}
