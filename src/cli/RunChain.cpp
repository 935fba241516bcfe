#include "cli/RunChain.h"

#include "cli/Command.h"

namespace quillmox::cli {

int RunInOrder(std::span<const TPlannedRun> runs, const TRunOne& runOne) {
  int status = kExitOk;
  for (const TPlannedRun& run : runs) {
    const int ran = runOne(run);
    if (ran > 128) return ran;
    if (ran != kExitOk) status = kExitFailure;
  }
  return status;
}

}  // namespace quillmox::cli
