#include "core/request/MyQQ.h"

#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>
#include <optional>

#include "core/request/AnswerBuffer.h"
#include "core/request/ConnectionCache.h"
#include "core/request/ContentDecoder.h"
#include "core/request/CookieJar.h"
#include "core/request/CurlEasy.h"
#include "core/request/FormValues.h"
#include "core/request/HostsResolve.h"
#include "core/request/Methods.h"
#include "core/request/Multipart.h"
#include "core/request/ProxyEnvironment.h"
#include "core/request/ProxySettings.h"
#include "core/request/RunControl.h"
#include "core/request/SettingNotes.h"
#include "core/request/SocksProxy.h"
#include "core/request/TlsSetup.h"
#include "core/request/TrustStore.h"
#include "core/request/Url.h"
#include "core/request/UrlCredentials.h"
#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"
#include "core/text/Codecs.h"
#include "core/text/ParseInteger.h"
#include "core/text/Trim.h"

namespace quillmox::request {
namespace {

using Clock = std::chrono::steady_clock;

// What one request/answer exchange collects through curl's callbacks.
struct THop {
  TAnswerBuffer* Body = nullptr;
  // Takes a success's body in Body's place when set; Body then gets a copy only with KeepBytes.
  IAnswerSink* Sink = nullptr;
  bool KeepBytes = false;
  bool BodyBegan = false;
  bool ToSink = false;  // decided when the body begins, by its status
  std::size_t Received = 0;
  std::size_t Limit = 0;
  bool OverLimit = false;
  bool TimedOut = false;
  // The Content-Encoding is undone here, not by curl, which takes a compressed stream cut short
  // for a whole answer; made when the body begins.
  std::unique_ptr<TContentDecoder> Decoder;
  bool Undecodable = false;  // the compressed data is corrupt
  std::string Framing;       // what makes the answer's framing unreadable (ANSI text), found here
  // The empty line that ends the header block of the latest status line arrived.
  bool HeadEnded = false;
  std::string StatusLine;
  std::vector<std::string> Headers;
  Clock::time_point LastActivity = Clock::now();
  curl_off_t LastDown = -1;
  curl_off_t LastUp = -1;
  std::chrono::milliseconds ReadTimeout{};
  CURL* Handle = nullptr;
};

std::optional<std::string> HeaderValue(const std::vector<std::string>& headers, std::string_view name);

// The differing values of the head's Content-Length fields, as the failure names them; nothing when
// there is at most one value (a list of equal values is one value).
std::optional<std::string> ConflictingContentLengths(const std::vector<std::string>& headers) {
  std::vector<std::string> values;
  for (const std::string& line : headers) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || !text::EqualsNoCase(std::string_view(line).substr(0, colon), "Content-Length")) {
      continue;
    }
    std::string_view list = std::string_view(line).substr(colon + 1);
    while (!list.empty()) {
      const std::size_t comma = std::min(list.find(','), list.size());
      std::string_view value = list.substr(0, comma);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      if (std::find(values.begin(), values.end(), value) == values.end()) values.emplace_back(value);
      list.remove_prefix(std::min(comma + 1, list.size()));
    }
  }
  if (values.size() < 2) return std::nullopt;
  std::string joined;
  for (const std::string& value : values) joined += (joined.empty() ? "" : text::Utf8ToAnsi("、")) + value;
  return text::Utf8ToAnsi("Content-Length 有不同的值（") + joined + text::Utf8ToAnsi("），无法确定返回内容在哪里结束");
}

// One piece of the decoded body: into the sink or the body, within the answer limit.
bool TakeDecoded(THop& hop, std::string_view piece) {
  if (piece.size() > hop.Limit || hop.Received > hop.Limit - piece.size()) {
    hop.OverLimit = true;
    return false;
  }
  hop.Received += piece.size();
  if (hop.ToSink && !hop.Sink->Append(piece)) {
    hop.OverLimit = true;
    return false;
  }
  if (!hop.ToSink || hop.KeepBytes) hop.Body->Append(piece);
  return true;
}

// The body's length when it is known before it arrives: a Content-Length over bytes that are
// neither chunked nor to be decoded, capped at the answer limit (a longer answer fails there).
std::optional<std::size_t> KnownBodyLength(const THop& hop) {
  if (hop.Decoder->Decodes() || HeaderValue(hop.Headers, "Transfer-Encoding")) return std::nullopt;
  const std::optional<std::string> value = HeaderValue(hop.Headers, "Content-Length");
  if (!value || value->empty()) return std::nullopt;
  std::uint64_t length = 0;
  const char* const end = value->data() + value->size();
  const auto [stop, error] = std::from_chars(value->data(), end, length);
  if (error != std::errc() || stop != end) return std::nullopt;
  return static_cast<std::size_t>(std::min<std::uint64_t>(length, hop.Limit));
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* hop = static_cast<THop*>(user);
  const std::size_t n = size * count;
  hop->LastActivity = Clock::now();
  try {
    if (!hop->BodyBegan) {
      hop->BodyBegan = true;
      long status = 0;
      Curl().easy_getinfo(hop->Handle, CURLINFO_RESPONSE_CODE, &status);
      // An error status's body is kept whole for the error entry, as in every mode.
      hop->ToSink = hop->Sink != nullptr && status >= 200 && status <= 299;
      hop->Decoder = std::make_unique<TContentDecoder>(HeaderValue(hop->Headers, "Content-Encoding").value_or(""));
      if (const std::optional<std::size_t> length = KnownBodyLength(*hop)) {
        if (hop->ToSink) hop->Sink->Expect(*length);
        if (!hop->ToSink || hop->KeepBytes) hop->Body->Expect(*length);
      }
    }
    const bool taken = hop->Decoder->Feed(std::string_view(data, n),
                                          [hop](std::string_view piece) { return TakeDecoded(*hop, piece); });
    return taken ? n : 0;
  } catch (const EContentDecodingError&) {
    hop->Undecodable = true;
    return 0;
  } catch (...) {
    hop->OverLimit = true;
    return 0;
  }
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* hop = static_cast<THop*>(user);
  const std::size_t n = size * count;
  hop->LastActivity = Clock::now();
  try {
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.starts_with("HTTP/")) {
      // curl writes an HTTP/2 status as "HTTP/2 200 ", a blank where no reason phrase can be.
      if (line.starts_with("HTTP/2 ") || line.starts_with("HTTP/3 ")) line.erase(line.find_last_not_of(' ') + 1);
      // Every status line (an interim 1xx included) starts the header set afresh.
      hop->StatusLine = std::move(line);
      hop->Headers.clear();
      hop->HeadEnded = false;
    } else if (!line.empty()) {
      hop->Headers.push_back(std::move(line));
    } else {
      hop->HeadEnded = true;
      // Two lengths that differ leave the answer's end unknown (RFC 9112, section 6.3): refused.
      if (const auto conflict = ConflictingContentLengths(hop->Headers)) {
        hop->Framing = *conflict;
        return 0;
      }
    }
  } catch (...) {
    return 0;
  }
  return n;
}

