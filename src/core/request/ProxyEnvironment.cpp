/*
 * Works out which proxy a request goes through, following curl's conventions for the proxy
 * environment variables. ProxyRulesFromEnvironment reads the variables once and parses each
 * address, and ProxyForTarget then picks a rule by the target's scheme unless the no-proxy list
 * covers its host. ParseProxyAddress also serves addresses from the command line, under stricter
 * rules: a port is required and credentials are refused. Hosts are compared as text or as literal
 * IP addresses and are not looked up in DNS.
 */
#include "core/request/ProxyEnvironment.h"

#include <arpa/inet.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>

#include "core/request/Url.h"
#include "core/text/AsciiCase.h"

namespace quillmox::request {
namespace {

// Applies only to an address from the environment without a port; on the command line a missing
// port is an error.
constexpr int kCurlDefaultProxyPort = 1080;

// "p%40ss" gives "p@ss", as 4 * 16 + 0 is the code of "@". A "%" without two hex digits after it
// stays as it is, and "+" is not turned into a space.
std::string PercentDecoded(std::string_view text) {
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The case of the scheme does not matter. Any other one, https and socks4 included, gives nullopt,
// which ParseProxyAddress turns into an error.
std::optional<TProxyType> TypeOfScheme(std::string_view scheme) {
  const std::string lower = text::LowerAscii(scheme);
  if (lower == "http") return TProxyType::Http;
  if (lower == "socks5h") return TProxyType::Socks5Hostname;
  if (lower == "socks5") return TProxyType::Socks5;
  return std::nullopt;
}

// An IP address in the 16 bytes of an IPv6 one (IPv4 in the first 4), with its family.
struct TAddress {
  int Family = 0;
  std::array<unsigned char, 16> Bytes{};
};

std::optional<TAddress> AddressOf(const std::string& text, int family) {
  TAddress address;
  address.Family = family;
  // inet_pton returns 1 only for a complete literal of the given family, so host names and the
  // other family's addresses give nullopt. It writes 4 or 16 bytes, and the array has room for
  // both.
  if (inet_pton(family, text.c_str(), address.Bytes.data()) != 1) return std::nullopt;
  return address;
}

// The first `bits` bits of both addresses agree; 0 bits, or more than the address has, compare all.
bool SameNetwork(const TAddress& host, const TAddress& network, unsigned bits) {
  // Both addresses must be of one family, which AddressMatches ensures by parsing the entry with
  // the host's.
  const unsigned width = host.Family == AF_INET ? 32 : 128;
  if (bits == 0 || bits > width) bits = width;
  const unsigned whole = bits / 8;
  if (std::memcmp(host.Bytes.data(), network.Bytes.data(), whole) != 0) return false;
  const unsigned rest = bits % 8;
  // Needed before the masked step: with all 128 bits compared, `whole` is 16 and Bytes[whole]
  // would lie past the array.
  if (rest == 0) return true;
  // With 18 bits, `whole` is 2 and `rest` is 2, so the mask is 0xC0. Third bytes 200 and 192
  // differ only below the mask and agree; 128 and 192 differ in bit 6 and do not.
  const auto mask = static_cast<unsigned char>(0xFF << (8 - rest));
  return ((host.Bytes[whole] ^ network.Bytes[whole]) & mask) == 0;
}

// One dot at either end of the entry is ignored, so ".example.com" covers example.com itself as
// well as the hosts below it. The caller has already removed the name's own trailing dot.
bool NameMatches(std::string_view entry, std::string_view name) {
  if (!entry.empty() && entry.back() == '.') entry.remove_suffix(1);
  if (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
  if (entry.size() == name.size()) return text::EqualsNoCase(entry, name);
  // A host below the entry's domain: "www.example.com" for "example.com", not "nonexample.com".
  return entry.size() < name.size() && name[name.size() - entry.size() - 1] == '.' &&
         text::EqualsNoCase(entry, name.substr(name.size() - entry.size()));
}

bool AddressMatches(std::string_view entry, const TAddress& host) {
  unsigned bits = 0;
  if (const std::size_t slash = entry.find('/'); slash != std::string_view::npos) {
    const std::string_view digits = entry.substr(slash + 1);
    // If no number can be read, `bits` stays 0 and SameNetwork compares the whole addresses, just
    // as for an entry without a slash.
    std::from_chars(digits.data(), digits.data() + digits.size(), bits);
    entry = entry.substr(0, slash);
  }
  const std::optional<TAddress> network = AddressOf(std::string(entry), host.Family);
  return network && SameNetwork(host, *network, bits);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// Takes the address apart from the outside in: scheme, one closing slash, credentials, host, port.
// Each step shortens `rest` for the next, so their order matters. `name` is the option or variable
// the address came from and opens each error message.
ProxySettings ParseProxyAddress(std::string_view address, TProxyAddressSource source, std::string_view name) {
  const auto refuse = [name](const std::string& why) -> EProxyAddressError {
    return EProxyAddressError(std::string(name) + ": " + why);
  };
  ProxySettings settings;
  settings.UseProxy = true;
  std::string_view rest = address;
  if (const std::size_t scheme = rest.find("://"); scheme != std::string_view::npos) {
    const std::optional<TProxyType> type = TypeOfScheme(rest.substr(0, scheme));
    if (!type) {
      throw refuse("a proxy of the scheme " + std::string(rest.substr(0, scheme)) +
                   " cannot be used (http, socks5h or socks5)");
    }
    settings.Type = *type;
    rest.remove_prefix(scheme + 3);
  }
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  // The last "@" ends the credentials, so a password may contain one unescaped.
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
    if (source == TProxyAddressSource::CommandLine) {
      throw refuse("the address holds a user name or password; give them with --proxy-user and --proxy-password-file");
    }
    const std::string_view credentials = rest.substr(0, at);
    // Split at the first colon and decoded only afterwards: a password may hold plain colons,
    // while one in the user name must be written %3A.
    const std::size_t colon = credentials.find(':');
    settings.UserName = PercentDecoded(credentials.substr(0, colon));
    if (colon != std::string_view::npos) settings.Password = PercentDecoded(credentials.substr(colon + 1));
    rest.remove_prefix(at + 1);
  }
  // An IPv6 host stands in brackets, so its colons are not the port's.
  const bool bracketed = rest.starts_with('[');
  // Without brackets the first colon ends the host, so a bare "::1" leaves the host empty and is
  // refused below.
  const std::size_t hostEnd = bracketed ? rest.find(']') : rest.find(':');
  if (bracketed && hostEnd == std::string_view::npos) throw refuse("an IPv6 host without its closing ]");
  std::size_t portColon = hostEnd;
  if (bracketed) {
    portColon = hostEnd + 1 < rest.size() ? hostEnd + 1 : std::string_view::npos;
    if (portColon != std::string_view::npos && rest[portColon] != ':') {
      throw refuse("unexpected text after the IPv6 host");
    }
  }
  // The brackets of an IPv6 host stay in Server, which keeps "host:port" unambiguous when
  // ProxyText joins them.
  settings.Server = std::string(rest.substr(0, bracketed ? hostEnd + 1 : hostEnd));
  if (settings.Server.empty() || settings.Server == "[]") throw refuse("the proxy address has no host");
  int port = kCurlDefaultProxyPort;
  if (portColon != std::string_view::npos) {
    const std::string_view digits = rest.substr(portColon + 1);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // The digits must be used up to the end, so "80a" or "8080/path" is refused, as are an empty
    // port, 0, 70000 and a number too large for int.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || port < 1 || port > 65535) {
      throw refuse("the proxy's port must be a number from 1 to 65535");
    }
  } else if (source == TProxyAddressSource::CommandLine) {
    throw refuse("give the proxy's port: [SCHEME://]HOST:PORT");
  }
  settings.Port = std::to_string(port);
  return settings;
}

bool BypassesProxy(std::string_view noProxy, std::string_view host) {
  // An empty list or host bypasses nothing. The "*" below counts as a wildcard only when it is the
  // entire list.
  if (noProxy.empty() || host.empty()) return false;
  if (noProxy == "*") return true;
  std::string name(host);
  std::optional<TAddress> address;
  if (name.front() == '[') {
    const std::size_t close = name.find(']');
    if (close == std::string::npos) return false;
    // inet_pton takes no brackets. A bracketed host that does not parse as IPv6 matches no entry,
    // because its text is not tried as a name.
    name = name.substr(1, close - 1);
    address = AddressOf(name, AF_INET6);
    if (!address) return false;
  } else {
    address = AddressOf(name, AF_INET);
    // "example.com." and "example.com" name the same host, and NameMatches drops the dot from the
    // entry likewise.
    if (!address && name.back() == '.') name.pop_back();
  }
  std::size_t at = 0;
  while (at < noProxy.size()) {
    while (at < noProxy.size() && (IsBlank(noProxy[at]) || noProxy[at] == ',')) ++at;
    std::size_t end = at;
    while (end < noProxy.size() && !IsBlank(noProxy[end]) && noProxy[end] != ',') ++end;
    const std::string_view entry = noProxy.substr(at, end - at);
    // An address is compared only with addresses and a name only with names. Commas, spaces and
    // tabs all separate, so an empty entry can arise only at the end of the list.
    if (!entry.empty() && (address ? AddressMatches(entry, *address) : NameMatches(entry, name))) return true;
    at = end;
  }
  return false;
}

// The lookup is passed in, so the caller decides where variables come from; it may return null for
// one that is not set. A value that cannot be parsed throws, even if requests of that scheme are
// never made.
TProxyRules ProxyRulesFromEnvironment(const std::function<const char*(const char*)>& variable) {
  // The first of the names that is set and not empty: curl takes an empty variable for one not set.
  const auto first = [&variable](std::initializer_list<const char*> names) -> std::pair<const char*, const char*> {
    for (const char* name : names) {
      if (const char* value = variable(name); value != nullptr && *value != '\0') return {name, value};
    }
    return {nullptr, nullptr};
  };
  const auto proxyOf = [](std::pair<const char*, const char*> found) {
    if (found.second == nullptr) return ProxySettings{};
    return ParseProxyAddress(found.second, TProxyAddressSource::Environment, found.first);
  };
  TProxyRules rules;
  // Only the lower-case name is read, as in curl: under CGI, HTTP_PROXY can be set by a request's
  // "Proxy" header. For the other variables the lower-case name wins over the upper-case one.
  rules.Http = proxyOf(first({"http_proxy"}));
  rules.Https = proxyOf(first({"https_proxy", "HTTPS_PROXY"}));
  if (const char* noProxy = first({"no_proxy", "NO_PROXY"}).second) rules.NoProxy = noProxy;
  return rules;
}

// The no-proxy list is asked first and yields default settings; otherwise the target's scheme, not
// the proxy's, selects the rule.
ProxySettings ProxyForTarget(const TProxyRules& rules, const TUrl& target) {
  if (BypassesProxy(rules.NoProxy, target.Host)) return {};
  return target.IsHttps() ? rules.Https : rules.Http;
}

// The inverse of TypeOfScheme, so a new type needs an entry in both. The return after the switch
// covers a value outside the enumerators.
std::string_view ProxySchemeName(TProxyType type) {
  switch (type) {
    case TProxyType::Http:
      return "http";
    case TProxyType::Socks5Hostname:
      return "socks5h";
    case TProxyType::Socks5:
      return "socks5";
  }
  return "http";
}

std::string ProxyText(TProxyType type, std::string_view server, int port) {
  std::string text = std::string(server) + ":" + std::to_string(port);
  return type == TProxyType::Http ? text : std::string(ProxySchemeName(type)) + "://" + text;
}

}  // namespace quillmox::request
