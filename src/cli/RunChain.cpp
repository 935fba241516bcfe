#include "cli/RunChain.h"

#include <condition_variable>
#include <mutex>

#include "cli/Command.h"

namespace quillmox::cli {

int RunInOrder(std::span<const TPlannedRun> runs, const TRunOne& runOne, bool failFast) {
  int status = kExitOk;
  for (const TPlannedRun& run : runs) {
    const int ran = runOne(run);
    if (ran > 128) return ran;
    if (ran != kExitOk) {
      status = kExitFailure;
      if (failFast) break;
    }
  }
  return status;
}

void PauseUnlessStopped(request::TStopSignal& stop, std::chrono::milliseconds delay) {
  std::mutex mutex;
  std::condition_variable woken;
  bool raised = false;
  const request::TStopSignal::TWakeGuard guard(&stop, [&] {
    const std::lock_guard lock(mutex);
    raised = true;
    woken.notify_all();
  });
  std::unique_lock lock(mutex);
  woken.wait_for(lock, delay, [&] { return raised || stop.Raised(); });
}

}  // namespace quillmox::cli
