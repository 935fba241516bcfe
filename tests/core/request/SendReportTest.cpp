// The texts that say what a send did, from results built by hand: every failure kind's words, the
// parts of a status line, the cut of a long error body and the number forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/request/SendReport.h"
#include "core/text/AnsiText.h"

using namespace quillmox;
using request::TSendFailure;
using request::TSendResult;

namespace {

// Report texts come back in the ANSI code page. They are turned into UTF-8 here so that they
// compare equal to the UTF-8 literals of this test.
std::string U(const std::string& ansi) { return text::AnsiToUtf8(ansi); }

// Status 200 to 299 builds a success and any other status an HttpStatus failure, so 404 still
// carries a phrase and a body size like a normal answer. ReceivedBytes equals BodyBytes, meaning
// nothing was compressed, until a test changes it.
TSendResult Answered(long status, std::string phrase, std::size_t bytes) {
  TSendResult r = status >= 200 && status < 300 ? request::SendSucceeded(status)
                                                : request::SendFailed(TSendFailure::HttpStatus, "HTTP status", status);
  r.Method = "POST";
  r.ReasonPhrase = std::move(phrase);
  r.ElapsedMs = 38.4;
  r.BodyBytes = bytes;
  r.ReceivedBytes = static_cast<std::int64_t>(bytes);
  return r;
}

// The detail is given in UTF-8 and stored in ANSI, as the Chinese file name below needs. What code
// means depends on the kind: a time limit in ms, a byte limit, a redirect limit, a port, a
// certificate error, a proxy's status or another TSendFailure. The default reason occurs in no
// expected line, so a report that used it for the wrong kind would fail.
TSendResult Failed(TSendFailure kind, const std::string& detail = {}, long code = 0,
                   std::string reason = "curl said so") {
  TSendResult r = request::SendFailed(kind, std::move(reason), 0, text::Utf8ToAnsi(detail), code);
  r.Method = "GET";
  // 1.25 is exact in binary, so one decimal is a tie; the expected "1.2 ms" pins rounding to the
  // even digit, where rounding half up would give 1.3.
  r.ElapsedMs = 1.25;
  return r;
}

}  // namespace

TEST(SendReport, AnswersNameStatusRedirectsProxyTimeAndSize) {
  struct Case {
    TSendResult result;
    std::string line;
  };
  std::vector<Case> cases;
  cases.push_back({Answered(200, "OK", 1234), "POST 200 OK · 38 ms · 1,234 字节"});
  cases.push_back({Answered(404, "Not Found", 14), "POST 404 Not Found · 38 ms · 14 字节"});
  cases.push_back({Answered(204, "", 0), "POST 204 · 38 ms · 0 字节"});
  // Redirects and proxy stand between the phrase and the time. 11900 ms is also long enough to
  // switch the time to seconds, 11.9 s.
  TSendResult redirected = Answered(200, "OK", 7);
  redirected.Redirects = 2;
  redirected.Proxy = "127.0.0.1:3128";
  redirected.ElapsedMs = 11900;
  cases.push_back({redirected, "POST 200 OK · 跳转 2 次 · 经代理 127.0.0.1:3128 · 11.9 s · 7 字节"});
  // With a content encoding the plain byte count gives way to received and decoded sizes: 12 *
  // 1024 + 300 = 12588 bytes is 12.29 KB, shown as 12 KB, against 80 KB decoded.
  TSendResult compressed = Answered(200, "OK", std::size_t{80} * 1024);
  compressed.ReceivedBytes = 12 * 1024 + 300;
  compressed.ContentEncoding = "gzip";
  cases.push_back({compressed, "POST 200 OK · 38 ms · gzip 12 KB → 80 KB"});
  // "Identity" means no encoding whatever its case, so the line keeps the plain byte count.
  TSendResult identity = Answered(200, "OK", 5);
  identity.ContentEncoding = "Identity";
  cases.push_back({identity, "POST 200 OK · 38 ms · 5 字节"});
  for (const Case& c : cases) EXPECT_EQ(U(request::StatusText(c.result)), c.line);
}

