// The form as a curl command: the real curl, run by bash on the command, sends to the raw capture
// server the bytes the program's own send of the same form sends (the multipart boundary and the
// place of the Cookie line aside).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/app/IniFile.h"
#include "core/records/Constants.h"
#include "core/request/CookieJar.h"
#include "core/request/CurlCommand.h"
#include "core/request/DveThread.h"
#include "core/request/HeaderValue.h"
#include "core/request/ProxyEnvironment.h"
#include "core/request/ProxySettings.h"
#include "core/text/AnsiText.h"
#include "support/CaptureServer.h"
#include "support/FixedRequestForm.h"
#include "support/GbkText.h"
#include "support/PortProgram.h"
#include "support/TempDir.h"

using namespace quillmox;
using quillmox::testing::Gbk;
using quillmox::testing::TCaptureServer;
using quillmox::testing::TempDir;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// Runs the command with bash; curl's output goes nowhere.
int RunWithBash(const std::string& command, const TempDir& dir) {
  // The command goes through a file so that only bash reads its quoting. Passed straight to
  // std::system it would be parsed by sh first, inside another layer of quotes.
  quillmox::testing::WriteFileBytes(dir / "send.sh", command);
  const std::string call = "LC_ALL=C.UTF-8 bash '" + (dir / "send.sh").string() + "' >/dev/null 2>&1";
  // The value is the wait status of std::system, so 0 means that bash, and with it the command,
  // ended successfully.
  return std::system(call.c_str());
}

// Gives the value of the first header with this name, or an empty string if there is none. The
// name is compared with its case, and a space has to follow the colon.
std::string HeaderValue(const quillmox::testing::TRequestParts& parts, std::string_view name) {
  for (const std::string& line : parts.HeaderLines) {
    if (line.starts_with(std::string(name) + ": ")) return line.substr(name.size() + 2);
  }
  return {};
}

// The request with its multipart boundary and the length that depends on it written as
// placeholders, after checking that the length is the body's.
std::string WithoutBoundary(const std::string& raw) {
  const auto parts = quillmox::testing::SplitRequest(raw);
  const std::string type = HeaderValue(parts, "Content-Type");
  const std::size_t at = type.find("boundary=");
  // A request that is not multipart comes back untouched, so its Content-Length is compared as
  // sent.
  if (!type.starts_with("multipart/") || at == std::string::npos) return raw;
  EXPECT_EQ(HeaderValue(parts, "Content-Length"), std::to_string(parts.Body.size()));
  std::string out = raw;
  // 9 is the length of "boundary=". The boundary is taken as everything up to the end of the
  // header value.
  const std::string boundary = type.substr(at + 9);
  // Each pass replaces one occurrence, in the Content-Type header as well as in the body, until
  // none is left.
  for (std::size_t pos; (pos = out.find(boundary)) != std::string::npos;) out.replace(pos, boundary.size(), "BOUNDARY");
  const std::size_t length = out.find("Content-Length: ");
  // Boundaries of different length make bodies of different length, so the number is blanked too.
  // It was checked against the real body above, before the body was altered.
  out.replace(length, out.find("\r\n", length) - length, "Content-Length: N");
  return out;
}

// The request with the program's server port written as curl's: the two servers have their own
// ports, so the Host lines and absolute URLs differ by them alone.
std::string ForPort(std::string raw, int from, int to) {
  const std::string port = "127.0.0.1:" + std::to_string(from);
  for (std::size_t at; (at = raw.find(port)) != std::string::npos;) {
    raw.replace(at, port.size(), "127.0.0.1:" + std::to_string(to));
  }
  return raw;
}

// The request without its Cookie line, and that line's cookies in sorted order.
std::pair<std::string, std::vector<std::string>> CookiesApart(const std::string& raw) {
  std::string rest = raw;
  std::vector<std::string> cookies;
  const std::size_t at = raw.find("\r\nCookie: ");
  if (at != std::string::npos && at < raw.find("\r\n\r\n")) {
    const std::size_t end = raw.find("\r\n", at + 2);
    std::string_view value = std::string_view(raw).substr(at + 10, end - at - 10);
    while (!value.empty()) {
      const std::size_t semicolon = std::min(value.find("; "), value.size());
      cookies.emplace_back(value.substr(0, semicolon));
      value.remove_prefix(std::min(semicolon + 2, value.size()));
    }
    rest.erase(at, end - at);
  }
  std::sort(cookies.begin(), cookies.end());
  return {rest, cookies};
}

