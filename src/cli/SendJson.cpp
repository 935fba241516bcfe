#include "cli/SendJson.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "core/request/AnswerCharset.h"
#include "core/request/SendReport.h"
#include "core/text/AnsiText.h"
#include "core/text/CharsetDecoder.h"
#include "core/text/Codecs.h"
#include "core/text/Trim.h"

namespace quillmox::cli {
namespace {

// Keys in the order written, so that a line reads from "type" on.
using json = nlohmann::ordered_json;
using request::TSendFailure;

// Program text is GBK; bytes from the server that are valid UTF-8 already are taken as they are.
std::string Utf8Of(const std::string& bytes) {
  // The decoded text is thrown away; the call is made for its verdict on whether the bytes are
  // valid UTF-8.
  std::u16string ignored;
  return text::DecodeUtf8(bytes, ignored) ? bytes : text::AnsiToUtf8(bytes);
}

// Empty text becomes null, not "", so a reader can test for absence directly.
json OrNull(const std::string& text) { return text.empty() ? json(nullptr) : json(Utf8Of(text)); }

const char* FailureName(TSendFailure failure) {
  switch (failure) {
    case TSendFailure::None:
      return "none";
    case TSendFailure::HttpStatus:
      return "http-status";
    case TSendFailure::UnsupportedUrl:
      return "unsupported-url";
    case TSendFailure::NameNotResolved:
      return "name-not-resolved";
    case TSendFailure::ConnectionRefused:
      return "connection-refused";
    case TSendFailure::ConnectFailed:
      return "connect-failed";
    case TSendFailure::ConnectTimeout:
      return "connect-timeout";
    case TSendFailure::ReadTimeout:
      return "read-timeout";
    case TSendFailure::TlsHandshake:
      return "tls-handshake";
    case TSendFailure::TlsCertificate:
      return "tls-certificate";
    case TSendFailure::TooManyRedirects:
      return "too-many-redirects";
    case TSendFailure::AnswerTooLarge:
      return "answer-too-large";
    case TSendFailure::BadContentEncoding:
      return "bad-content-encoding";
    case TSendFailure::CompressedCutShort:
      return "compressed-cut-short";
    case TSendFailure::BadFraming:
      return "bad-framing";
    case TSendFailure::HeadersTooLarge:
      return "headers-too-large";
    case TSendFailure::TlsTimeout:
      return "tls-timeout";
    case TSendFailure::ProxyAuthRequired:
      return "proxy-auth-required";
    case TSendFailure::UploadFile:
      return "upload-file";
    case TSendFailure::HeaderValue:
      return "header-value";
    case TSendFailure::ProxyPort:
      return "proxy-port";
    case TSendFailure::ProxyUnreachable:
      return "proxy-unreachable";
    case TSendFailure::ProxyRefused:
      return "proxy-refused";
    case TSendFailure::SocksRefused:
      return "socks-refused";
    case TSendFailure::ConnectionLost:
      return "connection-lost";
    case TSendFailure::Stopped:
      return "stopped";
    case TSendFailure::SendTimeLimit:
      return "send-time-limit";
    case TSendFailure::TrustFile:
      return "trust-file";
    case TSendFailure::CertificateChanged:
      return "certificate-changed";
    case TSendFailure::ClientCertificate:
      return "client-certificate";
    case TSendFailure::ClientCertRefused:
      return "client-certificate-refused";
    case TSendFailure::Other:
      return "other";
  }
  return "other";
}

json Headers(const std::vector<std::string>& lines) {
  json pairs = json::array();
  for (const std::string& line : lines) {
    const std::size_t colon = line.find(':');
    const std::string value =
        colon == std::string::npos
            ? std::string()
            : std::string(text::TrimLeadingSpacesAndTabs(std::string_view(line).substr(colon + 1)));
    pairs.push_back(json::array({Utf8Of(line.substr(0, colon)), Utf8Of(value)}));
  }
  return pairs;
}

// Milliseconds to the microsecond, as curl measures them.
double Ms(double milliseconds) { return std::round(milliseconds * 1000) / 1000; }

// The body as the automatic reading read it for the log, as UTF-8; base64 for a body that is no
// text (an image, a zip, bytes with NULs), as for one without a charset.
void WithDecodedBody(json& object, const request::TSendRecord& send) {
  const std::string& body = send.Session->LastBody();
  object["charset"] = nullptr;
  object["charset_source"] = nullptr;
  if (!send.Charset) return;
  if (request::IsBinaryBody(body, request::ContentTypeOf(send.Session->LastResponseHeaders()), *send.Charset)) {
    object["body"] = text::Base64Encode(body);
    object["body_base64"] = true;
    return;
  }
  const text::TCharsetChoice& choice = send.Charset->Choice;
  object["body"] = text::DecodeToUtf8(std::string_view(body).substr(choice.BomBytes), choice.Charset);
  object["body_base64"] = false;
  object["charset"] = choice.Charset.Name;
  object["charset_source"] = request::CharsetSourceName(choice.Source);
}

// An indent of -1 gives compact output, and line breaks inside strings are escaped, so the newline
// added here is the one raw line break in the result.
std::string Line(const json& object) {
  // Every text went through Utf8Of; replace stands guard all the same, so no line is ever lost.
  return object.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace

const char* SendFailureName(request::TSendFailure failure) { return FailureName(failure); }

std::string SendJsonLine(const request::TSendRecord& send, bool decodedBody, const TSendChecks& checks) {
  const request::TSendResult& r = send.Session->LastResult();
  // An error status that the assertions on the status accepted is no failure.
  const bool sessionOk = r.Ok || send.StatusAccepted;
  const std::string& body = send.Session->LastBody();
  std::u16string ignored;
  const bool utf8Body = text::DecodeUtf8(body, ignored);
  json object = {
      {"type", "send"},
      {"index", send.Index},
      {"method", r.Method},
      {"url", text::AnsiToUtf8(send.Url)},
      {"params", text::AnsiToUtf8(send.Params)},
      {"ok", send.Ok()},
      {"status", r.Status},
      {"reason", Utf8Of(r.ReasonPhrase)},
      {"failure", sessionOk ? (send.StepFailure.empty() ? json(nullptr) : json("step")) : json(FailureName(r.Failure))},
      {"error", sessionOk ? (send.StepFailure.empty() ? json(nullptr) : json(text::AnsiToUtf8(send.StepFailure)))
                          : json(text::AnsiToUtf8(request::FailureCause(r)))},
      {"status_line", text::AnsiToUtf8(send.Status)},
      {"redirects", r.Redirects},
      {"proxy", OrNull(r.Proxy)},
      {"times_ms",
       {{"lookup", Ms(r.Times.Lookup)},
        {"connect", Ms(r.Times.Connect)},
        {"tls", Ms(r.Times.Tls)},
        {"first_byte", Ms(r.Times.FirstByte)},
        {"total", Ms(r.Times.Total)}}},
      {"elapsed_ms", Ms(r.ElapsedMs)},
      {"bytes", r.ReceivedBytes},
      {"decoded_bytes", r.BodyBytes},
      {"content_encoding", OrNull(r.ContentEncoding)},
      {"headers", Headers(send.Session->LastResponseHeaders())},
      {"body", utf8Body ? body : text::Base64Encode(body)},
      {"body_base64", !utf8Body},
  };
  if (decodedBody) WithDecodedBody(object, send);
  if (!checks.Record.empty()) object["record"] = text::AnsiToUtf8(checks.Record);
  if (!checks.Row.empty()) object["row"] = text::AnsiToUtf8(checks.Row);
  if (checks.HasAssertions) {
    json assertions = json::array();
    for (const request::TAssertionResult& result : checks.Assertions) {
      assertions.push_back(
          {{"text", text::AnsiToUtf8(result.Text)}, {"ok", result.Ok}, {"actual", text::AnsiToUtf8(result.Actual)}});
    }
    object["assertions"] = std::move(assertions);
  }
  return Line(object);
}

// The count of successes is derived: 3 sends with 1 failed give 2. Seconds become milliseconds
// before rounding, so 1.2345678 s is written as 1234.568.
std::string TotalsJsonLine(const request::TRunSummary& summary, int exitStatus) {
  const json object = {
      {"type", "totals"},
      {"sends", summary.Sends},
      {"succeeded", summary.Sends - summary.FailedSends},
      {"failed", summary.FailedSends},
      {"error_entry", summary.ErrorEntry},
      {"stopped", summary.Stopped},
      {"planned", summary.Planned},
      {"error", summary.ErrorEntry ? json(text::AnsiToUtf8(summary.ErrorCause)) : json(nullptr)},
      {"elapsed_ms", Ms(summary.ElapsedSeconds * 1000)},
      {"exit_status", exitStatus},
  };
  return Line(object);
}

}  // namespace quillmox::cli