TEST(SendReport, EveryFailureKindInPlainWords) {
  struct Case {
    TSendResult result;
    std::string line;
  };
  const std::vector<Case> cases = {
      {Failed(TSendFailure::ConnectionRefused, "127.0.0.1:9"), "GET 失败：连接被拒绝 (127.0.0.1:9) · 1.2 ms"},
      {Failed(TSendFailure::NameNotResolved, "nowhere.invalid"), "GET 失败：域名无法解析 (nowhere.invalid) · 1.2 ms"},
      {Failed(TSendFailure::ConnectFailed, "10.0.0.1:80", 0, "Network is unreachable"),
       "GET 失败：无法连接 (10.0.0.1:80)：Network is unreachable · 1.2 ms"},
      {Failed(TSendFailure::ConnectTimeout, "127.0.0.1:81", 6000),
       "GET 失败：连接超时 (127.0.0.1:81，6000 ms 内未连上) · 1.2 ms"},
      {Failed(TSendFailure::ReadTimeout, {}, 4000), "GET 失败：读取超时：4000 ms 内未收到任何数据 · 1.2 ms"},
      {Failed(TSendFailure::TlsHandshake, "wrong version number"),
       "GET 失败：TLS 握手失败：wrong version number · 1.2 ms"},
      {Failed(TSendFailure::TlsCertificate, "self-signed certificate", 18),
       "GET 失败：证书验证失败：自签名证书 (self-signed certificate) · 1.2 ms"},
      {Failed(TSendFailure::TlsCertificate, "certificate has expired", 10),
       "GET 失败：证书验证失败：证书已过期 (certificate has expired) · 1.2 ms"},
      {Failed(TSendFailure::TlsCertificate, "unable to get local issuer certificate", 20),
       "GET 失败：证书验证失败：签发机构不受信任 (unable to get local issuer certificate) · 1.2 ms"},
      {Failed(TSendFailure::TlsCertificate, "127.0.0.2", 0),
       "GET 失败：证书验证失败：证书与主机名不符 (127.0.0.2) · 1.2 ms"},
      {Failed(TSendFailure::TlsCertificate, "some rare problem", 9999),
       "GET 失败：证书验证失败：some rare problem · 1.2 ms"},
      {Failed(TSendFailure::TooManyRedirects, {}, 15), "GET 失败：跳转超过 15 次 · 1.2 ms"},
      {Failed(TSendFailure::AnswerTooLarge, {}, 1L << 30), "GET 失败：返回内容超过上限 1.0 GB · 1.2 ms"},
      {Failed(TSendFailure::BadContentEncoding, "gzip"),
       "GET 失败：返回内容无法按 gzip 解码（压缩数据损坏或编码不受支持） · 1.2 ms"},
      {Failed(TSendFailure::UploadFile, "uploads/没有.rar"), "GET 失败：上传文件无法打开：uploads/没有.rar"},
      {Failed(TSendFailure::ProxyPort, {}, 0), "GET 失败：代理端口不可用 (0)"},
      {Failed(TSendFailure::HeaderValue, "Referer"), "GET 失败：Referer 的值含有换行符或控制字符，未发送"},
      {Failed(TSendFailure::ProxyUnreachable, "127.0.0.1:8", static_cast<long>(TSendFailure::ConnectionRefused)),
       "GET 失败：代理服务器无法连接 (127.0.0.1:8)：连接被拒绝 · 1.2 ms"},
      {Failed(TSendFailure::ProxyRefused, {}, 407), "GET 失败：代理服务器拒绝：代理用户名或密码不对 (407) · 1.2 ms"},
      {Failed(TSendFailure::ProxyRefused, {}, 502), "GET 失败：代理服务器拒绝建立连接 (502) · 1.2 ms"},
      {Failed(TSendFailure::ConnectionLost, {}, 52), "GET 失败：服务器未返回任何内容就关闭了连接 · 1.2 ms"},
      {Failed(TSendFailure::ConnectionLost, {}, 18), "GET 失败：返回内容不完整：连接提前关闭 · 1.2 ms"},
      {Failed(TSendFailure::UnsupportedUrl, "ftp://127.0.0.1/x"), "GET 失败：不支持的协议 ftp（只支持 http 和 https）"},
      {Failed(TSendFailure::UnsupportedUrl, "not a url"), "GET 失败：无法识别的地址 (not a url)"},
      {Failed(TSendFailure::Other, {}, 0, "out of memory"), "GET 失败：通讯失败：out of memory · 1.2 ms"},
      {Failed(TSendFailure::SendTimeLimit, {}, 2000), "GET 失败：超过总时限：2000 ms 内未完成 · 1.2 ms"},
      {Failed(TSendFailure::TrustFile, "CA 文件 \"ca.der\" 中没有 PEM 格式的证书"),
       "GET 失败：CA 文件 \"ca.der\" 中没有 PEM 格式的证书，未发送"},
      {Failed(TSendFailure::CertificateChanged, "127.0.0.1:8443"),
       "GET 失败：证书已变更：127.0.0.1:8443 出示的证书不是已信任的那一张，未发送 · 1.2 ms"},
      {Failed(TSendFailure::ClientCertificate, "\"c.p12\" 的密码不对"),
       "GET 失败：客户端证书不可用：\"c.p12\" 的密码不对，未发送"},
      {Failed(TSendFailure::ClientCertRefused, "127.0.0.1:8443", 0),
       "GET 失败：服务器要求客户端证书 (127.0.0.1:8443) · 1.2 ms"},
      {Failed(TSendFailure::ClientCertRefused, "127.0.0.1:8443", 1),
       "GET 失败：服务器拒绝了客户端证书 (127.0.0.1:8443) · 1.2 ms"},
  };
  for (const Case& c : cases) EXPECT_EQ(U(request::StatusText(c.result)), c.line);
}