struct TSendCase {
  std::string name;
  std::string method;
  std::string url;  // after "http://127.0.0.1:PORT"
  std::string params;
  std::string contentType;
  std::string referer;
  std::string userAgent;
  std::string headers;
  records::TParamCharset charset = records::TParamCharset::Gbk;
};

class CurlCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    records::WriteConstant(config_, "#token#", "tok-123");
    static constexpr char kUpload[] = "\x00\x01\xFF binary\r\n--not-a-boundary\r\n";
    quillmox::testing::WriteFileBytes(dir_ / text::AnsiToUtf8(Gbk("上传 文件.bin")),
                                      std::string(kUpload, sizeof kUpload - 1));
    upload_ = (dir_ / text::AnsiToUtf8(Gbk("上传 文件.bin"))).string();
  }

  // The context keeps only the addresses of the jar and of config_, so the jar has to live as long
  // as the context is used.
  request::TRequestContext Context(request::TCookieJar& jar) {
    request::TRequestContext context;
    context.CookieJar = &jar;
    context.Config = &config_;
    // Both sends read the same clock, so the tokens give the same values.
    context.Clock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)); };
    return context;
  }

  request::TRequestStart StartOf(const TSendCase& c, const TCaptureServer& server) {
    request::TRequestStart start;
    start.ParamCharset = c.charset;
    start.ContentType = c.contentType;
    start.RepeatCount = "1";
    start.Url = server.Url(c.url);
    start.Referer = c.referer;
    start.Params = c.params;
    start.UserAgent = c.userAgent;
    start.Headers = c.headers;
    return start;
  }

  // dir_ has to stay above config_: members are initialised in the order of declaration, and the
  // path of Config.ini is built from dir_.
  TempDir dir_;
  app::TIniFile config_{dir_ / "Config.ini"};
  std::string upload_;
};

}  // namespace

