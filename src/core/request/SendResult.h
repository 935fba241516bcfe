#pragma once
// How one operation of the session ended: success or the kind of failure, and what it measured on
// the way (status, redirects, phase times, sizes), so that front ends can say what happened.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/request/PeerCertificate.h"

namespace quillmox::request {

enum class TSendFailure {
  None,
  HttpStatus,          // an answer came and its final status is not 2xx
  UnsupportedUrl,      // not an http or https URL (Detail: the URL)
  NameNotResolved,     // Detail: the host
  ConnectionRefused,   // Detail: host:port
  ConnectFailed,       // the connection could not be made for another reason (Detail: host:port)
  ConnectTimeout,      // Detail: host:port
  ReadTimeout,         // no byte for the read time-out
  TlsHandshake,        // Detail: what the TLS library said
  TlsCertificate,      // DetailCode: the verifier's result, 0 for a certificate of another host name;
                       // Detail: the verifier's text, or the host name
  TooManyRedirects,    //
  AnswerTooLarge,      // DetailCode: the limit in bytes
  BadContentEncoding,  // Detail: the Content-Encoding that could not be decoded
  CompressedCutShort,  // a compressed answer's stream did not end (Detail: the Content-Encoding)
  BadFraming,          // the answer's framing cannot be read (Detail: what is wrong, ANSI text)
  HeadersTooLarge,     // a header line of the answer is over libcurl's limit (DetailCode: it, in bytes)
  TlsTimeout,          // connected, but the TLS handshake did not end in time (Detail: host:port;
                       // DetailCode: the time-out in ms)
  ProxyAuthRequired,   // the proxy asks for credentials and none were given (DetailCode: its status)
  UploadFile,          // Detail: the upload path
  HeaderValue,         // a header value holds a line break (Detail: the header's name)
  ProxyPort,           // DetailCode: the port that cannot be used
  ProxyUnreachable,    // Detail: proxy host:port; DetailCode: the kind of connect failure below it
  ProxyRefused,        // DetailCode: the proxy's status (407, or 401 from some proxies)
  SocksRefused,        // the SOCKS5 proxy refused or failed (Detail: the proxy as ProxyText writes it;
                       // DetailCode: libcurl's CURLproxycode)
  ConnectionLost,      // the server closed or broke the connection before the answer was whole
  Stopped,             // the run was stopped (TMyQQOptions::Stop) before or while the send went out
  SendTimeLimit,       // the whole send took longer than TMyQQOptions::MaxTime (DetailCode: it in ms)
  TrustFile,           // the CA file or the list of certificates trusted by hand cannot be used; nothing
                       // was sent (Detail: what is wrong, naming the file)
  CertificateChanged,  // the server's certificate is not the one trusted by hand for it (Detail: host:port)
  ClientCertificate,   // the client certificate's files cannot be used; nothing was sent (Detail: what
                       // is wrong, naming the file)
  ClientCertRefused,   // the server asked for a client certificate (DetailCode 0) or refused the one
                       // shown (DetailCode 1); Detail: host:port
  Other,               // Reason says what
};

// With connections reused (TMyQQOptions::ReuseConnections), whether a request found one open.
enum class TConnectionUse { Unreported, New, Reused };

// Phase durations of the last request of a send (the last hop of a redirect chain), in ms.
struct TSendTimes {
  double Lookup = 0;     // name look-up
  double Connect = 0;    // TCP connect, after the look-up
  double Tls = 0;        // TLS handshake, after the connect; 0 over plain http
  double FirstByte = 0;  // from the request going out to the first byte of the answer
  double Total = 0;      // the whole request and answer
};

struct TSendResult {
  bool Ok = false;
  std::string Reason;  // in English, empty on success
  long Status = 0;     // final HTTP status, 0 when no answer came
  TSendFailure Failure = TSendFailure::None;
  std::string Detail;   // ANSI text, see TSendFailure
  long DetailCode = 0;  // see TSendFailure

  // Filled for every operation, whether it succeeded or not.
  std::string Method;              // as the operation sent it first
  std::string ReasonPhrase;        // of the final status line, as the server wrote it
  int Redirects = 0;               // redirects followed
  std::string Proxy;               // host:port of the proxy that was used, empty when none
  TSendTimes Times;                //
  double ElapsedMs = 0;            // the whole operation, every hop
  std::int64_t ReceivedBytes = 0;  // body bytes of the last answer as they came over the wire
  std::size_t BodyBytes = 0;       // body bytes of the last answer after its Content-Encoding was undone
  std::string ContentEncoding;     // of the last answer; empty when it had none
  // The hosts mappings (TMyQQOptions::Hosts) its hops connected through, each once, as the status
  // line names them ("host→address", ANSI).
  std::vector<std::string> MappedHosts;
  // The HTTP version of the last answer ("HTTP/2", "HTTP/1.1") when the session asked for HTTP/2;
  // empty otherwise.
  std::string Protocol;
  TConnectionUse Connection = TConnectionUse::Unreported;  // of the last request
  // The settings of the last hop that are not the defaults, as the status line names them (ANSI text).
  std::vector<std::string> Notes;
  // The server's certificate when it was refused (TlsCertificate, CertificateChanged): what trusting
  // it by hand would keep. Empty otherwise.
  TPeerCertificate Certificate;
};

inline TSendResult SendSucceeded(long status) {
  TSendResult result;
  result.Ok = true;
  result.Status = status;
  return result;
}

inline TSendResult SendFailed(TSendFailure failure, std::string reason, long status = 0, std::string detail = {},
                              long detailCode = 0) {
  TSendResult result;
  result.Reason = std::move(reason);
  result.Status = status;
  result.Failure = failure;
  result.Detail = std::move(detail);
  result.DetailCode = detailCode;
  return result;
}

}  // namespace quillmox::request
