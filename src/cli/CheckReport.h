#pragma once
// Every send of one invocation with its checks, for the line that closes a run with checks on
// standard error ("12 passed, 1 failed") and for --junit. A send passes when it got the answer it
// should and every assertion held; a run that ended with the error entry and a data row that
// could not be read count as failed.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cli/JUnitReport.h"
#include "core/request/Assertions.h"
#include "core/request/DveThread.h"

namespace quillmox::cli {

// Which run a send belongs to, ANSI: the record's name (empty for send) and its data row.
struct TRunName {
  std::string Record;
  std::string Row;
};

class TCheckReport {
 public:
  // `severalSends`: the run sends more than once, so each case names its send.
  void Sent(const request::TSendRecord& send, const TRunName& run, bool severalSends,
            const std::vector<request::TAssertionResult>& results);
  // A run that ended with the error entry: what it did not send fails.
  void EndedWithError(const TRunName& run, std::string_view cause);
  // A data row left out, its reason UTF-8.
  void BadRow(std::string_view label, std::string_view reason);

  std::size_t Passed() const { return passed_; }
  std::size_t Failed() const { return cases_.size() - passed_; }
  // "12 passed, 1 failed".
  std::string SummaryLine() const;
  const std::vector<TJUnitCase>& Cases() const { return cases_; }

 private:
  std::vector<TJUnitCase> cases_;
  std::size_t passed_ = 0;
};

// " · " between the parts of a run's name, as the status line separates its parts (ANSI).
std::string RunLabel(const TRunName& run);

}  // namespace quillmox::cli
