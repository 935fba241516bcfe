#pragma once
#include <mutex>
#include <string>

namespace quillmox::request {

// The proxy fields of the settings page, all ANSI text. Server is used trimmed and Port read as a
// whole number when a session uses them.
struct ProxySettings {
  bool UseProxy = false;
  std::string Server;
  std::string Port;
  std::string UserName;
  std::string Password;
};

// The window writes the settings as the user edits them; every session operation takes a copy from
// its own thread.
class TProxySettingsStore {
 public:
  ProxySettings Snapshot() const;
  void Publish(const ProxySettings& settings);

 private:
  mutable std::mutex mutex_;
  ProxySettings settings_;
};

}  // namespace quillmox::request