TEST_F(CurlCommandTest, CurlSendsTheBytesTheProgramSends) {
  const std::string json = "{\r\n  \"name\": \"" + Gbk("中文") + "\",\r\n  \"it's\": \"a\\\\b!\"\r\n}";
  // 1 MiB: far over the 128 KiB that one argument of a program may hold.
  std::string huge;
  while (huge.size() < (std::size_t{1} << 20)) huge += "line 'q' \"d\" \\ ! % $x `y` " + Gbk("路径中文") + "\r\n";
  huge += "end";
  const std::string ct = "application/x-www-form-urlencoded";
  // name, method, target, parameters, Content-Type, referer, user agent, extra headers
  std::vector<TSendCase> cases = {
      {"get joins url and params", "GET", "/api/list?", "page=1&q=" + Gbk("中文") + " x", ct, "", "", ""},
      {"form post with the profile", "POST", "/form", "a=1&b=%20&c=#ntime#", ct, "http://127.0.0.1/from", "Agent/1 (x)",
       "X-Empty:\r\nAuthorization: Bearer #token#"},
      {"json post replacing fixed headers", "POST", "/json", json, "application/json", "", "",
       "Accept: application/json\r\nAccept-Encoding: identity\r\nUser-Agent: Tool/2\r\nCookie: typed=1"},
      {"put", "PUT", "/r/1", "{\"a\":1}", "application/json", "", "", ""},
      {"patch", "PATCH", "/r/1", "a=2", "text/plain", "", "", ""},
      {"delete with a body", "DELETE", "/r/1", "reason=old", ct, "", "", ""},
      {"delete without one", "DELETE", "/r/1", "", ct, "", "", ""},
      {"options", "OPTIONS", "/r?", "x=1", ct, "", "", ""},
      {"head", "HEAD", "/r", "", ct, "", "", ""},
      {"no content type", "POST", "/plain", "x", "", "", "", ""},
      {"a body starting with @", "POST", "/at", "@not-a-file", ct, "", "", ""},
      {"a large body", "POST", "/big", std::string(5000, 'z'), ct, "", "", ""},
      {"a body too large for one argument", "POST", "/huge", huge, "text/plain", "", "", ""},
      {"gbk text that is utf-8 in part", "POST", "/gbk", "q=" + Gbk("路径"), ct, "", "", ""},
      {"targets curl would rewrite", "GET", "/a/../b/./c%41/" + Gbk("路径") + "?q='\"<>`{}|^", "", ct, "", "", ""},
      {"none selected sends get", "TRACE", "/x?", "a=1", ct, "", "", ""},
      {"loop sends its first value", "GET", "/loop?", "n=#xhs3##xhe5#", ct, "", "", ""},
      {"multipart", "POST", "/upload", "id=9527&name=" + Gbk("名字") + " a=b &filename=#fname#&file=#files#&empty=", "",
       "", "", ""},
      {"multipart put", "PUT", "/upload", "file=#files#&t=1", "multipart/form-data", "", "", ""},
      {"multipart of no part", "POST", "/upload", "no-equals-sign#files#", ct, "", "", ""},
  };
  // Each case once more with 参数编码 UTF-8: the command then holds the UTF-8 the program sends.
  for (std::size_t i = 0, count = cases.size(); i < count; ++i) {
    TSendCase utf8 = cases[i];
    utf8.name += " as utf-8";
    utf8.charset = records::TParamCharset::Utf8;
    cases.push_back(std::move(utf8));
  }
  for (const TSendCase& c : cases) {
    SCOPED_TRACE(c.name);
    TCaptureServer programSide;
    TCaptureServer curlSide;
    {
      request::TCookieJar jar;
      jar.AddLines("sid=abc; path=/", programSide.Url("/"));
      quillmox::testing::TFixedRequestForm form(c.method, text::Utf8ToAnsi(upload_));
      request::TDveThread::Run(StartOf(c, programSide), form, form, Context(jar));
    }
    std::string command;
    {
      request::TCookieJar jar;
      jar.AddLines("sid=abc; path=/", curlSide.Url("/"));
      command = request::CurlCommandFor(StartOf(c, curlSide), c.method, text::Utf8ToAnsi(upload_), Context(jar));
    }
    EXPECT_THAT(command, StartsWith("# Quillmox 生成的 curl 命令：记号与常量已展开一次"));
    EXPECT_EQ(RunWithBash(command, dir_), 0) << command;
    // A loop sends more; the command is its first send.
    const std::string program = programSide.Requests().at(0);
    const std::string curl = curlSide.OnlyRequest();
    const std::string expected =
        WithoutBoundary(ForPort(quillmox::testing::CookieLineAfterHost(program), programSide.Port(), curlSide.Port()));
    EXPECT_EQ(WithoutBoundary(curl), expected) << command;
  }
}

// The GBK bytes of 路径 begin with C2 B7, the UTF-8 of '·': the body is written in \xHH alone, and a
// #utf8 token's text, UTF-8 throughout, as the characters it is.
TEST_F(CurlCommandTest, BytesThatAreNoUtf8AreWrittenAsHexAlone) {
  request::TCookieJar jar;
  request::TRequestStart start;
  start.RepeatCount = "1";
  start.Url = "http://127.0.0.1:9/p";
  start.Params = "q=" + Gbk("路径");
  std::string command = request::CurlCommandFor(start, "POST", "", Context(jar));
  EXPECT_THAT(command, HasSubstr("--data-binary $'q=\\xc2\\xb7\\xbe\\xb6'"));
  start.Params = "q=#utf8" + Gbk("路径") + "#";
  command = request::CurlCommandFor(start, "POST", "", Context(jar));
  EXPECT_THAT(command, HasSubstr("--data-binary $'q=路径'"));
  // With 参数编码 UTF-8 typed text is UTF-8 too, in a form body as %XX, as the program sends it.
  start.ParamCharset = records::TParamCharset::Utf8;
  start.ContentType = "application/x-www-form-urlencoded";
  start.Params = Gbk("q=路径&r=#utf8路径#");
  command = request::CurlCommandFor(start, "POST", "", Context(jar));
  EXPECT_THAT(command, HasSubstr("--data-binary 'q=%E8%B7%AF%E5%BE%84&r=%E8%B7%AF%E5%BE%84'"));
  start.ContentType = "application/json";
  command = request::CurlCommandFor(start, "POST", "", Context(jar));
  EXPECT_THAT(command, HasSubstr("--data-binary $'q=路径&r=路径'"));
}

