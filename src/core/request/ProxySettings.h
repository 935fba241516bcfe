#pragma once
#include <mutex>
#include <string>

namespace quillmox::request {

// What kind of server the proxy is. A SOCKS5 proxy of the settings page is always Socks5Hostname:
// the host name goes to the proxy, which resolves it (curl's socks5h://); Socks5 resolves it here
// first (curl's socks5://), which only the command line's proxy addresses choose.
enum class TProxyType { Http, Socks5Hostname, Socks5 };

// The proxy fields of the settings page, all ANSI text. Server is used trimmed and Port read as a
// whole number when a session uses them.
struct ProxySettings {
  bool UseProxy = false;
  std::string Server;
  std::string Port;
  std::string UserName;
  std::string Password;
  TProxyType Type = TProxyType::Http;

  bool operator==(const ProxySettings&) const = default;
};

// Which proxy each target of a session goes through. The settings page has one proxy for every
// target; the command line may read the environment as curl does: http_proxy for http targets,
// https_proxy for https ones, and no_proxy naming the hosts that go straight to their server.
struct TProxyRules {
  ProxySettings Http;   // the proxy of http targets (UseProxy false: none)
  ProxySettings Https;  // the proxy of https targets
  // Hosts reached without a proxy, in curl's no_proxy syntax (ProxyEnvironment.h); empty for none.
  std::string NoProxy;
};

// The window writes the settings as the user edits them; every session operation takes a copy from
// its own thread.
class TProxySettingsStore {
 public:
  // The proxy of http targets, which is every target's unless rules said otherwise.
  ProxySettings Snapshot() const;
  TProxyRules Rules() const;
  // One proxy for every target.
  void Publish(const ProxySettings& settings);
  void Publish(const TProxyRules& rules);

 private:
  mutable std::mutex mutex_;
  TProxyRules rules_;
};

}  // namespace quillmox::request
