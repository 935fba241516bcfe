#include "core/request/MyQQ.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <optional>

#include "core/app/AtomicFile.h"
#include "core/request/CookieJar.h"
#include "core/request/CurlEasy.h"
#include "core/request/FormValues.h"
#include "core/request/ProxySettings.h"
#include "core/request/Url.h"
#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"
#include "core/text/ParseInteger.h"

namespace quillmox::request {
namespace {

using Clock = std::chrono::steady_clock;

// What one request/answer exchange collects through curl's callbacks.
struct THop {
  std::string* Body = nullptr;
  std::size_t Limit = 0;
  bool OverLimit = false;
  bool TimedOut = false;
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

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* hop = static_cast<THop*>(user);
  const std::size_t n = size * count;
  hop->LastActivity = Clock::now();
  if (n > hop->Limit || hop->Body->size() > hop->Limit - n) {
    hop->OverLimit = true;
    return 0;
  }
  try {
    hop->Body->append(data, n);
  } catch (...) {
    hop->OverLimit = true;
    return 0;
  }
  return n;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* hop = static_cast<THop*>(user);
  const std::size_t n = size * count;
  hop->LastActivity = Clock::now();
  try {
    std::string line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.starts_with("HTTP/")) {
      // Every status line (an interim 1xx included) starts the header set afresh.
      hop->StatusLine = std::move(line);
      hop->Headers.clear();
      hop->HeadEnded = false;
    } else if (!line.empty()) {
      hop->Headers.push_back(std::move(line));
    } else {
      hop->HeadEnded = true;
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
  if (curl_easy_getinfo(hop->Handle, CURLINFO_PRETRANSFER_TIME_T, &ready) != CURLE_OK || ready == 0) {
    hop->LastActivity = now;
    return 0;
  }
  if (now - hop->LastActivity > hop->ReadTimeout) {
    hop->TimedOut = true;
    return 1;
  }
  return 0;
}

std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i < bytes.size()) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Blanks and control characters off both ends, as the settings page's fields are read.
std::string TrimBlanks(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return std::string(text);
}

// A field or file name inside the quotes of a part header, as browsers and curl write it (RFC 7578,
// and the HTML form encoding): its UTF-8 bytes, with only '"', CR and LF written as %22, %0D and %0A
// so that the name can neither end the quotes nor the header line.
std::string QuotedPartName(std::string_view ansi) {
  std::string out;
  for (const char c : text::AnsiToUtf8(ansi)) {
    if (c == '"') {
      out += "%22";
    } else if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else {
      out += c;
    }
  }
  return out;
}

std::string FileNameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<std::string> HeaderValue(const std::vector<std::string>& headers, std::string_view name) {
  for (const std::string& line : headers) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || !text::EqualsNoCase(std::string_view(line).substr(0, colon), name)) continue;
    std::string_view value = std::string_view(line).substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    return std::string(value);
  }
  return std::nullopt;
}

// What the next hop asks for: redirects change the URL, and a 303 the method and body as well.
struct THopRequest {
  std::string Url;
  std::string Method;
  std::string Body;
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
  }
}

// A whole answer is a success only with a 2xx status.
TSendResult FinalOutcome(long status) {
  if (status < 200 || status > 299) return TSendResult{false, "HTTP status " + std::to_string(status), status};
  return TSendResult{true, {}, status};
}

