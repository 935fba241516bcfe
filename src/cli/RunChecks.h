#pragma once
// The checks of send and run: assertions (a record's 断言 and --expect), data rows (--data), the
// report (--junit and the closing summary line), --fail-fast and --delay. RequestCommands.cpp
// makes the runs; these say what each send and each run add.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/CheckReport.h"
#include "cli/DataRows.h"
#include "cli/SendJson.h"
#include "core/records/Records.h"
#include "core/request/AssertionStep.h"

namespace quillmox::cli {

// The options as given (UTF-8).
struct TCheckOptions {
  std::vector<std::string> Expect;
  std::optional<std::string> Data, Junit, Delay;
  bool FailFast = false;
};

// What one invocation checks and reports, read before anything is sent.
class TInvocationChecks {
 public:
  // Throws UsageError for an --expect that is no assertion, a --delay that is no number of ms,
  // a --data file that cannot be read or gives no rows at all.
  explicit TInvocationChecks(const TCheckOptions& options);

  // A record's 断言 lines, then the --expect ones. A line that is no assertion is written to
  // standard error with the record's name; none then, and nothing is sent.
  std::optional<std::vector<request::TAssertion>> RecordAssertions(const records::RequestRecord& record,
                                                                   std::string_view command) const;
  const std::vector<request::TAssertion>& ExpectAssertions() const { return expect_; }

  // One pass per data row; without --data one pass without a row.
  const std::vector<TDataRow>& Passes() const { return passes_; }
  bool HasData() const { return rows_.has_value(); }
  bool FailFast() const { return failFast_; }
  std::chrono::milliseconds Delay() const { return delay_; }

  // A run with checks: the summary line closes it. --data, --junit and --expect make one; so do a
  // record's assertions, --all and --match (MarkChecked).
  void MarkChecked() { checked_ = true; }
  bool Checked() const { return checked_ || rows_ || junit_; }
  TCheckReport& Report() { return report_; }

  // The end of the invocation: the bad rows on standard error, the JUnit file, the summary line.
  // Returns the exit status: the runs' (`status`), 1 when a data row was left out or the report
  // could not be written.
  int Finish(int status);

 private:
  std::vector<request::TAssertion> expect_;
  std::optional<TDataRows> rows_;
  std::vector<TDataRow> passes_;
  std::optional<std::string> junit_;
  std::chrono::milliseconds delay_{0};
  bool failFast_ = false;
  bool checked_ = false;
  TCheckReport report_;
};

// What the checks do for one run: after each send its assertion results into the JSON line and
// the report, the stop of --fail-fast after a failure, the pause of --delay before another send.
class TRunChecks {
 public:
  // `named`: the JSON lines name the record and the row (in a chain, with --data).
  TRunChecks(TInvocationChecks& checks, TRunName name, bool named, std::shared_ptr<request::TAssertionStep> step,
             request::TRunControl& control, bool runsFollow);

  // Called by the front end's Sent: the send into the report, what its JSON line adds.
  TSendChecks Checked(const request::TSendRecord& send);
  // Then, once the send is reported: the stop of --fail-fast, or the pause of --delay.
  void BeforeNext(const request::TSendRecord& send);
  // Called by the front end's Finished.
  void AfterRun(const request::TRunSummary& summary);

 private:
  TInvocationChecks& checks_;
  TRunName name_;
  bool named_;
  std::shared_ptr<request::TAssertionStep> step_;
  request::TRunControl& control_;
  bool runsFollow_;
};

}  // namespace quillmox::cli
