#include "core/request/RunControl.h"

#include <algorithm>

namespace quillmox::request {

void TStopSignal::Raise() noexcept {
  raised_.store(true, std::memory_order_release);
  std::lock_guard lock(mutex_);
  for (TWakeGuard* guard : waiting_) {
    try {
      guard->wake_();
    } catch (...) {
      // A wake that fails leaves the transfer to notice the signal at its next progress call.
    }
  }
  waiting_.clear();
}

TStopSignal::TWakeGuard::TWakeGuard(TStopSignal* signal, std::function<void()> wake)
    : signal_(signal), wake_(std::move(wake)) {
  if (signal_ == nullptr) return;
  std::lock_guard lock(signal_->mutex_);
  signal_->waiting_.push_back(this);
}

TStopSignal::TWakeGuard::~TWakeGuard() {
  if (signal_ == nullptr) return;
  std::lock_guard lock(signal_->mutex_);
  auto& waiting = signal_->waiting_;
  waiting.erase(std::remove(waiting.begin(), waiting.end(), this), waiting.end());
}

}  // namespace quillmox::request