// The read time-out is silence: no byte in either direction for that long once the connection
// stands. Until then the connect time-out governs.
int OnProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto* hop = static_cast<THop*>(user);
  const Clock::time_point now = Clock::now();
  if (down != hop->LastDown || up != hop->LastUp) {
    hop->LastDown = down;
    hop->LastUp = up;
    hop->LastActivity = now;
  }
  curl_off_t ready = 0;
  if (Curl().easy_getinfo(hop->Handle, CURLINFO_PRETRANSFER_TIME_T, &ready) != CURLE_OK || ready == 0) {
    hop->LastActivity = now;
    return 0;
  }
  if (now - hop->LastActivity > hop->ReadTimeout) {
    hop->TimedOut = true;
    return 1;
  }
  return 0;
}

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<std::string> HeaderValue(const std::vector<std::string>& headers, std::string_view name) {
  for (const std::string& line : headers) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || !text::EqualsNoCase(std::string_view(line).substr(0, colon), name)) continue;
    return std::string(text::TrimSpacesAndTabs(std::string_view(line).substr(colon + 1)));
  }
  return std::nullopt;
}

// What the next hop asks for: redirects change the URL, and a 303 the method and body as well.
struct THopRequest {
  std::string Url;
  std::string Method;
  std::string Body;
  bool Multipart = false;  // the body is multipart, its Content-Type goes after its length
};

// The Location to follow, or nothing when the answer is final (no redirect status, or no Location).
std::optional<std::string> RedirectLocation(long status, const std::vector<std::string>& headers) {
  if (!IsRedirect(status)) return std::nullopt;
  return HeaderValue(headers, "Location");
}

void FollowRedirect(THopRequest& next, const TUrl& from, std::string_view location, long status) {
  next.Url = ResolveReference(from, location);
  if (status == 303) {
    next.Method = "GET";
    next.Body.clear();
    next.Multipart = false;
  }
}

// A whole answer is a success only with a 2xx status.
TSendResult FinalOutcome(long status) {
  if (status < 200 || status > 299) {
    return SendFailed(TSendFailure::HttpStatus, "HTTP status " + std::to_string(status), status);
  }
  return SendSucceeded(status);
}

// What every hop sets alike: redirects left to Send, TLS 1.2 or later with the peer verified, and
// the callbacks that fill the hop. The HTTP version and the connection follow the route
// (SetConnectionUse: HTTP/1.1 on a fresh connection closed after the answer, unless the options say otherwise).
void SetUpHandle(TCurlEasy& easy, THop& hop, char* errorText, const TMyQQOptions& options) {
  easy.Set(CURLOPT_NOSIGNAL, 1L);
  easy.Set(CURLOPT_ERRORBUFFER, errorText);
  easy.Set(CURLOPT_PROTOCOLS_STR, "http,https");
  easy.Set(CURLOPT_FOLLOWLOCATION, 0L);
  easy.Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.ConnectTimeout.count()));
  easy.Set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  easy.Set(CURLOPT_SSL_VERIFYPEER, 1L);
  easy.Set(CURLOPT_SSL_VERIFYHOST, 2L);
  // Accept-Encoding goes out from the list of AddRequestHeaders, in its place and as written there;
  // curl is not asked to decode (OnBody does, TContentDecoder), so it passes the bytes as they came.
  easy.Set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
  easy.Set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  easy.Set(CURLOPT_WRITEFUNCTION, OnBody);
  easy.Set(CURLOPT_WRITEDATA, &hop);
  easy.Set(CURLOPT_HEADERFUNCTION, OnHeader);
  easy.Set(CURLOPT_HEADERDATA, &hop);
  easy.Set(CURLOPT_XFERINFOFUNCTION, OnProgress);
  easy.Set(CURLOPT_XFERINFODATA, &hop);
  easy.Set(CURLOPT_NOPROGRESS, 0L);
}