// A redirect whose answer sets cookies. The session follows it with its jar; curl's cookie engine,
// loaded with the jar's cookies, stores the answer's and sends at each hop what the session sends:
// the jar's cookies that match the hop (one of them only on the second hop's path), an answer's in
// place of the jar's of the same name, and the 请求头 field's after them. curl orders its engine's
// cookies by the lengths of path, domain and name: the cookies are compared in sorted order.
TEST_F(CurlCommandTest, CookiesSetOnTheWayAreSentAsTheProgramSendsThem) {
  const std::vector<std::string> answers = {
      "HTTP/1.1 302 Found\r\nLocation: /next\r\nSet-Cookie: sid=rotated; Path=/\r\nSet-Cookie: tok=new; Path=/\r\n"
      "Content-Length: 0\r\nConnection: close\r\n\r\n",
      "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"};
  TCaptureServer programSide(answers);
  TCaptureServer curlSide(answers);
  const auto startAt = [](const TCaptureServer& server) {
    request::TRequestStart start;
    start.RepeatCount = "1";
    start.ContentType = "application/x-www-form-urlencoded";
    start.Url = server.Url("/start");
    start.Headers = "Cookie: typed=1";
    return start;
  };
  const auto fill = [](request::TCookieJar& jar, const TCaptureServer& server) {
    jar.AddLines("sid=old; path=/\nadmin=1; path=/next", server.Url("/"));
  };
  {
    request::TCookieJar jar;
    fill(jar, programSide);
    quillmox::testing::TFixedRequestForm form("GET", "");
    request::TDveThread::Run(startAt(programSide), form, form, Context(jar));
  }
  std::string command;
  {
    request::TCookieJar jar;
    fill(jar, curlSide);
    command = request::CurlCommandFor(startAt(curlSide), "GET", "", Context(jar));
  }
  EXPECT_EQ(RunWithBash(command, dir_), 0) << command;
  const std::vector<std::string> program = programSide.Requests();
  const std::vector<std::string> curl = curlSide.Requests();
  ASSERT_EQ(program.size(), 2u);
  ASSERT_EQ(curl.size(), 2u) << command;
  const std::vector<std::vector<std::string>> cookiesOfHops = {{"sid=old", "typed=1"},
                                                               {"admin=1", "sid=rotated", "tok=new", "typed=1"}};
  for (std::size_t hop = 0; hop < 2; ++hop) {
    SCOPED_TRACE(hop);
    const auto [programRest, programCookies] = CookiesApart(ForPort(program[hop], programSide.Port(), curlSide.Port()));
    const auto [curlRest, curlCookies] = CookiesApart(curl[hop]);
    EXPECT_EQ(curlRest, programRest) << command;
    EXPECT_EQ(programCookies, cookiesOfHops[hop]);
    EXPECT_EQ(curlCookies, cookiesOfHops[hop]) << command;
  }
}

TEST_F(CurlCommandTest, TheProxyGoesInWithItsUserNameNeverItsPassword) {
  request::TProxySettingsStore proxy;
  request::ProxySettings settings;
  settings.UseProxy = true;
  settings.Server = " 127.0.0.1 ";
  settings.Port = "3128";
  settings.UserName = "quill";
  settings.Password = "s3cret-password";
  proxy.Publish(settings);
  request::TCookieJar jar;
  request::TRequestContext context = Context(jar);
  context.Proxy = &proxy;
  request::TRequestStart start;
  start.Url = "https://example.test/a";
  start.RepeatCount = "3";
  const std::string command = request::CurlCommandFor(start, "GET", "", context);
  EXPECT_THAT(command, HasSubstr(" \\\n  -x '127.0.0.1:3128' \\\n  -U quill \\\n"));
  EXPECT_THAT(command, Not(HasSubstr("s3cret")));
  EXPECT_THAT(command, HasSubstr("# 经代理发送：命令里没有代理密码，curl 会询问\n"));
  EXPECT_THAT(command, HasSubstr("# 只含第一次发送"));
  EXPECT_THAT(command, HasSubstr("--http1.1"));
  settings.UseProxy = false;
  proxy.Publish(settings);
  EXPECT_THAT(request::CurlCommandFor(start, "GET", "", context), Not(HasSubstr("-x ")));
}

