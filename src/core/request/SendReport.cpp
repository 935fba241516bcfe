#include "core/request/SendReport.h"

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/request/SocksProxy.h"
#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"
#include "core/text/GbkBytes.h"

namespace quillmox::request {
namespace {

// The texts below are written in UTF-8 here and go out as ANSI text.

std::string Joined(const std::vector<std::string>& parts) {
  static const std::string dot = text::Gbk(" · ");
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += dot;
    out += part;
  }
  return out;
}

std::string Fixed(double value, int decimals) {
  // snprintf cuts what does not fit and still ends it with a NUL, so a huge value gives shortened
  // digits and no overrun.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

// The verifier's result in plain words, empty for one without a common name.
std::string CertificateProblem(long verifyResult) {
  switch (verifyResult) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
      return text::Gbk("自签名证书");
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
      return text::Gbk("证书链中有不受信任的自签名证书");
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      return text::Gbk("签发机构不受信任");
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return text::Gbk("证书已过期");
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return text::Gbk("证书尚未生效");
    case X509_V_ERR_CERT_REVOKED:
      return text::Gbk("证书已被吊销");
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return text::Gbk("证书与主机名不符");
    default:
      return {};
  }
}

std::string ConnectProblem(TSendFailure kind, const TSendResult& result) {
  switch (kind) {
    case TSendFailure::NameNotResolved:
      return text::Gbk("域名无法解析");
    case TSendFailure::ConnectionRefused:
      return text::Gbk("连接被拒绝");
    case TSendFailure::ConnectTimeout:
      return text::Gbk("连接超时");
    default:
      return text::Gbk("无法连接：") + result.Reason;
  }
}

std::string LostConnection(long curlCode) {
  switch (curlCode) {
    case CURLE_GOT_NOTHING:
      return text::Gbk("服务器未返回任何内容就关闭了连接");
    case CURLE_PARTIAL_FILE:
      return text::Gbk("返回内容不完整：连接提前关闭");
    case CURLE_SEND_ERROR:
      return text::Gbk("发送请求时连接中断");
    default:
      return text::Gbk("接收返回内容时连接中断");
  }
}

std::string UnsupportedUrl(const std::string& url) {
  const std::size_t scheme = url.find("://");
  if (scheme != std::string::npos && scheme > 0) {
    const std::string name = text::LowerAscii(std::string_view(url).substr(0, scheme));
    if (name != "http" && name != "https")
      return text::Gbk("不支持的协议 ") + name + text::Gbk("（只支持 http 和 https）");
  }
  return text::Gbk("无法识别的地址 (") + url + ")";
}

// Failures found before anything went over the network carry no time.
bool Local(TSendFailure kind) {
  return kind == TSendFailure::UnsupportedUrl || kind == TSendFailure::UploadFile || kind == TSendFailure::ProxyPort ||
         kind == TSendFailure::HeaderValue || kind == TSendFailure::TrustFile ||
         kind == TSendFailure::ClientCertificate;
}

// Failures of an answer whose status line and head had come.
bool AfterTheHead(TSendFailure kind) {
  return kind == TSendFailure::ConnectionLost || kind == TSendFailure::CompressedCutShort ||
         kind == TSendFailure::BadContentEncoding || kind == TSendFailure::AnswerTooLarge ||
         kind == TSendFailure::ReadTimeout || kind == TSendFailure::BadFraming || kind == TSendFailure::SendTimeLimit;
}

std::string StatusAndPhrase(const TSendResult& result) {
  std::string text = std::to_string(result.Status);
  if (!result.ReasonPhrase.empty()) text += " " + result.ReasonPhrase;
  return text;
}

std::string BodySize(const TSendResult& result) {
  const bool decoded = !result.ContentEncoding.empty() && !text::EqualsNoCase(result.ContentEncoding, "identity");
  if (!decoded) return GroupedNumber(result.BodyBytes) + text::Gbk(" 字节");
  return result.ContentEncoding + " " + SizeText(static_cast<std::uint64_t>(result.ReceivedBytes)) + text::Gbk(" → ") +
         SizeText(result.BodyBytes);
}

}  // namespace

const std::string& StatusMark() {
  static const std::string text = text::Gbk("【状态】");
  return text;
}
const std::string& ErrorBodyMark() {
  static const std::string text = text::Gbk("【错误内容】");
  return text;
}
const std::string& TimesMark() {
  static const std::string text = text::Gbk("【耗时】");
  return text;
}
const std::string& CauseMark() {
  static const std::string text = text::Gbk("原因：");
  return text;
}

