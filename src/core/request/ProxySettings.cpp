/*
 * One mutex covers both whole-struct copies, so no snapshot mixes two publications.
 */
#include "core/request/ProxySettings.h"

namespace quillmox::request {

ProxySettings TProxySettingsStore::Snapshot() const {
  std::lock_guard lock(mutex_);
  // The return value is copied before the lock is released.
  return settings_;
}

void TProxySettingsStore::Publish(const ProxySettings& settings) {
  std::lock_guard lock(mutex_);
  settings_ = settings;
}

}  // namespace quillmox::request