// A SOCKS5 proxy goes in as curl writes it, the proxy is the target's under rules of the
// environment, and HTTP/2 is asked for as the session asks for it; curl runs each command.
TEST_F(CurlCommandTest, SocksProxiesRulesAndHttp2) {
  quillmox::testing::TSocksServer socks;
  TCaptureServer server;
  request::TProxyRules rules;
  rules.Http = request::ParseProxyAddress("socks5h://127.0.0.1:" + std::to_string(socks.Port()),
                                          request::TProxyAddressSource::CommandLine, "test");
  rules.Https = request::ParseProxyAddress("127.0.0.1:3128", request::TProxyAddressSource::CommandLine, "test");
  request::TProxySettingsStore proxy;
  proxy.Publish(rules);
  request::TCookieJar jar;
  request::TRequestContext context = Context(jar);
  context.Proxy = &proxy;
  request::TRequestStart start;
  start.RepeatCount = "1";
  start.Url = server.Url("/via-socks");
  const std::string command = request::CurlCommandFor(start, "GET", "", context);
  EXPECT_THAT(command, HasSubstr(" \\\n  -x 'socks5h://127.0.0.1:" + std::to_string(socks.Port()) + "' \\\n"));
  EXPECT_EQ(RunWithBash(command, dir_), 0) << command;
  EXPECT_EQ(quillmox::testing::SplitRequest(server.OnlyRequest()).RequestLine, "GET /via-socks HTTP/1.1");
  EXPECT_THAT(socks.Log(), HasSubstr("connected to 127.0.0.1:" + std::to_string(server.Port())));
  start.Url = "https://example.test/";
  EXPECT_THAT(request::CurlCommandFor(start, "GET", "", context), HasSubstr("-x '127.0.0.1:3128'"));
  rules.NoProxy = "example.test";
  proxy.Publish(rules);
  EXPECT_THAT(request::CurlCommandFor(start, "GET", "", context), Not(HasSubstr("-x ")));

  // HTTP/2 over TLS, and prior knowledge for plain http, which curl speaks to nghttpd.
  context.Proxy = nullptr;
  context.SessionOptions.HttpVersion = request::THttpVersion::Http2PriorKnowledge;
  EXPECT_THAT(request::CurlCommandFor(start, "GET", "", context), HasSubstr("\n  --http2 \\\n"));
  quillmox::testing::WriteFileBytes(dir_ / "index.html", "h2c\n");
  const quillmox::testing::TNghttpd h2c(dir_.path());
  start.Url = h2c.Url("/index.html");
  const std::string cleartext = request::CurlCommandFor(start, "GET", "", context);
  EXPECT_THAT(cleartext, HasSubstr("--http2-prior-knowledge"));
  EXPECT_EQ(RunWithBash(cleartext, dir_), 0) << cleartext;
  EXPECT_THAT(h2c.Log(), HasSubstr(":path: /index.html"));
  context.SessionOptions.HttpVersion = request::THttpVersion::Http2;
  EXPECT_THAT(request::CurlCommandFor(start, "GET", "", context), Not(HasSubstr("--http2")));
}

// Each step puts right the field the step before had spoiled, so every exception has a single
// cause. The type differs with the cause: runtime_error for what gives no request,
// invalid_argument for a Host header typed by hand, EHeaderValueError for a value with a line
// break in it.
TEST_F(CurlCommandTest, WhatCannotBeSentIsRefused) {
  request::TCookieJar jar;
  request::TRequestStart start;
  start.RepeatCount = "1";
  start.Url = "ftp://example.test/";
  EXPECT_THROW(request::CurlCommandFor(start, "GET", "", Context(jar)), std::runtime_error);
  start.Url = "http://example.test/?";
  // The loop runs from 5 to 1 and so has no first value, unlike the range 3 to 5 above, and there
  // is no first send to write down.
  start.Params = "n=#xhs5##xhe1#";
  EXPECT_THROW(request::CurlCommandFor(start, "GET", "", Context(jar)), std::runtime_error);
  start.Params = "";
  start.Headers = "Host: other.test";
  EXPECT_THROW(request::CurlCommandFor(start, "GET", "", Context(jar)), std::invalid_argument);
  start.Headers = "";
  // The line break would start a second header if it went out, so the value is refused, not
  // shortened.
  start.UserAgent = "x\r\nX-Injected: 1";
  EXPECT_THROW(request::CurlCommandFor(start, "GET", "", Context(jar)), request::EHeaderValueError);
}