// What every hop sets alike: HTTP/1.1 on a fresh connection that is closed after the answer,
// redirects left to Send, TLS 1.2 or later with the peer verified, and the callbacks that fill the hop.
void SetUpHandle(TCurlEasy& easy, THop& hop, char* errorText, const TMyQQOptions& options) {
  easy.Set(CURLOPT_NOSIGNAL, 1L);
  easy.Set(CURLOPT_ERRORBUFFER, errorText);
  easy.Set(CURLOPT_PROTOCOLS_STR, "http,https");
  easy.Set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  easy.Set(CURLOPT_FOLLOWLOCATION, 0L);
  easy.Set(CURLOPT_FRESH_CONNECT, 1L);
  easy.Set(CURLOPT_FORBID_REUSE, 1L);
  easy.Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.ConnectTimeout.count()));
  easy.Set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  easy.Set(CURLOPT_SSL_VERIFYPEER, 1L);
  easy.Set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options.ExtraTrustedCaPem.empty()) {
    curl_blob blob{const_cast<char*>(options.ExtraTrustedCaPem.data()), options.ExtraTrustedCaPem.size(),
                   CURL_BLOB_COPY};
    easy.Set(CURLOPT_CAINFO_BLOB, &blob);
  }
  easy.Set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  easy.Set(CURLOPT_WRITEFUNCTION, OnBody);
  easy.Set(CURLOPT_WRITEDATA, &hop);
  easy.Set(CURLOPT_HEADERFUNCTION, OnHeader);
  easy.Set(CURLOPT_HEADERDATA, &hop);
  easy.Set(CURLOPT_XFERINFOFUNCTION, OnProgress);
  easy.Set(CURLOPT_XFERINFODATA, &hop);
  easy.Set(CURLOPT_NOPROGRESS, 0L);
}

// The body goes out as it is, with no "Expect: 100-continue" pause before it.
void SetMethodAndBody(TCurlEasy& easy, bool isPost, const std::string& body) {
  if (isPost) {
    easy.AddHeader("Expect:");
    easy.Set(CURLOPT_POST, 1L);
    easy.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    easy.Set(CURLOPT_POSTFIELDS, body.data());
  } else {
    easy.Set(CURLOPT_HTTPGET, 1L);
  }
}

std::string FailureReason(CURLcode code, const THop& hop, const char* errorText, const TMyQQOptions& options) {
  if (hop.TimedOut) {
    return "read time-out: nothing received for " + std::to_string(options.ReadTimeout.count()) + " ms";
  }
  if (hop.OverLimit) return "answer larger than " + std::to_string(options.MaxAnswerBytes) + " bytes";
  std::string reason = curl_easy_strerror(code);
  if (errorText[0] != '\0') reason += std::string(": ") + errorText;
  return reason;
}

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
  if (proxySettings_ == nullptr) {
    proxy_ = TProxyState{};
    return;
  }
  const ProxySettings settings = proxySettings_->Snapshot();
  if (settings.UseProxy) {
    // One assignment after the other: a port that is no number stops the sequence there, so the
    // port and the authentication switch keep what they had.
    proxy_.UserName = settings.UserName;
    proxy_.Password = settings.Password;
    proxy_.Server = TrimBlanks(settings.Server);
    const std::optional<std::int32_t> port = text::TryParseInteger(settings.Port);
    if (!port) return;
    proxy_.Port = *port;
    proxy_.BasicAuthentication = true;
  } else {
    proxy_.UserName.clear();
    proxy_.Password.clear();
    proxy_.Server.clear();
    proxy_.Port = 0;
  }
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
  const std::string fileName = FileNameOf(uploadPath);
  std::optional<std::string> fileBytes;
  body.clear();
  std::size_t start = 0;
  while (start <= params.size()) {
    const std::size_t end = std::min(params.find('&', start), params.size());
    const std::string_view piece = params.substr(start, end - start);
    start = end + 1;
    const std::size_t equals = piece.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = piece.substr(0, equals);
    const std::string_view value = piece.substr(equals + 1);
    body += "--" + boundary + "\r\n";
    if (value.find("#files#") != std::string_view::npos) {
      if (!fileBytes) {
        std::string bytes;
        const std::filesystem::path path(text::AnsiToUtf8(uploadPath));
        std::error_code error;
        if (uploadPath.empty() || !std::filesystem::is_regular_file(path, error) || !app::ReadWholeFile(path, bytes)) {
          reason = "upload file cannot be opened";
          return false;
        }
        fileBytes = std::move(bytes);
      }
      body += "Content-Disposition: form-data; name=\"" + QuotedPartName(name) + "\"; filename=\"" +
              QuotedPartName(fileName) + "\"\r\n";
      body += "Content-Type: text/plain\r\nContent-Transfer-Encoding: binary\r\n\r\n";
      body += *fileBytes;
    } else {
      // The value's UTF-8 bytes as they are: current servers decode neither quoted-printable nor a
      // transfer encoding of a form part.
      body += "Content-Disposition: form-data; name=\"" + QuotedPartName(name) + "\"\r\n";
      body += "Content-Type: text/plain\r\n\r\n";
      body += text::AnsiToUtf8(value.find("#fname#") != std::string_view::npos ? std::string_view(fileName) : value);
    }
    body += "\r\n";
  }
  body += "--" + boundary + "--\r\n";
  return true;
}