TEST(SendReport, AFailureAfterRedirectsAndThroughAProxySaysSo) {
  // The cause comes first, then redirects, proxy and time, in the same order as for an answer.
  TSendResult r = Failed(TSendFailure::ReadTimeout, {}, 200);
  r.Redirects = 1;
  r.Proxy = "127.0.0.1:3128";
  EXPECT_EQ(U(request::StatusText(r)),
            "GET 失败：读取超时：200 ms 内未收到任何数据 · 跳转 1 次 · 经代理 127.0.0.1:3128 · 1.2 ms");
  // For an unreachable proxy the code holds the inner failure kind, hence the cast. That leaves no
  // room for a time limit, so the inner cause reads just 连接超时 without milliseconds.
  TSendResult unreachable =
      Failed(TSendFailure::ProxyUnreachable, "127.0.0.1:3128", static_cast<long>(TSendFailure::ConnectTimeout));
  // The cause already names the proxy's address, so setting Proxy must not add a second mention.
  unreachable.Proxy = "127.0.0.1:3128";
  EXPECT_EQ(U(request::StatusText(unreachable)), "GET 失败：代理服务器无法连接 (127.0.0.1:3128)：连接超时 · 1.2 ms");
  TSendResult loop = Failed(TSendFailure::TooManyRedirects, {}, 15);
  // The cause already gives the limit of 15, so the redirect part is left out here too.
  loop.Redirects = 15;
  EXPECT_EQ(U(request::StatusText(loop)), "GET 失败：跳转超过 15 次 · 1.2 ms");
  // FailureCause gives the status and phrase without method, time or size, and an empty string for
  // a success.
  EXPECT_EQ(U(request::FailureCause(Answered(500, "Internal Server Error", 3))), "500 Internal Server Error");
  EXPECT_EQ(request::FailureCause(Answered(200, "OK", 3)), "");
}

// Settings that are not the defaults come last on every line of a send that went out.
TEST(SendReport, SettingNotesEndTheLineOfEverySendThatWentOut) {
  const std::vector<std::string> notes = {text::Gbk("未验证证书"), text::Gbk("总时限 2000 ms")};
  TSendResult answered = Answered(200, "OK", 5);
  answered.Notes = notes;
  EXPECT_EQ(U(request::StatusText(answered)), "POST 200 OK · 38 ms · 5 字节 · 未验证证书 · 总时限 2000 ms");
  TSendResult cut = Failed(TSendFailure::SendTimeLimit, {}, 2000);
  cut.Status = 200;
  cut.ReasonPhrase = "OK";
  cut.Notes = notes;
  EXPECT_EQ(U(request::StatusText(cut)),
            "GET 200 OK，失败：超过总时限：2000 ms 内未完成 · 1.2 ms · 未验证证书 · 总时限 2000 ms");
  TSendResult local = Failed(TSendFailure::ClientCertificate, "\"c.p12\" 不存在");
  local.Notes = notes;
  EXPECT_EQ(U(request::StatusText(local)), "GET 失败：客户端证书不可用：\"c.p12\" 不存在，未发送");
}

