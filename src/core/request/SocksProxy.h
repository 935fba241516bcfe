#pragma once
// A hop through a SOCKS5 proxy: its libcurl options, and what its failures mean to the user. Such
// a proxy only relays the bytes, so the request itself is the direct route's (origin in the URL,
// TLS with the origin for https): nothing like the absolute URL of a plain request to an HTTP
// proxy, nor a CONNECT tunnel.
#include <curl/curl.h>

#include <string>

#include "core/request/ProxySettings.h"
#include "core/request/SendResult.h"

namespace quillmox::request {

class TCurlEasy;

// The proxy's host (a scheme typed before it left out) and port; the target's name resolved by the
// proxy (Socks5Hostname) or here (Socks5); user name and password authentication (RFC 1929) when
// `credentials` is set, otherwise none, and never GSS-API, which would ask Kerberos first.
void SetSocksProxy(TCurlEasy& easy, TProxyType type, std::string server, int port, bool credentials,
                   const std::string& userName, const std::string& password);

// A transfer that ended with CURLE_PROXY: the proxy's own refusal or failure (SocksRefused, the
// proxy and libcurl's CURLproxycode), or a name that could not be resolved here (NameNotResolved,
// the host). `proxy` as ProxyText writes it.
void ClassifySocksFailure(TSendResult& result, CURL* handle, const std::string& proxy, const std::string& host);

// The cause of a SocksRefused failure in plain words, naming the proxy ("SOCKS5 代理拒绝：用户名或密码不对
// (socks5h://127.0.0.1:1080)"); ANSI text.
std::string SocksRefusalCause(const TSendResult& result);

}  // namespace quillmox::request
