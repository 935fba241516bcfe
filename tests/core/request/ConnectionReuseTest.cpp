// Connections kept open for a session's later requests, by choice; without it every request has a
// connection of its own. The test server's /peer route names the port each request came from, so
// a connection is told by its port as the server saw it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/request/CookieJar.h"
#include "core/request/DveThread.h"
#include "core/request/MyQQ.h"
#include "core/request/ProxySettings.h"
#include "core/request/SendReport.h"
#include "core/text/AnsiText.h"
#include "support/CaptureServer.h"
#include "support/LocalHttpServer.h"
#include "support/PortProgram.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/Tinyproxy.h"

using namespace quillmox;
namespace support = quillmox::testing;
using request::TConnectionUse;
using request::TMyQQ;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

request::TMyQQOptions Options(bool reuse, const support::TTestCertificates& certificates) {
  request::TMyQQOptions options;
  options.ReuseConnections = reuse;
  options.ExtraTrustedCaPem = certificates.CaPem();
  return options;
}

// The ports three requests of one session came from, and how the session says it connected.
struct TThreeSends {
  std::set<std::string> Ports;
  std::vector<TConnectionUse> Uses;
  std::vector<std::string> StatusLines;  // UTF-8
};

TThreeSends ThreeSends(TMyQQ& session, const std::string& url) {
  TThreeSends sends;
  for (int i = 0; i < 3; ++i) {
    sends.Ports.insert(session.Get(url));
    EXPECT_TRUE(session.LastResult().Ok) << url << ": " << session.LastResult().Reason;
    sends.Uses.push_back(session.LastResult().Connection);
    sends.StatusLines.push_back(text::AnsiToUtf8(request::StatusText(session.LastResult())));
  }
  return sends;
}

// A GET form whose log keeps every entry.
class TLoggingForm : public request::IRequestForm, public request::IRequestLog {
 public:
  request::TResultMode ResultMode() override { return request::TResultMode::Raw; }
  std::string Method() override { return "GET"; }
  std::string UploadPath() override { return {}; }
  bool ShowResponse() override { return false; }
  void RunEnded() noexcept override {}
  void Append(std::string_view entry) override { Entries.emplace_back(entry); }
  std::vector<std::string> Entries;
};

}  // namespace

TEST(ConnectionReuse, OneConnectionPerServerOnlyWhenChosen) {
  const support::TTestCertificates certificates;
  const support::TLocalHttpServer plain;
  const support::TLocalHttpServer tls(certificates.ServerCertificate(), certificates.ServerKey());
  for (const support::TLocalHttpServer* server : {&plain, &tls}) {
    const std::string url = server->Url("/peer");
    TMyQQ fresh(nullptr, nullptr, Options(false, certificates));
    const TThreeSends apart = ThreeSends(fresh, url);
    EXPECT_EQ(apart.Ports.size(), 3u) << url;
    EXPECT_THAT(apart.Uses, ::testing::Each(TConnectionUse::Unreported)) << url;
    EXPECT_THAT(apart.StatusLines, ::testing::Each(Not(HasSubstr("连接")))) << url;

    TMyQQ reusing(nullptr, nullptr, Options(true, certificates));
    const TThreeSends kept = ThreeSends(reusing, url);
    EXPECT_EQ(kept.Ports.size(), 1u) << url;
    EXPECT_EQ(kept.Uses, (std::vector{TConnectionUse::New, TConnectionUse::Reused, TConnectionUse::Reused})) << url;
    EXPECT_THAT(kept.StatusLines[0], HasSubstr(" · 新建连接 · ")) << url;
    EXPECT_THAT(kept.StatusLines[2], HasSubstr(" · 复用连接 · ")) << url;
    // The TLS handshake was made once.
    EXPECT_EQ(reusing.LastResult().Times.Tls, 0) << url;
  }
  // Each server its own connection, kept side by side.
  TMyQQ both(nullptr, nullptr, Options(true, certificates));
  const std::string first = both.Get(plain.Url("/peer"));
  EXPECT_NE(both.Get(tls.Url("/peer")), "");
  EXPECT_EQ(both.Get(plain.Url("/peer")), first);
}

