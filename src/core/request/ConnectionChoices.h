#pragma once
// The connection choices a session may make beyond the program's own HTTP/1.1 on a fresh
// connection for every request: HTTP/2, and connections kept open for the run's later requests.
#include <optional>
#include <string>
#include <string_view>

namespace quillmox::request {

enum class THttpVersion {
  Http11,               // HTTP/1.1 always, the program's own
  Http2,                // HTTP/2 where the TLS handshake agrees on it (ALPN), else HTTP/1.1; plain http stays HTTP/1.1
  Http2PriorKnowledge,  // as Http2, and plain http in HTTP/2 from its first byte (h2c with prior knowledge)
};

// The settings page's connection group, as Config.ini keeps it.
struct TConnectionSettings {
  THttpVersion HttpVersion = THttpVersion::Http11;
  bool ReuseConnections = false;
};

// "http1.1", "http2", "http2-prior-knowledge": the values of Config.ini, and curl's option names.
std::string_view HttpVersionName(THttpVersion version);
std::optional<THttpVersion> HttpVersionNamed(std::string_view name);

// What curl is asked for on one hop (a CURL_HTTP_VERSION_… value). A plain request that goes to an
// HTTP proxy as it is (the session's Forward route) is spoken to the proxy: HTTP/1.1 whatever the
// choice, since a proxy that takes prior-knowledge HTTP/2 is not to be expected.
long CurlHttpVersion(THttpVersion version, bool toForwardingProxy);

// "HTTP/1.0", "HTTP/1.1", "HTTP/2", "HTTP/3" for a CURLINFO_HTTP_VERSION value; empty for none.
std::string ProtocolName(long curlHttpVersion);

}  // namespace quillmox::request
