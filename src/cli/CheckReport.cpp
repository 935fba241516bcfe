/*
 * Turns the outcome of sends, broken runs and unreadable data rows into JUnit cases, and counts
 * the passes for the summary line. Each event appends exactly one case, in the order of the calls,
 * and only a successful send raises the pass count, so the failures are simply the remaining
 * cases. Run names come in as ANSI and are converted to UTF-8 on the way into a case.
 */
#include "cli/CheckReport.h"

#include <algorithm>

#include "cli/SendJson.h"
#include "core/request/AssertionStep.h"
#include "core/request/SendReport.h"
#include "core/text/AnsiText.h"

namespace quillmox::cli {
namespace {

using TOutcome = TJUnitCase::TOutcome;

std::string Utf8(std::string_view ansi) { return text::AnsiToUtf8(ansi); }

// The suite of a run's cases: its record, or "send" for the command of that name.
std::string SuiteOf(const TRunName& run) { return run.Record.empty() ? std::string("send") : Utf8(run.Record); }

}  // namespace

// Stays ANSI, hence the separator in GBK: record "login" and row "2" give "login · 2". With both
// parts empty the result is empty, and the callers put the URL or "send" in its place.
std::string RunLabel(const TRunName& run) {
  if (run.Row.empty()) return run.Record;
  if (run.Record.empty()) return run.Row;
  return run.Record + text::Gbk(" · ") + run.Row;
}

void TCheckReport::Sent(const request::TSendRecord& send, const TRunName& run, bool severalSends,
                        const std::vector<request::TAssertionResult>& results) {
  const request::TSendResult& r = send.Session->LastResult();
  TJUnitCase c;
  c.Suite = SuiteOf(run);
  c.Name = Utf8(RunLabel(run).empty() ? send.Url : RunLabel(run));
  if (severalSends) c.Name += " · #" + std::to_string(send.Index);
  c.Seconds = r.ElapsedMs / 1000;
  c.Output = Utf8(send.Status);
  for (const request::TAssertionResult& result : results) {
    if (!c.Text.empty()) c.Text += '\n';
    c.Text += Utf8(request::AssertionLine(result));
  }
  // The order of the tests decides the outcome: a refused status with a step failure is reported
  // as that step's failure, and only one without it reaches the HttpStatus branch. What is left
  // got no usable answer and counts as an error, not a failure.
  if (send.Ok()) {
    ++passed_;
  } else if (r.Ok || send.StatusAccepted ||
             (r.Failure == request::TSendFailure::HttpStatus && !send.StepFailure.empty())) {
    // The answer came: an assertion or another step on it failed it.
    c.Outcome = TOutcome::Failed;
    // One assertion that did not hold is enough for the type "assertion"; with none, another step
    // failed the send.
    const bool assertion = std::any_of(results.begin(), results.end(), [](const auto& result) { return !result.Ok; });
    c.Type = assertion ? "assertion" : "step";
    c.Message = Utf8(send.StepFailure);
  } else if (r.Failure == request::TSendFailure::HttpStatus) {
    c.Outcome = TOutcome::Failed;
    c.Type = SendFailureName(r.Failure);
    c.Message = Utf8(request::FailureCause(r));
  } else {
    c.Outcome = TOutcome::Error;
    c.Type = SendFailureName(r.Failure);
    c.Message = Utf8(request::FailureCause(r));
  }
  cases_.push_back(std::move(c));
}

void TCheckReport::EndedWithError(const TRunName& run, std::string_view cause) {
  TJUnitCase c;
  c.Suite = SuiteOf(run);
  c.Name = Utf8(RunLabel(run).empty() ? std::string("send") : RunLabel(run));
  c.Outcome = TOutcome::Error;
  c.Type = "error-entry";
  c.Message = Utf8(request::TDveThread::ErrorEntry());
  // The cause is optional; without one the message is the error entry alone.
  if (!cause.empty()) c.Message += ": " + Utf8(cause);
  cases_.push_back(std::move(c));
}

void TCheckReport::BadRow(std::string_view label, std::string_view reason) {
  TJUnitCase c;
  c.Suite = "data";
  c.Name = Utf8(label);
  c.Outcome = TOutcome::Error;
  c.Type = "data-row";
  // Copied as it is, since the reason is UTF-8 already; converting it like the label would garble
  // it.
  c.Message = std::string(reason);
  cases_.push_back(std::move(c));
}

std::string TCheckReport::SummaryLine() const {
  return std::to_string(Passed()) + " passed, " + std::to_string(Failed()) + " failed";
}

}  // namespace quillmox::cli
