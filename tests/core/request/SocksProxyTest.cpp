// The session through a real SOCKS5 server (microsocks), with and without a password, over http
// and https; and per-target proxy rules (the environment's) across the hops of a redirect.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/request/CookieJar.h"
#include "core/request/MyQQ.h"
#include "core/request/ProxyEnvironment.h"
#include "core/request/ProxySettings.h"
#include "core/request/SendReport.h"
#include "core/text/AnsiText.h"
#include "support/CaptureServer.h"
#include "support/LocalHttpServer.h"
#include "support/PortProgram.h"
#include "support/TestCertificates.h"

using namespace quillmox;
namespace support = quillmox::testing;
using request::TMyQQ;
using request::TSendFailure;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

request::ProxySettings Socks(int port, std::string user = {}, std::string password = {},
                             request::TProxyType type = request::TProxyType::Socks5Hostname) {
  request::ProxySettings settings;
  settings.UseProxy = true;
  settings.Type = type;
  settings.Server = "127.0.0.1";
  settings.Port = std::to_string(port);
  settings.UserName = std::move(user);
  settings.Password = std::move(password);
  return settings;
}

request::TMyQQOptions Trusting(const support::TTestCertificates& certificates) {
  request::TMyQQOptions options;
  options.ExtraTrustedCaPem = certificates.CaPem();
  return options;
}

std::string Shown(const support::TSocksServer& socks) { return "socks5h://127.0.0.1:" + std::to_string(socks.Port()); }

int ClosedPort() {
  const support::TCaptureServer capture;
  return capture.Port();
}

}  // namespace

TEST(SocksProxy, HttpAndHttpsGoThroughItWithAndWithoutAPassword) {
  support::TTestCertificates certificates;
  support::TLocalHttpServer plain;
  support::TLocalHttpServer tls(certificates.ServerCertificate(), certificates.ServerKey());
  support::TSocksServer open;
  support::TSocksServer guarded("quill", "s3cret");
  struct Case {
    const support::TSocksServer* socks;
    request::ProxySettings settings;
  };
  const std::vector<Case> cases = {{&open, Socks(open.Port())}, {&guarded, Socks(guarded.Port(), "quill", "s3cret")}};
  for (const Case& c : cases) {
    request::TProxySettingsStore store;
    store.Publish(c.settings);
    TMyQQ session(nullptr, &store, Trusting(certificates));
    for (const support::TLocalHttpServer* server : {&plain, &tls}) {
      const std::string url = server->Url("/echo?via=socks");
      EXPECT_THAT(session.Post(url, "a=1"), StartsWith("POST /echo?via=socks\n"))
          << url << ": " << session.LastResult().Reason;
      EXPECT_EQ(session.LastResult().Proxy, Shown(*c.socks)) << url;
      EXPECT_THAT(text::AnsiToUtf8(request::StatusText(session.LastResult())),
                  StartsWith("POST 200 OK · 经代理 " + Shown(*c.socks) + " · "))
          << url;
      // The server saw an ordinary request, its target as on the direct route, not an absolute URL.
      EXPECT_EQ(server->Requests().back().Target, "/echo?via=socks") << url;
      EXPECT_EQ(server->Requests().back().Body, "a=1") << url;
      EXPECT_THAT(c.socks->Log(), HasSubstr("connected to 127.0.0.1:" + std::to_string(server->Port()))) << url;
    }
  }
}

TEST(SocksProxy, TheProxyResolvesTheNameUnlessSocks5SaysHere) {
  support::TLocalHttpServer plain;
  support::TSocksServer socks;
  request::TProxySettingsStore store;
  store.Publish(Socks(socks.Port()));
  TMyQQ session(nullptr, &store);
  const std::string port = std::to_string(plain.Port());
  EXPECT_THAT(session.Get("http://localhost:" + port + "/echo"), StartsWith("GET /echo\n"));
  // The name itself went to the proxy, which resolved it.
  EXPECT_THAT(socks.Log(), HasSubstr("connected to localhost:" + port));
  // A name nobody resolves: the proxy says it could not reach it; resolved here, the name is not found.
  EXPECT_EQ(session.Get("http://name.invalid/"), "");
  EXPECT_EQ(session.LastResult().Failure, TSendFailure::SocksRefused) << session.LastResult().Reason;
  EXPECT_EQ(session.LastResult().Detail, Shown(socks));
  store.Publish(Socks(socks.Port(), {}, {}, request::TProxyType::Socks5));
  EXPECT_EQ(session.Get("http://name.invalid/"), "");
  EXPECT_EQ(session.LastResult().Failure, TSendFailure::NameNotResolved) << session.LastResult().Reason;
  EXPECT_EQ(request::FailureCause(session.LastResult()), text::Gbk("域名无法解析 (name.invalid)"));
  EXPECT_EQ(session.LastResult().Proxy, "socks5://127.0.0.1:" + std::to_string(socks.Port()));
}