TEST(SendReport, ALongErrorBodyIsCutAtACharacterAndSaysWhatIsLeftOut) {
  // A body of exactly the limit is returned unchanged, without a note.
  const std::string small(request::kErrorBodyShownBytes, 'a');
  EXPECT_EQ(request::ShownErrorBody(small), small);
  // In code page 936 this character takes two bytes, so it straddles the limit in the text below.
  const std::string wide = text::Utf8ToAnsi("中");
  // One byte before the limit a double-byte character starts: it is left out whole.
  const std::string text = std::string(request::kErrorBodyShownBytes - 1, 'a') + wide + std::string(10, 'b');
  // The text has 65535 + 2 + 10 = 65547 bytes. The cut steps back to 65535 to keep the character
  // whole, so the note counts 12 bytes left out, not 11.
  const std::string shown = request::ShownErrorBody(text);
  const std::string note = text::Utf8ToAnsi("……（只显示前 64 KiB，另有 12 字节未显示）");
  EXPECT_EQ(shown, std::string(request::kErrorBodyShownBytes - 1, 'a') + "\r\n" + note);
  // Single bytes are cut exactly at the limit: 1,000,000 - 65,536 = 934,464 bytes remain. The
  // substr skips the shown part and leaves only the break and the note.
  const std::string big = std::string(1'000'000, 'x');
  EXPECT_EQ(U(request::ShownErrorBody(big).substr(request::kErrorBodyShownBytes)),
            "\r\n……（只显示前 64 KiB，另有 934,464 字节未显示）");
}

TEST(SendReport, PhaseTimesAndRunTotals) {
  request::TSendTimes times{0.12, 0.2, 3.5, 1.2, 5.3};
  EXPECT_EQ(U(request::PhaseTimesText(times)),
            "域名解析 0.1 ms · 连接 0.2 ms · TLS 3.5 ms · 首字节 1.2 ms · 合计 5.3 ms");
  times.Tls = 0;
  times.Total = 12.6;
  EXPECT_EQ(U(request::PhaseTimesText(times)), "域名解析 0.1 ms · 连接 0.2 ms · 首字节 1.2 ms · 合计 13 ms");
  EXPECT_EQ(U(request::RunTotalText(2000, 2, 11.94)), "完成 2000 次：1998 成功，2 失败，用时 11.9 s");
  EXPECT_EQ(U(request::RunTotalText(1, 0, 0.04)), "完成 1 次：1 成功，0 失败，用时 0.0 s");
  EXPECT_EQ(U(request::StoppedRunTotalText(122, 2000, 0, 2.44)),
            "〖已停止〗完成 122/2000 次：122 成功，0 失败，用时 2.4 s");
  EXPECT_EQ(U(request::StoppedRunTotalText(7, 0, 2, 0.5)), "〖已停止〗完成 7 次：5 成功，2 失败，用时 0.5 s");
}

TEST(SendReport, NumbersSizesAndDurations) {
  const std::vector<std::pair<std::uint64_t, std::string>> grouped = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {100000, "100,000"}};
  for (const auto& [value, text] : grouped) EXPECT_EQ(request::GroupedNumber(value), text);
  const std::vector<std::pair<std::uint64_t, std::string>> sizes = {
      {512, "512 字节"}, {1536, "1.5 KB"}, {80 * 1024, "80 KB"}, {3355443, "3.2 MB"}, {1ull << 30, "1.0 GB"}};
  for (const auto& [value, text] : sizes) EXPECT_EQ(U(request::SizeText(value)), text);
  const std::vector<std::pair<double, std::string>> durations = {
      {0.44, "0.4 ms"}, {38.4, "38 ms"}, {4012.2, "4,012 ms"}, {11940, "11.9 s"}};
  for (const auto& [value, text] : durations) EXPECT_EQ(request::DurationText(value), text);
}