// The method on the request line, and the body as it is, with no "Expect: 100-continue" pause
// before it. HEAD asks for no answer body; a method other than GET and POST is named to curl, which
// otherwise sends what GET (no body) or POST (a body) sends.
void SetMethodAndBody(TCurlEasy& easy, const std::string& method, bool sendsBody, const std::string& body,
                      const std::string& multipartType) {
  if (method == "HEAD") {
    easy.Set(CURLOPT_NOBODY, 1L);
    return;
  }
  if (!sendsBody) {
    easy.Set(CURLOPT_HTTPGET, 1L);
    if (method != "GET") easy.Set(CURLOPT_CUSTOMREQUEST, method.c_str());
    return;
  }
  easy.AddHeader("Expect:");
  if (!multipartType.empty()) {
    // Where curl's own form writer puts them, so a curl command with -F sends the same head.
    easy.AddHeader("Content-Length: " + std::to_string(body.size()));
    easy.AddHeader("Content-Type: " + multipartType);
  }
  easy.Set(CURLOPT_POST, 1L);
  easy.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  easy.Set(CURLOPT_POSTFIELDS, body.data());
  if (method != "POST") easy.Set(CURLOPT_CUSTOMREQUEST, method.c_str());
}

std::string FailureReason(CURLcode code, const THop& hop, const char* errorText, const TMyQQOptions& options) {
  if (options.Stop != nullptr && options.Stop->Raised()) return TMyQQ::kStoppedReason;
  if (hop.TimedOut) {
    return "read time-out: nothing received for " + std::to_string(options.ReadTimeout.count()) + " ms";
  }
  if (hop.OverLimit) return "answer larger than " + std::to_string(options.MaxAnswerBytes) + " bytes";
  std::string reason = Curl().easy_strerror(code);
  if (errorText[0] != '\0') reason += std::string(": ") + errorText;
  return reason;
}

// A certificate the verifier or curl's host-name check refused: the verifier's result and text,
// or the host name when the certificate is for another one.
void CertificateFailure(TSendResult& result, CURLcode code, const char* errorText, CURL* handle,
                        const std::string& host) {
  long verify = 0;
  Curl().easy_getinfo(handle, CURLINFO_SSL_VERIFYRESULT, &verify);
  result.Failure = TSendFailure::TlsCertificate;
  // curl checks the host name itself after the verifier passed the chain; only its text tells.
  const std::string_view curlText(errorText);
  if (curlText.find("host name") != std::string_view::npos || curlText.find("subject name") != std::string_view::npos) {
    result.DetailCode = X509_V_OK;
    result.Detail = host;
  } else if (verify != X509_V_OK && verify != X509_V_ERR_UNSPECIFIED) {
    result.DetailCode = verify;
    result.Detail = X509_verify_cert_error_string(verify);
  } else {
    result.DetailCode = X509_V_ERR_UNSPECIFIED;
    result.Detail = errorText[0] != '\0' ? errorText : Curl().easy_strerror(code);
  }
}

TSendResult SendTimeLimitReached(const TMyQQOptions& options, long status) {
  return SendFailed(TSendFailure::SendTimeLimit,
                    "the whole send took longer than " + std::to_string(options.MaxTime.count()) + " ms", status, {},
                    static_cast<long>(options.MaxTime.count()));
}

bool RequestWentOut(CURL* handle) {
  curl_off_t ready = 0;
  Curl().easy_getinfo(handle, CURLINFO_PRETRANSFER_TIME_T, &ready);
  return ready > 0;
}

bool TcpConnected(CURL* handle) {
  curl_off_t connected = 0;
  Curl().easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connected);
  return connected > 0;
}

// Where a failed exchange went wrong, in the terms of TSendFailure. `peer` is the host:port curl
// connected to: the server's, or the proxy's when one is used.
void ClassifyFailure(TSendResult& result, CURLcode code, const THop& hop, const char* errorText,
                     const TMyQQOptions& options, CURL* handle, bool viaProxy, bool https, const std::string& peer,
                     const std::string& host) {
  long connectCode = 0;
  Curl().easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &connectCode);
  TSendFailure connectFailure = TSendFailure::None;
  if (options.Stop != nullptr && options.Stop->Raised()) {
    result.Failure = TSendFailure::Stopped;
    return;
  }
  if (hop.TimedOut) {
    result.Failure = TSendFailure::ReadTimeout;
    result.DetailCode = static_cast<long>(options.ReadTimeout.count());
  } else if (hop.OverLimit) {
    result.Failure = TSendFailure::AnswerTooLarge;
    result.DetailCode = static_cast<long>(std::min<std::size_t>(options.MaxAnswerBytes, LONG_MAX));
  } else if (viaProxy && connectCode >= 300) {
    result.Failure = TSendFailure::ProxyRefused;
    result.DetailCode = connectCode;
  } else if (viaProxy && code == CURLE_PROXY) {
    ClassifySocksFailure(result, handle, peer, host);
  } else if (code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_RESOLVE_PROXY) {
    connectFailure = TSendFailure::NameNotResolved;
  } else if (code == CURLE_COULDNT_CONNECT) {
    long osError = 0;
    Curl().easy_getinfo(handle, CURLINFO_OS_ERRNO, &osError);
    connectFailure = osError == ECONNREFUSED ? TSendFailure::ConnectionRefused : TSendFailure::ConnectFailed;
  } else if (!hop.Framing.empty()) {
    result.Failure = TSendFailure::BadFraming;
    result.Detail = hop.Framing;
  } else if (code == CURLE_OPERATION_TIMEDOUT && !viaProxy && https &&
             (TcpConnected(handle) ||
              std::string_view(errorText).find("SSL connection timeout") != std::string_view::npos)) {
    // The connect time-out covers the handshake too; past the TCP connect, it was the handshake.
    result.Failure = TSendFailure::TlsTimeout;
    result.Detail = peer;
    result.DetailCode = static_cast<long>(options.ConnectTimeout.count());
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    // The connect time-out is the only time limit curl itself keeps.
    connectFailure = TSendFailure::ConnectTimeout;
  } else if (code == CURLE_PEER_FAILED_VERIFICATION) {
    CertificateFailure(result, code, errorText, handle, host);
  } else if (code == CURLE_SSL_CONNECT_ERROR || code == CURLE_SSL_CERTPROBLEM || code == CURLE_SSL_CIPHER ||
             code == CURLE_SSL_CACERT_BADFILE || code == CURLE_USE_SSL_FAILED) {
    result.Failure = TSendFailure::TlsHandshake;
    result.Detail = errorText[0] != '\0' ? errorText : Curl().easy_strerror(code);
  } else if (code == CURLE_BAD_CONTENT_ENCODING || hop.Undecodable) {
    result.Failure = TSendFailure::BadContentEncoding;
    result.Detail = HeaderValue(hop.Headers, "Content-Encoding").value_or("");
  } else if (code == CURLE_RECV_ERROR && std::string_view(errorText).find("chunked") != std::string_view::npos) {
    result.Failure = TSendFailure::BadFraming;
    result.Detail = text::Utf8ToAnsi("分块传输（chunked）的长度行不是十六进制数");
  } else if (code == CURLE_OUT_OF_MEMORY && !hop.HeadEnded && !hop.StatusLine.empty()) {
    // curl refuses a header line over its limit with the words of a full memory.
    result.Failure = TSendFailure::HeadersTooLarge;
    result.DetailCode = CURL_MAX_HTTP_HEADER;
  } else if (code == CURLE_GOT_NOTHING || code == CURLE_PARTIAL_FILE || code == CURLE_RECV_ERROR ||
             code == CURLE_SEND_ERROR) {
    result.Failure = TSendFailure::ConnectionLost;
    result.DetailCode = code;
  } else {
    result.Failure = TSendFailure::Other;
    result.DetailCode = code;
  }
  if (connectFailure == TSendFailure::None) return;
  if (viaProxy) {
    result.Failure = TSendFailure::ProxyUnreachable;
    result.DetailCode = static_cast<long>(connectFailure);
  } else {
    result.Failure = connectFailure;
    if (connectFailure == TSendFailure::ConnectTimeout) {
      result.DetailCode = static_cast<long>(options.ConnectTimeout.count());
    }
  }
  result.Detail = connectFailure == TSendFailure::NameNotResolved && !viaProxy ? host : peer;
}

