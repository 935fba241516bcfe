// HTTP/2 by choice against a real HTTP/2 server (nghttpd): over TLS through ALPN, over cleartext
// with prior knowledge, and what stays HTTP/1.1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/request/MyQQ.h"
#include "core/request/ProxySettings.h"
#include "core/request/SendReport.h"
#include "core/text/AnsiText.h"
#include "support/CaptureServer.h"
#include "support/LocalHttpServer.h"
#include "support/PortProgram.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"

using namespace quillmox;
namespace support = quillmox::testing;
using request::THttpVersion;
using request::TMyQQ;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

request::TMyQQOptions Asking(THttpVersion version, const support::TTestCertificates& certificates) {
  request::TMyQQOptions options;
  options.HttpVersion = version;
  options.ExtraTrustedCaPem = certificates.CaPem();
  return options;
}

// The files nghttpd serves.
class THttp2Files {
 public:
  THttp2Files() {
    support::WriteFileBytes(dir_ / "index.html", "hello h2\n");
    std::filesystem::create_directory(dir_ / "dir");
    support::WriteFileBytes(dir_ / "dir" / "index.html", "inner\n");
  }
  const std::filesystem::path& Root() const { return dir_.path(); }

 private:
  support::TempDir dir_;
};

// The header lines nghttpd logged for the requests it received ("accept-language: zh-CN,…").
std::vector<std::string> ReceivedHeaders(const support::TNghttpd& server) {
  std::vector<std::string> lines;
  const std::string log = server.Log();
  const std::string mark = "recv (stream_id=";
  for (std::size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
    const std::size_t start = log.find(") ", at) + 2;
    lines.push_back(log.substr(start, log.find('\n', start) - start));
  }
  return lines;
}

}  // namespace

TEST(Http2, BothWaysToTheServerAnswerInHttp2) {
  const THttp2Files files;
  const support::TTestCertificates certificates;
  const support::TNghttpd cleartext(files.Root());
  const support::TNghttpd tls(files.Root(), certificates.ServerCertificate(), certificates.ServerKey());
  struct Case {
    const support::TNghttpd* server;
    THttpVersion version;
  };
  for (const Case& c : {Case{&cleartext, THttpVersion::Http2PriorKnowledge}, Case{&tls, THttpVersion::Http2},
                        Case{&tls, THttpVersion::Http2PriorKnowledge}}) {
    TMyQQ session(nullptr, nullptr, Asking(c.version, certificates));
    const std::string url = c.server->Url("/index.html");
    EXPECT_EQ(session.Get(url), "hello h2\n") << url << ": " << session.LastResult().Reason;
    const request::TSendResult& result = session.LastResult();
    EXPECT_EQ(result.Protocol, "HTTP/2") << url;
    // curl's "HTTP/2 200 " has no reason phrase to keep, nor the blank before it.
    EXPECT_EQ(session.LastStatusLine(), "HTTP/2 200") << url;
    EXPECT_EQ(result.ReasonPhrase, "") << url;
    EXPECT_THAT(session.LastResponseHeaders(), ::testing::Contains("content-length: 9")) << url;
    EXPECT_THAT(text::AnsiToUtf8(request::StatusText(result)), StartsWith("GET 200 · HTTP/2 · ")) << url;
    EXPECT_THAT(text::AnsiToUtf8(request::StatusText(result)), ::testing::EndsWith(" · 9 字节")) << url;
  }
}

// The session's fixed profile goes out as HTTP/2 allows: curl leaves out the connection's own
// headers (Connection: Keep-Alive) and sends Host as :authority.
TEST(Http2, TheFixedHeadersWithoutTheConnectionsOwn) {
  const THttp2Files files;
  const support::TTestCertificates certificates;
  const support::TNghttpd server(files.Root());
  TMyQQ session(nullptr, nullptr, Asking(THttpVersion::Http2PriorKnowledge, certificates));
  session.SetReferer("http://referer.test/");
  session.SetExtraHeaders({{"X-Trace", "7"}});
  EXPECT_EQ(session.Get(server.Url("/index.html?q=%41")), "hello h2\n") << session.LastResult().Reason;
  const std::vector<std::string> received = ReceivedHeaders(server);
  const std::string authority = "127.0.0.1:" + std::to_string(server.Port());
  for (const std::string& line : std::vector<std::string>{
           ":method: GET", ":path: /index.html?q=%41", ":scheme: http", ":authority: " + authority,
           "accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8",
           "accept-language: zh-CN,zh;q=0.8", "accept-encoding: gzip, deflate, br, identity",
           std::string("user-agent: ") + TMyQQ::kDefaultUserAgent, "referer: http://referer.test/", "x-trace: 7"}) {
    EXPECT_THAT(received, ::testing::Contains(line)) << server.Log();
  }
  for (const char* name : {"connection:", "keep-alive:", "host:"}) {
    EXPECT_THAT(received, ::testing::Each(Not(StartsWith(name)))) << server.Log();
  }
}