std::string FailureCause(const TSendResult& r) {
  if (r.Ok) return {};
  switch (r.Failure) {
    case TSendFailure::None:
    case TSendFailure::Other:
      if (r.DetailCode == CURLE_UNSUPPORTED_PROTOCOL) return text::Gbk("通讯失败：不支持的协议 (") + r.Reason + ")";
      return text::Gbk("通讯失败：") + r.Reason;
    case TSendFailure::HttpStatus:
      return StatusAndPhrase(r);
    case TSendFailure::UnsupportedUrl:
      return UnsupportedUrl(r.Detail);
    case TSendFailure::NameNotResolved:
    case TSendFailure::ConnectionRefused:
      return ConnectProblem(r.Failure, r) + " (" + r.Detail + ")";
    case TSendFailure::ConnectFailed:
      return text::Gbk("无法连接 (") + r.Detail + text::Gbk(")：") + r.Reason;
    case TSendFailure::ConnectTimeout:
      return text::Gbk("连接超时 (") + r.Detail + text::Gbk("，") + std::to_string(r.DetailCode) +
             text::Gbk(" ms 内未连上)");
    case TSendFailure::ReadTimeout:
      return text::Gbk("读取超时：") + std::to_string(r.DetailCode) + text::Gbk(" ms 内未收到任何数据");
    case TSendFailure::TlsHandshake:
      return text::Gbk("TLS 握手失败：") + r.Detail;
    case TSendFailure::TlsCertificate: {
      if (r.DetailCode == X509_V_OK) return text::Gbk("证书验证失败：证书与主机名不符 (") + r.Detail + ")";
      const std::string problem = CertificateProblem(r.DetailCode);
      return text::Gbk("证书验证失败：") + (problem.empty() ? r.Detail : problem + " (" + r.Detail + ")");
    }
    case TSendFailure::TooManyRedirects:
      return text::Gbk("跳转超过 ") + std::to_string(r.DetailCode) + text::Gbk(" 次");
    case TSendFailure::AnswerTooLarge:
      return text::Gbk("返回内容超过上限 ") + SizeText(static_cast<std::uint64_t>(r.DetailCode));
    case TSendFailure::BadContentEncoding:
      return text::Gbk("返回内容无法按 ") + r.Detail + text::Gbk(" 解码（压缩数据损坏或编码不受支持）");
    case TSendFailure::BadFraming:
      return text::Gbk("返回内容的格式有误：") + r.Detail;
    case TSendFailure::HeadersTooLarge:
      return text::Gbk("返回的头部过大：有一行超过 ") + SizeText(static_cast<std::uint64_t>(r.DetailCode)) +
             text::Gbk("（libcurl 的上限）");
    case TSendFailure::TlsTimeout:
      return text::Gbk("TLS 握手超时 (") + r.Detail + text::Gbk("，已连上，") + std::to_string(r.DetailCode) +
             text::Gbk(" ms 内未完成握手)");
    case TSendFailure::ProxyAuthRequired:
      return text::Gbk("代理服务器要求用户名和密码，但未填写 (") + std::to_string(r.DetailCode) + ")";
    case TSendFailure::CompressedCutShort:
      return text::Gbk("返回内容不完整：") + r.Detail + text::Gbk(" 压缩数据在结尾之前中断");
    case TSendFailure::UploadFile:
      return text::Gbk("上传文件无法打开：") + r.Detail;
    case TSendFailure::HeaderValue:
      return r.Detail + text::Gbk(" 的值含有换行符或控制字符，未发送");
    case TSendFailure::ProxyPort:
      return text::Gbk("代理端口不可用 (") + std::to_string(r.DetailCode) + ")";
    case TSendFailure::ProxyUnreachable:
      return text::Gbk("代理服务器无法连接 (") + r.Detail + text::Gbk(")：") +
             ConnectProblem(static_cast<TSendFailure>(r.DetailCode), r);
    case TSendFailure::ProxyRefused:
      if (r.DetailCode == 407 || r.DetailCode == 401) {
        return text::Gbk("代理服务器拒绝：代理用户名或密码不对 (") + std::to_string(r.DetailCode) + ")";
      }
      return text::Gbk("代理服务器拒绝建立连接 (") + std::to_string(r.DetailCode) + ")";
    case TSendFailure::SocksRefused:
      return SocksRefusalCause(r);
    case TSendFailure::ConnectionLost:
      return LostConnection(r.DetailCode);
    case TSendFailure::Stopped:
      return text::Gbk("已停止（发送中被中断）");
    case TSendFailure::SendTimeLimit:
      return text::Gbk("超过总时限：") + std::to_string(r.DetailCode) + text::Gbk(" ms 内未完成");
    case TSendFailure::TrustFile:
      return r.Detail + text::Gbk("，未发送");
    case TSendFailure::CertificateChanged:
      return text::Gbk("证书已变更：") + r.Detail + text::Gbk(" 出示的证书不是已信任的那一张，未发送");
    case TSendFailure::ClientCertificate:
      return text::Gbk("客户端证书不可用：") + r.Detail + text::Gbk("，未发送");
    case TSendFailure::ClientCertRefused:
      if (r.DetailCode == 0) return text::Gbk("服务器要求客户端证书 (") + r.Detail + ")";
      return text::Gbk("服务器拒绝了客户端证书 (") + r.Detail + ")";
  }
  return text::Gbk("通讯失败：") + r.Reason;
}

void AddStatusPart(std::string& status, std::string_view part) {
  static const std::string dot = text::Gbk(" · ");
  status += dot;
  status += part;
}

