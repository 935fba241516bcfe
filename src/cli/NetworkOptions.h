#pragma once
// The proxy and connection options of send and run, as a run takes them: the proxy rules (--proxy,
// an HTTP or SOCKS5 proxy for every target; without it the proxy variables of the environment as
// curl reads them; --noproxy in place of no_proxy) and the session's HTTP version and connection
// reuse (--http2, --http2-prior-knowledge, --reuse-connections).
#include <functional>
#include <optional>
#include <string>

#include "core/request/MyQQ.h"
#include "core/request/ProxySettings.h"

namespace quillmox::cli {

struct TNetworkArguments {
  std::optional<std::string> Proxy, ProxyUser, ProxyPasswordFile, NoProxy;  // as given, UTF-8
  bool Http2 = false;
  bool Http2PriorKnowledge = false;
  bool ReuseConnections = false;
};

// The environment's variables by name (getenv, or a table in tests).
using TEnvironment = std::function<const char*(const char*)>;

// The rules a run's sends follow, or none when no target goes through a proxy. --proxy names the
// proxy of every target, and the variables are not read then; --proxy-user and the first line of
// --proxy-password-file are its credentials (read here, once: a pipe gives its bytes only once).
// Without --proxy, http_proxy, https_proxy or HTTPS_PROXY and no_proxy or NO_PROXY give the rules.
// --noproxy takes no_proxy's place in either case. Throws UsageError for an address that cannot be
// used, a value that is not UTF-8, or credentials without --proxy.
std::optional<request::TProxyRules> ProxyRulesOf(const TNetworkArguments& arguments, const TEnvironment& environment);

// The HTTP version and the connection reuse into the session's options.
void ApplyConnectionOptions(const TNetworkArguments& arguments, request::TMyQQOptions& options);

}  // namespace quillmox::cli