// The phase durations of one exchange, from curl's times since the exchange began.
TSendTimes PhaseTimes(CURL* handle) {
  const auto at = [handle](CURLINFO info) {
    curl_off_t micros = 0;
    Curl().easy_getinfo(handle, info, &micros);
    return static_cast<double>(micros) / 1000.0;
  };
  const double lookup = at(CURLINFO_NAMELOOKUP_TIME_T);
  const double connect = at(CURLINFO_CONNECT_TIME_T);
  const double tls = at(CURLINFO_APPCONNECT_TIME_T);
  const double ready = at(CURLINFO_PRETRANSFER_TIME_T);
  const double firstByte = at(CURLINFO_STARTTRANSFER_TIME_T);
  TSendTimes times;
  times.Lookup = lookup;
  times.Connect = connect > lookup ? connect - lookup : 0;
  times.Tls = tls > connect ? tls - connect : 0;
  times.FirstByte = firstByte > ready ? firstByte - ready : 0;
  times.Total = at(CURLINFO_TOTAL_TIME_T);
  return times;
}

// "HTTP/1.1 404 Not Found" gives "Not Found".
std::string ReasonPhraseOf(std::string_view statusLine) {
  const std::size_t first = statusLine.find(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t second = statusLine.find(' ', first + 1);
  return second == std::string_view::npos ? std::string() : std::string(statusLine.substr(second + 1));
}

// What one exchange measured: its phase times, the answer's sizes, reason phrase and encoding.
TSendResult Measured(CURL* handle, const THop& hop) {
  TSendResult measured;
  measured.Times = PhaseTimes(handle);
  curl_off_t received = 0;
  Curl().easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &received);
  measured.ReceivedBytes = static_cast<std::int64_t>(received);
  measured.BodyBytes = hop.Received;
  measured.ReasonPhrase = ReasonPhraseOf(hop.StatusLine);
  measured.ContentEncoding = HeaderValue(hop.Headers, "Content-Encoding").value_or("");
  return measured;
}

// Points the session's bodies at a sink for one operation.
class TSinkScope {
 public:
  TSinkScope(IAnswerSink*& slot, IAnswerSink& sink) : slot_(slot) { slot_ = &sink; }
  ~TSinkScope() { slot_ = nullptr; }
  TSinkScope(const TSinkScope&) = delete;
  TSinkScope& operator=(const TSinkScope&) = delete;

 private:
  IAnswerSink*& slot_;
};

}  // namespace

TMyQQ::TMyQQ(TCookieJar* jar, const TProxySettingsStore* proxy, TMyQQOptions options)
    : jar_(jar), proxySettings_(proxy), options_(std::move(options)) {
  if (!options_.LocalNow) options_.LocalNow = LocalTimeNow;
}

TMyQQ::~TMyQQ() = default;

std::string TMyQQ::LastResponseHeaderText() const {
  std::string text;
  for (const std::string& line : lastHeaders_) text += line + "\r\n";
  return text;
}

void TMyQQ::ApplyProxySettings() {
  TProxyState& proxy = configuredProxy_;
  proxyRules_ = proxySettings_ != nullptr ? proxySettings_->Rules() : TProxyRules{};
  const ProxySettings& settings = proxyRules_.Http;
  if (proxySettings_ == nullptr) {
    proxy = TProxyState{};
  } else if (settings.UseProxy) {
    // One assignment after the other: a port that is no number stops the sequence there, so the
    // port and the authentication switch keep what they had.
    proxy.UserName = settings.UserName;
    proxy.Password = settings.Password;
    proxy.Server = text::TrimControlsAndSpaces(settings.Server);
    proxy.Type = settings.Type;
    if (const std::optional<std::int32_t> port = text::TryParseInteger(settings.Port)) {
      proxy.Port = *port;
      proxy.BasicAuthentication = true;
    }
  } else {
    proxy.UserName.clear();
    proxy.Password.clear();
    proxy.Server.clear();
    proxy.Port = 0;
  }
  // Until the first hop chooses.
  proxy_ = configuredProxy_;
}