// Redirects are still followed hop by hop by the session and every hop's cookies reach the jar.
TEST(ConnectionReuse, RedirectsAndCookiesAsWithFreshConnections) {
  const support::TTestCertificates certificates;
  const support::TLocalHttpServer server;
  request::TCookieJar freshJar;
  request::TCookieJar reusingJar;
  TMyQQ fresh(&freshJar, nullptr, Options(false, certificates));
  TMyQQ reusing(&reusingJar, nullptr, Options(true, certificates));
  const std::string answer = fresh.Get(server.Url("/chain/start"));
  const std::size_t freshRequests = server.Requests().size();
  EXPECT_EQ(reusing.Get(server.Url("/chain/start")), answer);
  EXPECT_EQ(reusing.LastResult().Redirects, fresh.LastResult().Redirects);
  const request::TUrl echo = *request::ParseUrl(server.Url("/echo"));
  EXPECT_EQ(reusingJar.CookieHeader(echo), freshJar.CookieHeader(echo));
  const std::vector<support::TRecordedRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2 * freshRequests);
  for (std::size_t i = 0; i < freshRequests; ++i) {
    EXPECT_EQ(requests[freshRequests + i].Target, requests[i].Target);
    EXPECT_EQ(requests[freshRequests + i].Header("Cookie"), requests[i].Header("Cookie")) << requests[i].Target;
  }
  // The server keeps a connection for five requests: a shorter chain ends on the one it began on.
  TMyQQ counting(nullptr, nullptr, Options(true, certificates));
  EXPECT_EQ(counting.Get(server.Url("/count/3")), "arrived");
  EXPECT_EQ(counting.LastResult().Connection, TConnectionUse::Reused);
}

// A server that closes after each answer, and a proxy between: the session connects again where it must.
TEST(ConnectionReuse, ClosedConnectionsAndProxies) {
  const support::TTestCertificates certificates;
  const support::TCaptureServer closing;
  TMyQQ session(nullptr, nullptr, Options(true, certificates));
  const TThreeSends sends = ThreeSends(session, closing.Url("/"));
  EXPECT_THAT(sends.Uses, ::testing::Each(TConnectionUse::New));
  EXPECT_EQ(closing.Requests().size(), 3u);

  const support::TLocalHttpServer plain;
  const support::TLocalHttpServer tls(certificates.ServerCertificate(), certificates.ServerKey());
  support::TTinyproxy tinyproxy("quill", "s3cret");
  support::TSocksServer socks;
  for (const bool viaSocks : {false, true}) {
    request::ProxySettings proxy;
    proxy.UseProxy = true;
    proxy.Server = "127.0.0.1";
    proxy.Port = std::to_string(viaSocks ? socks.Port() : tinyproxy.Port());
    proxy.UserName = viaSocks ? "" : "quill";
    proxy.Password = viaSocks ? "" : "s3cret";
    proxy.Type = viaSocks ? request::TProxyType::Socks5Hostname : request::TProxyType::Http;
    request::TProxySettingsStore store;
    store.Publish(proxy);
    for (const support::TLocalHttpServer* server : {&plain, &tls}) {
      TMyQQ proxied(nullptr, &store, Options(true, certificates));
      const TThreeSends through = ThreeSends(proxied, server->Url("/peer"));
      const std::string what = server->Url("/") + (viaSocks ? " through SOCKS" : " through tinyproxy");
      EXPECT_THAT(through.StatusLines.back(), HasSubstr("经代理")) << what;
      // tinyproxy closes the connection to its client after a plain request's answer; a tunnel, and
      // SOCKS for either scheme, stay open, and the server sees the proxy's one connection.
      if (!viaSocks && server == &plain) {
        EXPECT_THAT(through.Uses, ::testing::Each(TConnectionUse::New)) << what;
      } else {
        EXPECT_EQ(through.Uses.back(), TConnectionUse::Reused) << what;
        EXPECT_EQ(through.Ports.size(), 1u) << what;
      }
    }
  }
}

// A run's loop through the request worker: one connection for all its sends.
TEST(ConnectionReuse, ARunsSendsShareTheConnection) {
  const support::TTestCertificates certificates;
  const support::TLocalHttpServer server;
  TLoggingForm form;
  request::TRequestStart start;
  start.Url = server.Url("/peer?");
  start.Params = "n=#xhs1##xhe4#";
  start.RepeatCount = "1";
  request::TRequestContext context;
  context.SessionOptions = Options(true, certificates);
  // As both front ends run it: each transfer in a multi handle of its own that the stop can wake.
  context.Control = std::make_shared<request::TRunControl>();
  const request::TRunSummary summary = request::TDveThread::Run(start, form, form, context);
  EXPECT_EQ(summary.FailedSends, 0u);
  std::set<std::string> answers;
  int reused = 0;
  for (const std::string& entry : form.Entries) {
    if (entry.starts_with(request::TDveThread::AnswerMark())) answers.insert(entry.substr(entry.find('|') + 1));
    if (entry.find(text::Gbk("复用连接")) != std::string::npos) ++reused;
  }
  EXPECT_EQ(answers.size(), 1u);
  EXPECT_EQ(reused, 3);
}