std::string TMyQQ::TextResult(std::string body) const {
  if (body.find("charset=UTF-8") != std::string::npos || body.find("charset=utf-8") != std::string::npos) {
    return text::Utf8ToAnsi(body);
  }
  return body;
}

TSendResult TMyQQ::SendChecked(std::string_view method, std::string_view url, std::string body, std::string& answer) {
  try {
    return Send(method, url, std::move(body), answer);
  } catch (const std::exception& error) {
    return TSendResult{false, error.what(), 0};
  } catch (...) {
    return TSendResult{false, "unknown error", 0};
  }
}

TSendResult TMyQQ::Send(std::string_view method, std::string_view url, std::string body, std::string& answer) {
  answer.clear();
  lastHeaders_.clear();
  lastStatusLine_.clear();
  if (!proxy_.Server.empty() && (proxy_.Port <= 0 || proxy_.Port > 65535)) {
    return TSendResult{false, "proxy port " + std::to_string(proxy_.Port) + " cannot be used", 0};
  }
  // A line break would end the header line and start another one of the value's making.
  for (const auto& [header, value] : {std::pair<const char*, const std::string&>{"User-Agent", userAgent_},
                                      {"Referer", referer_},
                                      {"Content-Type", contentType_}}) {
    if (HasLineBreak(value)) return TSendResult{false, std::string("the ") + header + " value holds a line break", 0};
  }
  THopRequest next{std::string(url), std::string(method), std::move(body)};
  for (int redirects = 0;; ++redirects) {
    const std::optional<TUrl> target = ParseUrl(next.Url);
    if (!target) return TSendResult{false, "not an http or https URL: " + next.Url, 0};
    const TSendResult exchange = Exchange(*target, next.Method, next.Body, answer);
    if (!exchange.Ok) return exchange;
    const std::optional<std::string> location = RedirectLocation(exchange.Status, lastHeaders_);
    if (!location) return FinalOutcome(exchange.Status);
    if (redirects == kMaxRedirects) {
      return TSendResult{false, "more than " + std::to_string(kMaxRedirects) + " redirects", exchange.Status};
    }
    FollowRedirect(next, *target, *location, exchange.Status);
  }
}

TSendResult TMyQQ::Exchange(const TUrl& target, const std::string& method, const std::string& body,
                            std::string& answer) {
  const bool isPost = method == "POST";
  const TRoute route = RouteTo(target);
  TCurlEasy easy;
  THop hop;
  hop.Body = &answer;
  hop.Limit = options_.MaxAnswerBytes;
  hop.ReadTimeout = options_.ReadTimeout;
  hop.Handle = easy.Handle();
  answer.clear();
  char errorText[CURL_ERROR_SIZE] = {};

  SetUpHandle(easy, hop, errorText, options_);
  SetRoute(easy, target, route);
  AddRequestHeaders(easy, target, isPost, route);
  SetMethodAndBody(easy, isPost, body);
  easy.ApplyHeaders();

  const CURLcode code = easy.Perform();
  lastStatusLine_ = hop.StatusLine;
  lastHeaders_ = hop.Headers;
  long status = 0;
  curl_easy_getinfo(easy.Handle(), CURLINFO_RESPONSE_CODE, &status);
  if (code != CURLE_OK) return TSendResult{false, FailureReason(code, hop, errorText, options_), status};
  // curl takes a connection closed inside the header block for a complete, empty answer.
  if (!hop.HeadEnded) return TSendResult{false, "the answer ended inside its header block", status};
  StoreCookies(target, hop.Headers);
  return TSendResult{true, {}, status};
}

