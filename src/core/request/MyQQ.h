#pragma once
// One HTTP/HTTPS session with the program's fixed request profile.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/HostsMap.h"
#include "core/request/AnswerSink.h"
#include "core/request/ClientCertificate.h"
#include "core/request/ConnectionChoices.h"
#include "core/request/ExtraHeaders.h"
#include "core/request/ProxySettings.h"
#include "core/request/SendResult.h"
#include "core/request/TlsOptions.h"
#include "core/request/TrustStore.h"
#include "core/request/WireRecord.h"
#include "core/text/LocalTime.h"

namespace quillmox::request {

class TConnectionCache;
class TCookieJar;
class TCurlEasy;
class TProxySettingsStore;
class TStopSignal;
struct TUrl;

// The multipart boundary is made from a local wall-clock reading.
using text::LocalTimeNow;
using text::TLocalTime;

// The time limits a session keeps unless told otherwise.
inline constexpr std::chrono::milliseconds kDefaultConnectTimeout{6000};
inline constexpr std::chrono::milliseconds kDefaultReadTimeout{4000};

struct TMyQQOptions {
  // An answer body that grows beyond this ends the send as a failure.
  std::size_t MaxAnswerBytes = std::size_t{1} << 30;
  // PEM text of a further trusted CA beside the system's store. Only tests set it.
  std::string ExtraTrustedCaPem;
  // A directory of trusted CA certificates named by subject hash (as `openssl rehash` names them)
  // in place of libcurl's built-in one; empty for that one. Only tests set it.
  std::string TrustedCaDirectory;
  // The trusted certificates as loaded for HTTPS, shared by the copies of these options: the
  // sessions made from them load the system's certificates once, not at every connection.
  std::shared_ptr<TSharedTrustStore> TrustStore = std::make_shared<TSharedTrustStore>();
  // The user's choices for HTTPS: a CA file, certificates trusted by hand, no verification, a client
  // certificate (TlsOptions.h).
  TTlsOptions Tls;
  // The client certificate as loaded, shared by the copies of these options in the same way.
  std::shared_ptr<TSharedClientCertificate> ClientCertificates = std::make_shared<TSharedClientCertificate>();
  // The clock of the multipart boundary.
  std::function<TLocalTime()> LocalNow = LocalTimeNow;
  // How long connecting to the server (or the proxy) may take.
  std::chrono::milliseconds ConnectTimeout = kDefaultConnectTimeout;
  // Once connected, how long the line may stay silent, no byte in either direction, before the send fails.
  std::chrono::milliseconds ReadTimeout = kDefaultReadTimeout;
  // How long the whole send, every hop, may take: an answer that drips in slowly never falls silent.
  // Zero: no limit.
  std::chrono::milliseconds MaxTime{0};
  // HTTP/2 where the server agrees (ConnectionChoices.h); HTTP/1.1 by default.
  THttpVersion HttpVersion = THttpVersion::Http11;
  // Keep each connection open for the session's later requests to the same server (and proxy),
  // instead of a fresh connection for every request that is closed after its answer.
  bool ReuseConnections = false;
  // Keep a successful answer's body for LastBody() too (a copy); error bodies are always kept.
  bool KeepAnswerBody = false;
  // When raised, the transfer in flight ends at once and later ones do not start; such a send
  // fails with the reason kStoppedReason. None: every send runs to its end.
  TStopSignal* Stop = nullptr;
  // Where connections made straight to a host go in place of the address its name has, redirects
  // included, through libcurl's resolve list (a connection through a proxy is the proxy's to make).
  std::vector<records::THostMapping> Hosts;
};

// The text operations' reading of a body: converted from UTF-8 when it holds "charset=UTF-8" or
// "charset=utf-8" anywhere, the bytes unchanged otherwise.
std::string AnswerText(std::string body);
// The same reading of the text past `from`, made in the room the text takes (no second copy).
void AnswerTextInPlace(std::string& text, std::size_t from = 0);

class TMyQQ {
 public:
  static constexpr const char* kAccept = "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8";
  static constexpr const char* kAcceptLanguage = "zh-CN,zh;q=0.8";
  static constexpr const char* kAcceptEncoding = "gzip, deflate, br, identity";
  static constexpr const char* kDefaultUserAgent =
      "Mozilla/5.0 (compatible; MSIE 6.0; Windows NT 6.1) Chrome/63.0.3239.26 QQBrowser/10.3.2767.400";
  static constexpr const char* kConnection = "Keep-Alive";
  static constexpr int kMaxRedirects = 15;
  static constexpr const char* kStoppedReason = "stopped";