TEST(SocksProxy, RefusalsAreNamedWithTheProxy) {
  support::TLocalHttpServer plain;
  support::TSocksServer guarded("quill", "s3cret");
  support::TSocksServer open;
  const int closed = ClosedPort();
  struct Case {
    request::ProxySettings settings;
    std::string url;
    TSendFailure failure;
    std::string cause;  // UTF-8
  };
  const std::string g = Shown(guarded);
  const std::vector<Case> cases = {
      {Socks(guarded.Port(), "quill", "wrong"), plain.Url("/echo"), TSendFailure::SocksRefused,
       "SOCKS5 代理拒绝：代理用户名或密码不对 (" + g + ")"},
      {Socks(guarded.Port()), plain.Url("/echo"), TSendFailure::SocksRefused,
       "SOCKS5 代理要求用户名和密码 (" + g + ")"},
      {Socks(open.Port()), "http://127.0.0.1:" + std::to_string(closed) + "/", TSendFailure::SocksRefused,
       "SOCKS5 代理连接目标时被拒绝 (" + Shown(open) + ")"},
      {Socks(closed), plain.Url("/echo"), TSendFailure::ProxyUnreachable,
       "代理服务器无法连接 (socks5h://127.0.0.1:" + std::to_string(closed) + ")：连接被拒绝"},
  };
  for (const Case& c : cases) {
    request::TProxySettingsStore store;
    store.Publish(c.settings);
    TMyQQ session(nullptr, &store);
    EXPECT_EQ(session.Get(c.url), "") << c.cause;
    const request::TSendResult& result = session.LastResult();
    EXPECT_EQ(result.Failure, c.failure) << c.cause << ": " << result.Reason;
    EXPECT_EQ(text::AnsiToUtf8(request::FailureCause(result)), c.cause);
    // The cause names the proxy already; the status line does not say it twice.
    EXPECT_THAT(text::AnsiToUtf8(request::StatusText(result)), Not(HasSubstr("经代理"))) << c.cause;
  }
  EXPECT_TRUE(plain.Requests().empty());
}

TEST(SocksProxy, RedirectsAndCookiesAreTheSessionsAsOnTheDirectRoute) {
  support::TLocalHttpServer plain;
  support::TSocksServer socks;
  request::TProxySettingsStore store;
  store.Publish(Socks(socks.Port()));
  request::TCookieJar viaSocks;
  request::TCookieJar direct;
  TMyQQ proxied(&viaSocks, &store);
  TMyQQ straight(&direct, nullptr);
  const std::string answer = proxied.Get(plain.Url("/chain/start"));
  EXPECT_EQ(proxied.LastResult().Redirects, 5);
  EXPECT_EQ(answer, straight.Get(plain.Url("/chain/start")));
  const request::TUrl echo = *request::ParseUrl(plain.Url("/echo"));
  EXPECT_EQ(viaSocks.CookieHeader(echo), direct.CookieHeader(echo));
  EXPECT_THAT(viaSocks.CookieHeader(echo), HasSubstr("hop303=5"));
}

// The rules of the environment choose per hop: a redirect from a host that goes through the proxy
// to one of the no-proxy list leaves the proxy behind.
TEST(ProxyRules, EachHopTakesTheProxyOfItsTarget) {
  support::TLocalHttpServer server;
  support::TCaptureServer proxy("HTTP/1.1 302 Found\r\nLocation: " + server.Url("/echo?second") +
                                "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  request::TProxyRules rules;
  rules.Http = request::ParseProxyAddress("127.0.0.1:" + std::to_string(proxy.Port()),
                                          request::TProxyAddressSource::CommandLine, "test");
  rules.NoProxy = "127.0.0.1";
  request::TProxySettingsStore store;
  store.Publish(rules);
  TMyQQ session(nullptr, &store);
  EXPECT_THAT(session.Get("http://origin.test/first"), StartsWith("GET /echo?second\n")) << session.LastResult().Reason;
  EXPECT_EQ(support::SplitRequest(proxy.OnlyRequest()).RequestLine, "GET http://origin.test/first HTTP/1.1");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(session.LastResult().Redirects, 1);
  EXPECT_EQ(session.LastResult().Proxy, "");  // the last hop went straight
  // No https proxy in the rules: an https target goes straight, past the http one.
  support::TTestCertificates certificates;
  support::TLocalHttpServer tls(certificates.ServerCertificate(), certificates.ServerKey());
  rules.NoProxy.clear();
  store.Publish(rules);
  TMyQQ secure(nullptr, &store, Trusting(certificates));
  EXPECT_THAT(secure.Get(tls.Url("/echo")), StartsWith("GET /echo\n")) << secure.LastResult().Reason;
  EXPECT_EQ(proxy.Requests().size(), 1u);
}
