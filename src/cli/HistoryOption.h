#pragma once
// The history that send and run write to: with --history, or when Config.ini's 命令行保存历史 is on.
// Each send goes to History.db of the directory on the writer's thread; the program waits for the
// writes when the invocation ends.
#include <filesystem>
#include <memory>
#include <optional>

#include "cli/RunChain.h"
#include "core/history/HistoryWriter.h"
#include "core/records/Records.h"
#include "core/request/DveThread.h"

namespace quillmox::cli {

class THistoryOption {
 public:
  THistoryOption(bool option, const std::filesystem::path& dir);
  bool On() const { return writer_ != nullptr; }
  // The send's capture, its form that of the run when the capture has none.
  void Sent(const request::TSendRecord& send, const records::RequestRecord& form);

 private:
  std::unique_ptr<history::THistoryWriter> writer_;
};

// The form a planned run began from, as a record without a name: what history resend sends again.
records::RequestRecord FormOf(const TPlannedRun& run);

}  // namespace quillmox::cli