TEST(Http2, BodiesErrorsRedirectsAndHeadAsOverHttp11) {
  const THttp2Files files;
  const support::TTestCertificates certificates;
  const support::TNghttpd server(files.Root());
  TMyQQ session(nullptr, nullptr, Asking(THttpVersion::Http2PriorKnowledge, certificates));
  // nghttpd echoes a POST's body.
  EXPECT_EQ(session.Post(server.Url("/index.html"), "a=1&b=" + text::Gbk("中文")), "a=1&b=" + text::Gbk("中文"));
  EXPECT_EQ(session.Get(server.Url("/missing")), "");
  EXPECT_EQ(session.LastResult().Failure, request::TSendFailure::HttpStatus);
  EXPECT_EQ(session.LastResult().Status, 404);
  EXPECT_THAT(session.LastBody(), HasSubstr("404 Not Found"));
  EXPECT_THAT(text::AnsiToUtf8(request::StatusText(session.LastResult())), StartsWith("GET 404 · HTTP/2 · "));
  // A directory without its "/" is redirected to it, its Location header in lower case.
  EXPECT_EQ(session.Get(server.Url("/dir")), "inner\n");
  EXPECT_EQ(session.LastResult().Redirects, 1);
  EXPECT_EQ(session.Request("HEAD", server.Url("/index.html"), {}), "");
  EXPECT_TRUE(session.LastResult().Ok) << session.LastResult().Reason;
  EXPECT_EQ(session.LastStatusLine(), "HTTP/2 200");
}

// HTTP/2 over TLS falls back to HTTP/1.1 where the server offers nothing else, and plain http
// stays HTTP/1.1 unless prior knowledge is chosen; the status line says which version answered.
TEST(Http2, WhereTheServerOrTheChoiceKeepsHttp11) {
  const support::TTestCertificates certificates;
  const support::TLocalHttpServer plain;
  const support::TLocalHttpServer tls(certificates.ServerCertificate(), certificates.ServerKey());
  for (const std::string& url : {plain.Url("/echo"), tls.Url("/echo")}) {
    TMyQQ session(nullptr, nullptr, Asking(THttpVersion::Http2, certificates));
    EXPECT_THAT(session.Get(url), StartsWith("GET /echo\n")) << url << ": " << session.LastResult().Reason;
    EXPECT_EQ(session.LastResult().Protocol, "HTTP/1.1") << url;
    EXPECT_THAT(text::AnsiToUtf8(request::StatusText(session.LastResult())), StartsWith("GET 200 OK · HTTP/1.1 · "))
        << url;
  }
  // The program's own choice says nothing of the version.
  TMyQQ session(nullptr, nullptr, Asking(THttpVersion::Http11, certificates));
  EXPECT_THAT(session.Get(tls.Url("/echo")), StartsWith("GET /echo\n"));
  EXPECT_EQ(session.LastResult().Protocol, "");
  EXPECT_THAT(text::AnsiToUtf8(request::StatusText(session.LastResult())), Not(HasSubstr("HTTP/")));
}

TEST(Http2, AForwardingProxyIsSpokenToInHttp11) {
  const support::TTestCertificates certificates;
  const support::TCaptureServer proxy;
  request::TProxySettingsStore store;
  request::ProxySettings settings;
  settings.UseProxy = true;
  settings.Server = "127.0.0.1";
  settings.Port = std::to_string(proxy.Port());
  store.Publish(settings);
  TMyQQ session(nullptr, &store, Asking(THttpVersion::Http2PriorKnowledge, certificates));
  EXPECT_EQ(session.Get("http://origin.test/echo"), "ok") << session.LastResult().Reason;
  EXPECT_EQ(support::SplitRequest(proxy.OnlyRequest()).RequestLine, "GET http://origin.test/echo HTTP/1.1");
  EXPECT_EQ(session.LastResult().Protocol, "HTTP/1.1");
}

// Reused, an HTTP/2 connection over TLS carries the later requests; a cleartext one, which
// libcurl before 8.0 cannot take up again, is made afresh there, and every send still succeeds.
TEST(Http2, ReusedConnections) {
  const THttp2Files files;
  const support::TTestCertificates certificates;
  const support::TNghttpd cleartext(files.Root());
  const support::TNghttpd tls(files.Root(), certificates.ServerCertificate(), certificates.ServerKey());
  for (const support::TNghttpd* server : {&cleartext, &tls}) {
    request::TMyQQOptions options = Asking(THttpVersion::Http2PriorKnowledge, certificates);
    options.ReuseConnections = true;
    TMyQQ session(nullptr, nullptr, options);
    std::vector<request::TConnectionUse> uses;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(session.Get(server->Url("/index.html")), "hello h2\n")
          << server->Url("/") << " send " << i + 1 << ": " << session.LastResult().Reason;
      EXPECT_EQ(session.LastResult().Protocol, "HTTP/2");
      uses.push_back(session.LastResult().Connection);
    }
    EXPECT_EQ(uses.front(), request::TConnectionUse::New);
    if (server == &tls) {
      EXPECT_EQ(uses.back(), request::TConnectionUse::Reused);
    }
  }
}
