#include "core/request/ConnectionChoices.h"

#include <curl/curl.h>

namespace quillmox::request {

std::string_view HttpVersionName(THttpVersion version) {
  switch (version) {
    case THttpVersion::Http11:
      return "http1.1";
    case THttpVersion::Http2:
      return "http2";
    case THttpVersion::Http2PriorKnowledge:
      return "http2-prior-knowledge";
  }
  return "http1.1";
}

std::optional<THttpVersion> HttpVersionNamed(std::string_view name) {
  for (const THttpVersion version : {THttpVersion::Http11, THttpVersion::Http2, THttpVersion::Http2PriorKnowledge}) {
    if (HttpVersionName(version) == name) return version;
  }
  return std::nullopt;
}

long CurlHttpVersion(THttpVersion version, bool toForwardingProxy) {
  if (toForwardingProxy) return CURL_HTTP_VERSION_1_1;
  switch (version) {
    case THttpVersion::Http11:
      return CURL_HTTP_VERSION_1_1;
    case THttpVersion::Http2:
      return CURL_HTTP_VERSION_2TLS;
    case THttpVersion::Http2PriorKnowledge:
      // Over TLS curl still agrees on the version in the handshake.
      return CURL_HTTP_VERSION_2_PRIOR_KNOWLEDGE;
  }
  return CURL_HTTP_VERSION_1_1;
}

std::string ProtocolName(long curlHttpVersion) {
  switch (curlHttpVersion) {
    case CURL_HTTP_VERSION_1_0:
      return "HTTP/1.0";
    case CURL_HTTP_VERSION_1_1:
      return "HTTP/1.1";
    case CURL_HTTP_VERSION_2_0:
      return "HTTP/2";
    case CURL_HTTP_VERSION_3:
      return "HTTP/3";
    default:
      return {};
  }
}

}  // namespace quillmox::request
