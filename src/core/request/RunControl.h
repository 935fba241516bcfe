#pragma once
// What a front end holds of a request run while it goes on, usable from any thread: the request to
// stop, and how far the run has come.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace quillmox::request {

// A request to stop, raised from any thread and never lowered. A transfer that waits for the
// network registers how to wake it, so that raising the signal cuts the transfer off at once
// instead of at its next time-out.
class TStopSignal {
 public:
  TStopSignal() = default;
  TStopSignal(const TStopSignal&) = delete;
  TStopSignal& operator=(const TStopSignal&) = delete;

  void Raise() noexcept;
  bool Raised() const noexcept { return raised_.load(std::memory_order_acquire); }

  // While it lives, raising the signal calls `wake` on the raising thread (at most once). The
  // registering thread checks Raised after making it, so no raise falls between the two.
  class TWakeGuard {
   public:
    TWakeGuard(TStopSignal* signal, std::function<void()> wake);
    ~TWakeGuard();
    TWakeGuard(const TWakeGuard&) = delete;
    TWakeGuard& operator=(const TWakeGuard&) = delete;

   private:
    friend class TStopSignal;
    TStopSignal* signal_;
    std::function<void()> wake_;
  };

 private:
  std::atomic<bool> raised_{false};
  std::mutex mutex_;  // guards waiting_ and keeps a guard alive while its wake runs
  std::vector<TWakeGuard*> waiting_;
};

// One run's control. The run reads Stop before every send and hands it to its session; it writes
// the two counts, which the front end reads whenever it likes.
struct TRunControl {
  TStopSignal Stop;
  // The sends the run will make in all (repeat count times loop length), 0 until the run knows.
  std::atomic<std::uint64_t> Planned{0};
  // The sends made so far, one cut off by a stop included.
  std::atomic<std::uint64_t> Done{0};
};

}  // namespace quillmox::request