  // jar: where cookies are read and stored, or none. proxy: the settings read at every operation,
  // or none for no proxy.
  TMyQQ(TCookieJar* jar, const TProxySettingsStore* proxy, TMyQQOptions options = {});
  TMyQQ(const TMyQQ&) = delete;
  TMyQQ& operator=(const TMyQQ&) = delete;
  ~TMyQQ();

  // All texts are ANSI text; the URL and the parameter string go out byte for byte. The text
  // operations give empty text on any failure, the stream ones false; none throws.
  std::string Get(std::string_view url) noexcept;
  std::string Post(std::string_view url, std::string_view params) noexcept;
  std::string PostFile(std::string_view url, std::string_view params, std::string_view uploadPath) noexcept;
  // The target is emptied first and holds the answer body after a success, nothing after a failure.
  bool GetStream(std::string_view url, std::string& target) noexcept;
  bool PostStream(std::string_view url, std::string_view params, std::string& target) noexcept;
  bool PostFileStream(std::string_view url, std::string_view params, std::string_view uploadPath,
                      std::string& target) noexcept;

  // The same for any method of the form's list: its body rule (core/request/Methods.h) says
  // whether `body` goes out, and a method outside the list sends none. HEAD receives no answer
  // body. Redirects follow the session's rule for every method: after a 303 a GET without body,
  // after any other redirect status the same method and body.
  std::string Request(std::string_view method, std::string_view url, std::string_view body) noexcept;
  std::string RequestFile(std::string_view method, std::string_view url, std::string_view params,
                          std::string_view uploadPath) noexcept;
  bool RequestStream(std::string_view method, std::string_view url, std::string_view body,
                     std::string& target) noexcept;
  bool RequestFileStream(std::string_view method, std::string_view url, std::string_view params,
                         std::string_view uploadPath, std::string& target) noexcept;
  // The two stream operations with a success's body handed to `sink` as it arrives instead of
  // collected; no more than the answer limit of bytes is received. An error status's body is kept
  // for LastBody() as ever, and a success's too when KeepAnswerBody is set.
  bool RequestStream(std::string_view method, std::string_view url, std::string_view body, IAnswerSink& sink) noexcept;
  bool RequestFileStream(std::string_view method, std::string_view url, std::string_view params,
                         std::string_view uploadPath, IAnswerSink& sink) noexcept;
  // Hold for every later request of the session.
  void SetUserAgent(std::string value) { userAgent_ = std::move(value); }
  void SetReferer(std::string value) { referer_ = std::move(value); }
  void SetContentType(std::string value) { contentType_ = std::move(value); }
  // Sent after the fixed profile on every later request; one of the name of a fixed header takes
  // its place, a Cookie is added to the jar's cookies. Throws EHeaderValueError for a value with a
  // CR or LF.
  void SetExtraHeaders(std::vector<TExtraHeader> fields);
  const std::vector<TExtraHeader>& ExtraHeaders() const { return extraHeaders_; }
  const std::string& UserAgent() const { return userAgent_; }
  const std::string& Referer() const { return referer_; }
  const std::string& ContentType() const { return contentType_; }

  // How the last operation ended, for callers that need more than empty text or false.
  const TSendResult& LastResult() const { return lastResult_; }
  // The body of the last answer (its Content-Encoding undone) when its status was an error, or when
  // KeepAnswerBody is set; empty otherwise.
  const std::string& LastBody() const { return lastBody_; }
  // The header lines of the last answer received (status line excluded), without line ends.
  const std::vector<std::string>& LastResponseHeaders() const { return lastHeaders_; }
  const std::string& LastStatusLine() const { return lastStatusLine_; }
  // The headers as one text, each line ending in CR LF.
  std::string LastResponseHeaderText() const;
  // The hops of every later send and the request head of its last one go to `record` (emptied at
  // each send's start), until it is set back to null.
  void RecordWire(TWireRecord* record) { wire_ = record; }

  // The header lines a request to the target carries after Host, in order, as they are handed to
  // curl: the fixed profile (an extra header of the same name takes a fixed one's place), the
  // jar's cookies with the value of an extra Cookie added, then the extra headers. "Name:" keeps
  // curl from adding a header of its own, "Name;" sends one with an empty value. A multipart body's
  // Content-Type is not among them: it follows the body's Content-Length.
  std::vector<std::string> RequestHeaderLines(const TUrl& target, bool sendsBody, bool multipart) const;