TMyQQ::TProxyState TMyQQ::HopProxy(const TUrl& target) const {
  if (BypassesProxy(proxyRules_.NoProxy, target.Host)) return {};
  // The settings' one proxy, unless the rules give https targets another one (the environment's
  // https_proxy), whose address was checked when it was read.
  if (!target.IsHttps() || proxyRules_.Https == proxyRules_.Http) return configuredProxy_;
  const ProxySettings& https = proxyRules_.Https;
  if (!https.UseProxy) return {};
  return TProxyState{https.UserName,
                     https.Password,
                     text::TrimControlsAndSpaces(https.Server),
                     text::TryParseInteger(https.Port).value_or(0),
                     true,
                     https.Type};
}

std::string TMyQQ::ProxyShown() const { return ProxyText(proxy_.Type, proxy_.Server, proxy_.Port); }

const TConnectionCache* TMyQQ::Connections() {
  if (!options_.ReuseConnections) return nullptr;
  if (!connections_) connections_ = std::make_unique<TConnectionCache>();
  return connections_.get();
}

std::string TMyQQ::MultipartBoundary() const {
  const TLocalTime t = options_.LocalNow();
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "--------%02d%02d%02d%02d%02d%02d%03d", t.Month, t.Day, t.Year % 100, t.Hour,
                t.Minute, t.Second, t.Millisecond);
  return buffer;
}

bool TMyQQ::BuildMultipartBody(std::string_view params, std::string_view uploadPath, const std::string& boundary,
                               std::string& body, std::string& reason) const {
  return WriteMultipartBody(FormParts(params, uploadPath), uploadPath, boundary, body, reason);
}

void AnswerTextInPlace(std::string& text, std::size_t from) {
  const std::string_view body = std::string_view(text).substr(std::min(from, text.size()));
  if (body.find("charset=UTF-8") != std::string_view::npos || body.find("charset=utf-8") != std::string_view::npos) {
    text::Utf8ToAnsiInPlace(text, from);
  }
}

std::string AnswerText(std::string body) {
  AnswerTextInPlace(body);
  return body;
}

std::string TMyQQ::TextResult(std::string body) const { return AnswerText(std::move(body)); }

