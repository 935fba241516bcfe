#pragma once
// Proxy addresses as curl writes them, and the proxy variables of the environment as curl reads
// them, for the command line (the window keeps its own setting and reads no variable).
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/request/ProxySettings.h"

namespace quillmox::request {

struct TUrl;

// What makes a proxy address unusable, in English, naming where the address came from.
class EProxyAddressError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where a proxy address comes from, which decides what it may hold.
enum class TProxyAddressSource {
  CommandLine,  // the port must be given; no credentials, which every process list would show
  Environment,  // as curl reads it: credentials allowed, a port left out is curl's 1080
};

// A proxy address: "HOST:PORT", "http://HOST:PORT", "socks5h://HOST:PORT" (the proxy resolves the
// target's name) or "socks5://HOST:PORT" (resolved here), the scheme in any letter case, a "/" at
// the end allowed; an IPv6 host keeps its brackets. From the environment, "USER:PASSWORD@" before
// the host gives the user name and password, their %XX decoded as curl decodes them. Throws
// EProxyAddressError, its message starting with `name` (the option or the variable), for another
// scheme, an address without host, a port outside 1 to 65535 or missing where it must be given,
// and credentials on the command line.
ProxySettings ParseProxyAddress(std::string_view address, TProxyAddressSource source, std::string_view name);

// Whether `host` (as a URL holds it, an IPv6 literal in brackets) is one that a no_proxy list sends
// straight to its server, by curl's rules: the list "*" alone matches every host; otherwise its
// entries stand between commas or blanks. A name matches the host of that name and every host
// below it (a leading and a trailing dot left out, letters compared without case); for a host that
// is an IP address, an entry matches when it is that address, or a network "ADDRESS/BITS" that
// holds it; a name never matches an address, nor an address a name.
bool BypassesProxy(std::string_view noProxy, std::string_view host);

// The rules the variables give, read through `variable` (getenv, or a table in tests): http_proxy
// for http targets, in lower case only as curl reads it (a web server's CGI sets HTTP_PROXY from a
// request's Proxy header); https_proxy, or when it is not set HTTPS_PROXY, for https targets;
// no_proxy, or when it is not set NO_PROXY. A variable that is empty counts as not set, as with
// curl. Addresses may carry credentials. Throws
// EProxyAddressError naming the variable whose address cannot be used.
TProxyRules ProxyRulesFromEnvironment(const std::function<const char*(const char*)>& variable);

// The proxy of one target under the rules: the one of its scheme, or none (UseProxy false) for a
// host the no-proxy list names.
ProxySettings ProxyForTarget(const TProxyRules& rules, const TUrl& target);

// How a status line and a curl command name the proxy: "HOST:PORT" for an HTTP proxy, with the
// scheme before it for a SOCKS5 one ("socks5h://127.0.0.1:1080"). `server` as it is to be shown.
std::string ProxyText(TProxyType type, std::string_view server, int port);

// The scheme curl's addresses give the type: "http", "socks5h" or "socks5".
std::string_view ProxySchemeName(TProxyType type);

}  // namespace quillmox::request