 private:
  struct TProxyState {
    std::string UserName;
    std::string Password;
    std::string Server;
    int Port = 0;
    bool BasicAuthentication = false;
    TProxyType Type = TProxyType::Http;
  };

  // How one hop reaches its server. Direct: to the server itself. Through an HTTP proxy, plain http
  // is Forward, an ordinary request to the proxy with the absolute URL on its request line, written
  // by the session; https is Tunnel, a CONNECT tunnel that curl opens and the TLS with the server
  // inside it. Socks: through a SOCKS5 proxy, which relays the bytes for either scheme, so the
  // request is the direct route's, the proxy only named to curl.
  enum class TRoute { Direct, Forward, Tunnel, Socks };

  void ApplyProxySettings();
  // The proxy of one hop under the rules ApplyProxySettings read.
  TProxyState HopProxy(const TUrl& target) const;
  // The hop's proxy as the status line and the failures name it.
  std::string ProxyShown() const;
  // The open connections of the session when it reuses them, made on first use; null otherwise.
  const TConnectionCache* Connections();
  // Follows redirects hop by hop; the answer holds the body of the last hop.
  TSendResult Send(std::string_view method, std::string_view url, std::string body, bool multipart,
                   std::string& answer);
  // One request and its answer. Ok when the answer arrived whole, whatever its status.
  // `authorization` is the Basic credentials the URL carries, or empty.
  TSendResult Exchange(const TUrl& target, const std::string& authorization, const std::string& method,
                       const std::string& body, bool multipart, std::string& answer);
  TRoute RouteTo(const TUrl& target) const;
  void SetRoute(TCurlEasy& easy, const TUrl& target, TRoute route) const;
  void SetTunnel(TCurlEasy& easy) const;
  // The hosts map's address for a connection straight to the target, when it names the target.
  void MapHost(TCurlEasy& easy, const TUrl& target);
  void AddRequestHeaders(TCurlEasy& easy, const TUrl& target, const std::string& authorization, bool sendsBody,
                         bool multipart, TRoute route) const;
  void StoreCookies(const TUrl& target, const std::vector<std::string>& headers) const;
  TSendResult SendChecked(std::string_view method, std::string_view url, std::string body, bool multipart,
                          std::string& answer);
  // What the last hop measured, added to the operation's result.
  void AddMeasures(TSendResult& result, std::string_view method, double elapsedMs) const;
  // The answer's body into LastBody() as the operation's outcome asks.
  void KeepBody(std::string& answer);
  bool BuildMultipartBody(std::string_view params, std::string_view uploadPath, const std::string& boundary,
                          std::string& body, std::string& reason) const;
  std::string TextResult(std::string body) const;
  std::string MultipartBoundary() const;

  TCookieJar* jar_;
  const TProxySettingsStore* proxySettings_;
  TMyQQOptions options_;
  // The settings' proxy, whose state carries over from one operation to the next (ApplyProxySettings),
  // and the rules it came with.
  TProxyState configuredProxy_;
  TProxyRules proxyRules_;
  TProxyState proxy_;  // the proxy of the hop under way
  std::unique_ptr<TConnectionCache> connections_;
  std::string userAgent_ = kDefaultUserAgent;
  std::string referer_;
  std::string contentType_;
  std::vector<TExtraHeader> extraHeaders_;
  // The request-body buffer that the POST operations fill.
  std::string requestBody_;
  TSendResult lastResult_;
  std::string lastBody_;
  // Where a success's body goes during the operation under way instead of its target, if anywhere.
  IAnswerSink* answerSink_ = nullptr;
  // What the last exchange measured, and how many exchanges the current operation made.
  TSendResult lastHop_;
  TRoute lastRoute_ = TRoute::Direct;
  int exchanges_ = 0;
  std::vector<std::string> mappedHosts_;  // the hosts mappings the current operation connected through
  std::string lastMethod_;                // the method of the latest request of a send (a 303 makes it GET)
  std::vector<std::string> lastHeaders_;
  std::string lastStatusLine_;
  TWireRecord* wire_ = nullptr;                         // what the sends put on the wire goes here, when set
  std::chrono::steady_clock::time_point sendDeadline_;  // when the current operation's MaxTime runs out
};

}  // namespace quillmox::request