TSendResult TMyQQ::SendChecked(std::string_view method, std::string_view url, std::string body, bool multipart,
                               std::string& answer) {
  const Clock::time_point started = Clock::now();
  sendDeadline_ = started + options_.MaxTime;
  exchanges_ = 0;
  mappedHosts_.clear();
  if (wire_ != nullptr) *wire_ = TWireRecord{};
  TSendResult result;
  try {
    result = Send(method, url, std::move(body), multipart, answer);
  } catch (const std::exception& error) {
    result = SendFailed(TSendFailure::Other, error.what());
  } catch (...) {
    result = SendFailed(TSendFailure::Other, "unknown error");
  }
  // A plain request through a proxy is answered by the proxy itself when it wants credentials.
  if (result.Failure == TSendFailure::HttpStatus && lastRoute_ == TRoute::Forward && result.Status == 407) {
    result.Failure = TSendFailure::ProxyRefused;
    result.DetailCode = result.Status;
  }
  // Asked for credentials where none were given: the user is told to give them, not that they are wrong.
  const bool credentials = proxy_.BasicAuthentication && !(proxy_.UserName.empty() && proxy_.Password.empty());
  if (result.Failure == TSendFailure::ProxyRefused && (result.DetailCode == 407 || result.DetailCode == 401) &&
      !credentials) {
    result.Failure = TSendFailure::ProxyAuthRequired;
  }
  AddMeasures(result, method, std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  return result;
}

void TMyQQ::AddMeasures(TSendResult& result, std::string_view method, double elapsedMs) const {
  // A 303 turns the next hop into a GET: the method named is the one of the last request.
  result.Method = exchanges_ > 0 ? lastMethod_ : std::string(method);
  result.ElapsedMs = elapsedMs;
  if (!proxy_.Server.empty()) result.Proxy = ProxyShown();
  result.MappedHosts = mappedHosts_;
  if (exchanges_ == 0) return;
  result.Redirects = exchanges_ - 1;
  result.ReasonPhrase = lastHop_.ReasonPhrase;
  result.Times = lastHop_.Times;
  result.ReceivedBytes = lastHop_.ReceivedBytes;
  result.BodyBytes = lastHop_.BodyBytes;
  result.ContentEncoding = lastHop_.ContentEncoding;
  result.Protocol = lastHop_.Protocol;
  result.Connection = lastHop_.Connection;
  result.Notes = lastHop_.Notes;
}

void TMyQQ::KeepBody(std::string& answer) {
  const bool errorAnswer = lastResult_.Failure == TSendFailure::HttpStatus ||
                           lastResult_.Failure == TSendFailure::ProxyRefused ||
                           lastResult_.Failure == TSendFailure::ProxyAuthRequired;
  if (lastResult_.Ok && options_.KeepAnswerBody) {
    // Beside a sink the answer is the operation's own scratch string, which nobody reads after.
    if (answerSink_ != nullptr) {
      lastBody_ = std::move(answer);
      answer.clear();
    } else {
      lastBody_ = answer;
    }
  } else if (errorAnswer) {
    lastBody_ = std::move(answer);
    answer.clear();
  } else {
    lastBody_.clear();
  }
}

TSendResult TMyQQ::Send(std::string_view method, std::string_view url, std::string body, bool multipart,
                        std::string& answer) {
  answer.clear();
  lastHeaders_.clear();
  lastStatusLine_.clear();
  if (!proxy_.Server.empty() && (proxy_.Port <= 0 || proxy_.Port > 65535)) {
    return SendFailed(TSendFailure::ProxyPort, "proxy port " + std::to_string(proxy_.Port) + " cannot be used", 0, {},
                      proxy_.Port);
  }
  // A line break would end the header line and start another one of the value's making; servers
  // refuse other control bytes.
  for (const auto& [header, value] : {std::pair<const char*, const std::string&>{"User-Agent", userAgent_},
                                      {"Referer", referer_},
                                      {"Content-Type", contentType_}}) {
    if (HasControlCharacter(value)) {
      return SendFailed(TSendFailure::HeaderValue,
                        std::string("the ") + header + " value holds a line break or another control character", 0,
                        header);
    }
  }
  THopRequest next{std::string(url), std::string(method), std::move(body), multipart};
  // Credentials typed in the URL go with every hop to the same origin, and no further.
  const std::optional<TUrl> first = ParseUrl(next.Url);
  for (int redirects = 0;; ++redirects) {
    if (options_.Stop != nullptr && options_.Stop->Raised()) return SendFailed(TSendFailure::Stopped, kStoppedReason);
    const std::optional<TUrl> target = ParseUrl(next.Url);
    if (!target) {
      return SendFailed(TSendFailure::UnsupportedUrl, "not an http or https URL: " + next.Url, 0, next.Url);
    }
    const TUrl& credentialsFrom = target->UserInfo.empty() && first && SameOrigin(*first, *target) ? *first : *target;
    proxy_ = HopProxy(*target);
    lastMethod_ = next.Method;
    TSendResult exchange =
        Exchange(*target, BasicCredentialsOf(credentialsFrom), next.Method, next.Body, next.Multipart, answer);
    if (wire_ != nullptr) wire_->Hops.push_back({next.Url, exchange.Status});
    if (!exchange.Ok) return exchange;
    const std::optional<std::string> location = RedirectLocation(exchange.Status, lastHeaders_);
    if (!location) return FinalOutcome(exchange.Status);
    if (redirects == kMaxRedirects) {
      return SendFailed(TSendFailure::TooManyRedirects, "more than " + std::to_string(kMaxRedirects) + " redirects",
                        exchange.Status, {}, kMaxRedirects);
    }
    FollowRedirect(next, *target, *location, exchange.Status);
  }
}

TSendResult TMyQQ::Exchange(const TUrl& target, const std::string& authorization, const std::string& method,
                            const std::string& body, bool multipart, std::string& answer) {
  const bool sendsBody = SendsBody(method, body);
  const TRoute route = RouteTo(target);
  TCurlEasy easy;
  THop hop;
  TAnswerBuffer received;
  hop.Body = &received;
  hop.Sink = answerSink_;
  hop.KeepBytes = options_.KeepAnswerBody;
  hop.Limit = options_.MaxAnswerBytes;
  hop.ReadTimeout = options_.ReadTimeout;
  hop.Handle = easy.Handle();
  // What an earlier hop left is given back before this one's body arrives.
  answer.clear();
  answer.shrink_to_fit();
  if (answerSink_ != nullptr) answerSink_->Restart();
  char errorText[CURL_ERROR_SIZE] = {};

  SetUpHandle(easy, hop, errorText, options_);
  std::shared_ptr<TTlsCheck> tls;
  try {
    if (target.IsHttps()) tls = SetUpTls(easy, options_, target);
  } catch (const ETlsSettingsError& error) {
    return SendFailed(error.Failure(), "the TLS settings cannot be used", 0, error.what());
  }
  // What is left of the whole send's time for this hop; curl ends the hop there.
  std::optional<std::chrono::milliseconds> hopLimit;
  if (options_.MaxTime.count() > 0) {
    hopLimit = std::chrono::ceil<std::chrono::milliseconds>(sendDeadline_ - Clock::now());
    if (hopLimit->count() <= 0) return SendTimeLimitReached(options_, 0);
    easy.Set(CURLOPT_TIMEOUT_MS, static_cast<long>(hopLimit->count()));
  }
  SetRoute(easy, target, route);
  if (route == TRoute::Direct) MapHost(easy, target);
  SetConnectionUse(easy, options_.HttpVersion, target.IsHttps(), route == TRoute::Forward, Connections());
  AddRequestHeaders(easy, target, authorization, sendsBody, multipart && sendsBody, route);
  SetMethodAndBody(easy, method, sendsBody, body, multipart && sendsBody ? contentType_ : std::string());
  easy.ApplyHeaders();
  if (wire_ != nullptr) RecordRequestHead(easy, wire_->RequestHead);

  const CURLcode code = easy.Perform(options_.Stop, connections_ ? connections_->Multi() : nullptr);
  answer = received.Take();
  lastStatusLine_ = hop.StatusLine;
  lastHeaders_ = hop.Headers;
  long status = 0;
  Curl().easy_getinfo(easy.Handle(), CURLINFO_RESPONSE_CODE, &status);
  ++exchanges_;
  lastRoute_ = route;
  lastHop_ = Measured(easy.Handle(), hop);
  MeasureConnection(easy.Handle(), options_.HttpVersion, connections_ != nullptr, lastHop_);
  lastHop_.Notes = SettingNotes(options_, tls.get());
  if (code != CURLE_OK) {
    TSendResult failed = SendFailed(TSendFailure::Other, FailureReason(code, hop, errorText, options_), status);
    const std::string peer = route == TRoute::Direct ? target.Host + ":" + std::to_string(target.Port) : ProxyShown();
    ClassifyFailure(failed, code, hop, errorText, options_, easy.Handle(), route != TRoute::Direct, target.IsHttps(),
                    peer, target.Host);
    if (tls) ExplainTlsFailure(failed, *tls, errorText);
    // curl says only that a time ran out: once the request went out only the hop's limit can have;
    // before, the shorter of the two did.
    if (code == CURLE_OPERATION_TIMEDOUT && hopLimit &&
        (RequestWentOut(easy.Handle()) || *hopLimit <= options_.ConnectTimeout)) {
      return SendTimeLimitReached(options_, status);
    }
    return failed;
  }
  // curl takes a connection closed inside the header block for a complete, empty answer.
  if (!hop.HeadEnded) {
    return SendFailed(TSendFailure::ConnectionLost, "the answer ended inside its header block", status, {},
                      CURLE_PARTIAL_FILE);
  }
  StoreCookies(target, hop.Headers);
  if (hop.Decoder && !hop.Decoder->Complete()) {
    return SendFailed(TSendFailure::CompressedCutShort, "compressed answer cut short", status,
                      HeaderValue(hop.Headers, "Content-Encoding").value_or(""));
  }
  return SendSucceeded(status);
}

TMyQQ::TRoute TMyQQ::RouteTo(const TUrl& target) const {
  if (proxy_.Server.empty()) return TRoute::Direct;
  if (proxy_.Type != TProxyType::Http) return TRoute::Socks;
  return target.IsHttps() ? TRoute::Tunnel : TRoute::Forward;
}

void TMyQQ::SetRoute(TCurlEasy& easy, const TUrl& target, TRoute route) const {
  // curl's own URL parser would re-encode the path, so it only gets the origin; the target goes
  // on the request line as typed.
  std::string requestTarget = target.Target;
  if (requestTarget.empty() || requestTarget.front() != '/') requestTarget.insert(0, "/");
  if (route == TRoute::Forward) {
    // A plain http request through the proxy is an ordinary request to the proxy with the
    // absolute URL on its request line.
    std::string server = proxy_.Server;
    if (const std::size_t scheme = server.find("://"); scheme != std::string::npos) server.erase(0, scheme + 3);
    easy.Set(CURLOPT_URL, ("http://" + server + ":" + std::to_string(proxy_.Port) + "/").c_str());
    easy.Set(CURLOPT_PROXY, "");
    requestTarget = target.Absolute();
    easy.AddHeader("Host: " + target.Authority());
  } else {
    easy.Set(CURLOPT_URL, (target.Scheme + "://" + target.Authority() + "/").c_str());
    if (route == TRoute::Tunnel) {
      SetTunnel(easy);
    } else if (route == TRoute::Socks) {
      const bool credentials = proxy_.BasicAuthentication && !(proxy_.UserName.empty() && proxy_.Password.empty());
      SetSocksProxy(easy, proxy_.Type, proxy_.Server, proxy_.Port, credentials, proxy_.UserName, proxy_.Password);
    } else {
      easy.Set(CURLOPT_PROXY, "");  // and no proxy from the environment either
    }
  }
  const std::string escapedTarget = EscapeRequestTarget(requestTarget);
  easy.Set(CURLOPT_REQUEST_TARGET, escapedTarget.c_str());
}

void TMyQQ::MapHost(TCurlEasy& easy, const TUrl& target) {
  const records::THostMapping* mapping = records::MappingFor(options_.Hosts, target.Host, target.Port);
  if (mapping == nullptr) return;
  easy.SetResolve(CurlResolveEntry(*mapping, target.Host, target.Port));
  const std::string shown = ShownHostMapping(*mapping);
  if (std::find(mappedHosts_.begin(), mappedHosts_.end(), shown) == mappedHosts_.end()) mappedHosts_.push_back(shown);
}

void TMyQQ::SetTunnel(TCurlEasy& easy) const {
  easy.Set(CURLOPT_PROXY, proxy_.Server.c_str());
  easy.Set(CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
  easy.Set(CURLOPT_PROXYPORT, static_cast<long>(proxy_.Port));
  easy.Set(CURLOPT_HTTPPROXYTUNNEL, 1L);
  if (proxy_.BasicAuthentication) {
    easy.Set(CURLOPT_PROXYUSERNAME, proxy_.UserName.c_str());
    easy.Set(CURLOPT_PROXYPASSWORD, proxy_.Password.c_str());
    easy.Set(CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
  }
}

std::vector<std::string> TMyQQ::RequestHeaderLines(const TUrl& target, bool sendsBody, bool multipart) const {
  const auto extra = [this](std::string_view name) {
    return std::any_of(extraHeaders_.begin(), extraHeaders_.end(),
                       [name](const TExtraHeader& field) { return IsHeaderNamed(field, name); });
  };
  std::vector<std::string> lines;
  const auto fixed = [&](std::string_view name, const std::string& value) {
    if (!value.empty() && !extra(name)) lines.push_back(std::string(name) + ": " + value);
  };
  fixed("Accept", kAccept);
  fixed("Accept-Language", kAcceptLanguage);
  fixed("Accept-Encoding", kAcceptEncoding);
  fixed("User-Agent", userAgent_);
  fixed("Connection", kConnection);
  fixed("Referer", referer_);
  if (!multipart && !extra("Content-Type")) {
    if (!contentType_.empty()) {
      lines.push_back("Content-Type: " + contentType_);
    } else if (sendsBody) {
      lines.push_back("Content-Type:");  // no default of curl's own
    }
  }
  std::string cookies = jar_ != nullptr ? jar_->CookieHeader(target) : std::string();
  for (const TExtraHeader& field : extraHeaders_) {
    if (!IsHeaderNamed(field, "Cookie") || field.Value.empty()) continue;
    cookies += (cookies.empty() ? "" : "; ") + field.Value;
  }
  if (!cookies.empty()) lines.push_back("Cookie: " + cookies);
  for (const TExtraHeader& field : extraHeaders_) {
    // The boundary's Content-Type of a multipart body is the one the body needs.
    if (IsHeaderNamed(field, "Cookie") || (multipart && IsHeaderNamed(field, "Content-Type"))) continue;
    // "Name;" is how curl is told to send a header with an empty value.
    lines.push_back(field.Value.empty() ? field.Name + ";" : field.Name + ": " + field.Value);
  }
  return lines;
}

void TMyQQ::AddRequestHeaders(TCurlEasy& easy, const TUrl& target, const std::string& authorization, bool sendsBody,
                              bool multipart, TRoute route) const {
  for (const std::string& line : RequestHeaderLines(target, sendsBody, multipart)) easy.AddHeader(line);
  // An Authorization header the user wrote wins over the URL's credentials, as with curl.
  const bool ownAuthorization = std::any_of(extraHeaders_.begin(), extraHeaders_.end(), [](const TExtraHeader& field) {
    return IsHeaderNamed(field, "Authorization");
  });
  if (!authorization.empty() && !ownAuthorization) easy.AddHeader("Authorization: " + authorization);
  // Through a tunnel curl sends these credentials to the proxy itself.
  const bool proxyCredentials = proxy_.BasicAuthentication && !(proxy_.UserName.empty() && proxy_.Password.empty());
  if (route == TRoute::Forward && proxyCredentials) {
    easy.AddHeader("Proxy-Authorization: Basic " + text::Base64Encode(proxy_.UserName + ":" + proxy_.Password));
  }
}

void TMyQQ::StoreCookies(const TUrl& target, const std::vector<std::string>& headers) const {
  if (jar_ == nullptr) return;
  for (const std::string& line : headers) {
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos && text::EqualsNoCase(std::string_view(line).substr(0, colon), "Set-Cookie")) {
      jar_->StoreFromResponse(target, std::string_view(line).substr(colon + 1));
    }
  }
}

void TMyQQ::SetExtraHeaders(std::vector<TExtraHeader> fields) {
  CheckExtraHeaderValues(fields);
  extraHeaders_ = std::move(fields);
}

std::string TMyQQ::Get(std::string_view url) noexcept { return Request("GET", url, {}); }

std::string TMyQQ::Post(std::string_view url, std::string_view params) noexcept { return Request("POST", url, params); }

std::string TMyQQ::PostFile(std::string_view url, std::string_view params, std::string_view uploadPath) noexcept {
  return RequestFile("POST", url, params, uploadPath);
}

bool TMyQQ::GetStream(std::string_view url, std::string& target) noexcept {
  return RequestStream("GET", url, {}, target);
}

bool TMyQQ::PostStream(std::string_view url, std::string_view params, std::string& target) noexcept {
  return RequestStream("POST", url, params, target);
}

bool TMyQQ::PostFileStream(std::string_view url, std::string_view params, std::string_view uploadPath,
                           std::string& target) noexcept {
  return RequestFileStream("POST", url, params, uploadPath, target);
}

std::string TMyQQ::Request(std::string_view method, std::string_view url, std::string_view body) noexcept {
  std::string answer;
  return RequestStream(method, url, body, answer) ? TextResult(std::move(answer)) : std::string();
}

std::string TMyQQ::RequestFile(std::string_view method, std::string_view url, std::string_view params,
                               std::string_view uploadPath) noexcept {
  std::string answer;
  return RequestFileStream(method, url, params, uploadPath, answer) ? TextResult(std::move(answer)) : std::string();
}

bool TMyQQ::RequestStream(std::string_view method, std::string_view url, std::string_view body,
                          std::string& target) noexcept {
  try {
    target.clear();
    ApplyProxySettings();
    requestBody_.assign(body);
    lastResult_ = SendChecked(method, url, requestBody_, false, target);
  } catch (...) {
    lastResult_ = SendFailed(TSendFailure::Other, "out of memory");
  }
  KeepBody(target);
  if (!lastResult_.Ok) target.clear();
  return lastResult_.Ok;
}

bool TMyQQ::RequestFileStream(std::string_view method, std::string_view url, std::string_view params,
                              std::string_view uploadPath, std::string& target) noexcept {
  try {
    target.clear();
    ApplyProxySettings();
    const std::string boundary = MultipartBoundary();
    std::string reason;
    if (!BuildMultipartBody(params, uploadPath, boundary, requestBody_, reason)) {
      lastHeaders_.clear();
      lastStatusLine_.clear();
      lastBody_.clear();
      exchanges_ = 0;
      mappedHosts_.clear();
      lastResult_ = SendFailed(TSendFailure::UploadFile, reason, 0, std::string(uploadPath));
      AddMeasures(lastResult_, method, 0);
      return false;
    }
    contentType_ = "multipart/form-data; boundary=" + boundary;
    lastResult_ = SendChecked(method, url, requestBody_, true, target);
  } catch (...) {
    lastResult_ = SendFailed(TSendFailure::Other, "out of memory");
  }
  KeepBody(target);
  if (!lastResult_.Ok) target.clear();
  return lastResult_.Ok;
}

bool TMyQQ::RequestStream(std::string_view method, std::string_view url, std::string_view body,
                          IAnswerSink& sink) noexcept {
  const TSinkScope scope(answerSink_, sink);
  std::string unused;
  return RequestStream(method, url, body, unused);
}

bool TMyQQ::RequestFileStream(std::string_view method, std::string_view url, std::string_view params,
                              std::string_view uploadPath, IAnswerSink& sink) noexcept {
  const TSinkScope scope(answerSink_, sink);
  std::string unused;
  return RequestFileStream(method, url, params, uploadPath, unused);
}

}  // namespace quillmox::request