std::string StatusText(const TSendResult& r) {
  std::vector<std::string> parts;
  const bool answered = r.Ok || r.Failure == TSendFailure::HttpStatus;
  // A status came and then the body failed: the status stays in view beside the cause.
  const bool statusThenFailure = !answered && r.Status >= 100 && AfterTheHead(r.Failure);
  if (statusThenFailure) {
    parts.push_back(r.Method + " " + StatusAndPhrase(r) + text::Gbk("，失败：") + FailureCause(r));
  } else {
    parts.push_back(r.Method + " " + (answered ? StatusAndPhrase(r) : text::Gbk("失败：") + FailureCause(r)));
  }
  if (r.Redirects > 0 && r.Failure != TSendFailure::TooManyRedirects) {
    parts.push_back(text::Gbk("跳转 ") + std::to_string(r.Redirects) + text::Gbk(" 次"));
  }
  // A failure that is the proxy's own names it already.
  const bool namesProxy = r.Failure == TSendFailure::ProxyUnreachable || r.Failure == TSendFailure::ProxyPort ||
                          r.Failure == TSendFailure::SocksRefused;
  // A send that failed before it went out went through no proxy.
  if (!r.Proxy.empty() && !namesProxy && !Local(r.Failure)) parts.push_back(text::Gbk("经代理 ") + r.Proxy);
  // Named only when the options chose HTTP/2 or reuse, and only for an answer that came.
  if (!r.Protocol.empty() && r.Status >= 100) parts.push_back(r.Protocol);
  if (r.Connection != TConnectionUse::Unreported && r.Status >= 100) {
    parts.push_back(text::Gbk(r.Connection == TConnectionUse::Reused ? "复用连接" : "新建连接"));
  }
  if (answered || !Local(r.Failure)) parts.push_back(DurationText(r.ElapsedMs));
  if (answered) parts.push_back(BodySize(r));
  // Settings say nothing about a send that never went out.
  if (!Local(r.Failure)) parts.insert(parts.end(), r.Notes.begin(), r.Notes.end());
  return Joined(parts);
}

std::string ShownErrorBody(std::string_view text) {
  if (text.size() <= kErrorBodyShownBytes) return std::string(text);
  std::size_t cut = 0;
  while (cut < kErrorBodyShownBytes) {
    const std::size_t width = text::IsGbkLeadByte(text[cut]) && cut + 1 < text.size() ? 2 : 1;
    if (cut + width > kErrorBodyShownBytes) break;
    cut += width;
  }
  return std::string(text.substr(0, cut)) + "\r\n" + text::Gbk("……（只显示前 64 KiB，另有 ") +
         GroupedNumber(text.size() - cut) + text::Gbk(" 字节未显示）");
}

std::string PhaseTimesText(const TSendTimes& t) {
  std::vector<std::string> parts = {text::Gbk("域名解析 ") + DurationText(t.Lookup),
                                    text::Gbk("连接 ") + DurationText(t.Connect)};
  if (t.Tls > 0) parts.push_back("TLS " + DurationText(t.Tls));
  // No first byte when none came.
  if (t.FirstByte > 0) parts.push_back(text::Gbk("首字节 ") + DurationText(t.FirstByte));
  parts.push_back(text::Gbk("合计 ") + DurationText(t.Total));
  return Joined(parts);
}

std::string RunTotalText(std::size_t sends, std::size_t failed, double seconds) {
  return text::Gbk("完成 ") + std::to_string(sends) + text::Gbk(" 次：") + std::to_string(sends - failed) +
         text::Gbk(" 成功，") + std::to_string(failed) + text::Gbk(" 失败，用时 ") + Fixed(seconds, 1) + " s";
}

std::string StoppedRunTotalText(std::size_t completed, std::uint64_t planned, std::size_t failed, double seconds) {
  std::string count = std::to_string(completed);
  if (planned > 0) count += "/" + std::to_string(planned);
  return text::Gbk("〖已停止〗完成 ") + count + text::Gbk(" 次：") + std::to_string(completed - failed) +
         text::Gbk(" 成功，") + std::to_string(failed) + text::Gbk(" 失败，用时 ") + Fixed(seconds, 1) + " s";
}

std::string GroupedNumber(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left, itself included, are a multiple of three:
    // in 1234567 at i = 1 (six left) and i = 4 (three left). The test i > 0 keeps "123" from
    // starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string SizeText(std::uint64_t bytes) {
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
  if (bytes < 1024) return std::to_string(bytes) + text::Gbk(" 字节");
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  while (value >= 1024 && unit + 1 < std::size(kUnits)) {
    value /= 1024;
    ++unit;
  }
  return Fixed(value, value < 10 ? 1 : 0) + " " + kUnits[unit];
}

std::string DurationText(double ms) {
  if (ms < 10) return Fixed(ms, 1) + " ms";
  if (ms < 10000) return GroupedNumber(static_cast<std::uint64_t>(std::llround(ms))) + " ms";
  return Fixed(ms / 1000, 1) + " s";
}

}  // namespace quillmox::request