TMyQQ::TRoute TMyQQ::RouteTo(const TUrl& target) const {
  if (proxy_.Server.empty()) return TRoute::Direct;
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
    } else {
      easy.Set(CURLOPT_PROXY, "");  // and no proxy from the environment either
    }
  }
  const std::string escapedTarget = EscapeRequestTarget(requestTarget);
  easy.Set(CURLOPT_REQUEST_TARGET, escapedTarget.c_str());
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

void TMyQQ::AddRequestHeaders(TCurlEasy& easy, const TUrl& target, bool isPost, TRoute route) const {
  easy.AddHeader(std::string("Accept: ") + kAccept);
  easy.AddHeader(std::string("Accept-Language: ") + kAcceptLanguage);
  easy.AddHeader(std::string("Accept-Encoding: ") + kAcceptEncoding);
  if (!userAgent_.empty()) easy.AddHeader("User-Agent: " + userAgent_);
  easy.AddHeader(std::string("Connection: ") + kConnection);
  if (!referer_.empty()) easy.AddHeader("Referer: " + referer_);
  if (!contentType_.empty()) {
    easy.AddHeader("Content-Type: " + contentType_);
  } else if (isPost) {
    easy.AddHeader("Content-Type:");  // no default of curl's own
  }
  if (jar_ != nullptr) {
    const std::string cookies = jar_->CookieHeader(target);
    if (!cookies.empty()) easy.AddHeader("Cookie: " + cookies);
  }
  // Through a tunnel curl sends these credentials to the proxy itself.
  const bool proxyCredentials = proxy_.BasicAuthentication && !(proxy_.UserName.empty() && proxy_.Password.empty());
  if (route == TRoute::Forward && proxyCredentials) {
    easy.AddHeader("Proxy-Authorization: Basic " + Base64(proxy_.UserName + ":" + proxy_.Password));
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

std::string TMyQQ::Get(std::string_view url) noexcept {
  try {
    std::string answer;
    ApplyProxySettings();
    lastResult_ = SendChecked("GET", url, {}, answer);
    return lastResult_.Ok ? TextResult(std::move(answer)) : std::string();
  } catch (...) {
    lastResult_ = TSendResult{false, "out of memory", 0};
    return {};
  }
}

std::string TMyQQ::Post(std::string_view url, std::string_view params) noexcept {
  std::string answer;
  return PostStream(url, params, answer) ? TextResult(std::move(answer)) : std::string();
}

std::string TMyQQ::PostFile(std::string_view url, std::string_view params, std::string_view uploadPath) noexcept {
  std::string answer;
  return PostFileStream(url, params, uploadPath, answer) ? TextResult(std::move(answer)) : std::string();
}

bool TMyQQ::GetStream(std::string_view url, std::string& target) noexcept {
  try {
    target.clear();
    ApplyProxySettings();
    lastResult_ = SendChecked("GET", url, {}, target);
  } catch (...) {
    lastResult_ = TSendResult{false, "out of memory", 0};
  }
  if (!lastResult_.Ok) target.clear();
  return lastResult_.Ok;
}

bool TMyQQ::PostStream(std::string_view url, std::string_view params, std::string& target) noexcept {
  try {
    target.clear();
    ApplyProxySettings();
    requestBody_.assign(params);
    lastResult_ = SendChecked("POST", url, requestBody_, target);
  } catch (...) {
    lastResult_ = TSendResult{false, "out of memory", 0};
  }
  if (!lastResult_.Ok) target.clear();
  return lastResult_.Ok;
}

bool TMyQQ::PostFileStream(std::string_view url, std::string_view params, std::string_view uploadPath,
                           std::string& target) noexcept {
  try {
    target.clear();
    ApplyProxySettings();
    const std::string boundary = MultipartBoundary();
    std::string reason;
    if (!BuildMultipartBody(params, uploadPath, boundary, requestBody_, reason)) {
      lastHeaders_.clear();
      lastStatusLine_.clear();
      lastResult_ = TSendResult{false, reason, 0};
      return false;
    }
    contentType_ = "multipart/form-data; boundary=" + boundary;
    lastResult_ = SendChecked("POST", url, requestBody_, target);
  } catch (...) {
    lastResult_ = TSendResult{false, "out of memory", 0};
  }
  if (!lastResult_.Ok) target.clear();
  return lastResult_.Ok;
}

}  // namespace quillmox::request
