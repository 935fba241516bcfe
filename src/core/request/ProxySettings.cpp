#include "core/request/ProxySettings.h"

namespace quillmox::request {

ProxySettings TProxySettingsStore::Snapshot() const {
  std::lock_guard lock(mutex_);
  return rules_.Http;
}

TProxyRules TProxySettingsStore::Rules() const {
  std::lock_guard lock(mutex_);
  return rules_;
}

void TProxySettingsStore::Publish(const ProxySettings& settings) { Publish(TProxyRules{settings, settings, {}}); }

void TProxySettingsStore::Publish(const TProxyRules& rules) {
  std::lock_guard lock(mutex_);
  rules_ = rules;
}

}  // namespace quillmox::request
