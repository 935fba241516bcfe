#include "cli/RunChecks.h"

#include "cli/Command.h"
#include "cli/OptionFiles.h"
#include "cli/RunChain.h"
#include "core/text/AnsiText.h"
#include "core/text/ParseInteger.h"

namespace quillmox::cli {
namespace {

constexpr std::int32_t kMaxDelayMs = 3'600'000;

std::vector<request::TAssertion> ExpectOptions(const std::vector<std::string>& given) {
  std::vector<request::TAssertion> assertions;
  for (const std::string& argument : given) {
    const std::string line = TextArgument("--expect", argument);
    if (line.find_first_of("\r\n") != std::string::npos)
      throw UsageError("--expect takes one assertion, without line breaks");
    try {
      assertions.push_back(request::ParseAssertion(line, "--expect "));
    } catch (const request::EAssertionSyntax& error) {
      throw UsageError(MessageForTerminal(error.what()));
    }
  }
  return assertions;
}

}  // namespace

TInvocationChecks::TInvocationChecks(const TCheckOptions& options)
    : expect_(ExpectOptions(options.Expect)), junit_(options.Junit), failFast_(options.FailFast) {
  if (options.Delay) {
    const std::optional<std::int32_t> ms = text::TryParseInteger(*options.Delay);
    if (!ms || *ms < 0 || *ms > kMaxDelayMs) throw UsageError("--delay takes milliseconds from 0 to 3600000");
    delay_ = std::chrono::milliseconds(*ms);
  }
  if (options.Data) {
    try {
      rows_ = ReadDataRows(DataFileBytes(*options.Data));
    } catch (const EDataFile& error) {
      throw UsageError("--data " + *options.Data + ": " + error.what());
    }
    passes_ = rows_->Rows;
  } else {
    passes_.resize(1);
  }
  checked_ = !expect_.empty();
}

std::optional<std::vector<request::TAssertion>> TInvocationChecks::RecordAssertions(
    const records::RequestRecord& record, std::string_view command) const {
  std::vector<request::TAssertion> assertions;
  try {
    assertions = request::ParseAssertions(record.Assertions);
  } catch (const request::EAssertionSyntax& error) {
    WriteErrorLine(command, "the record " + MessageForTerminal(record.Name) + ": " + MessageForTerminal(error.what()) +
                                "; nothing was sent");
    return std::nullopt;
  }
  assertions.insert(assertions.end(), expect_.begin(), expect_.end());
  return assertions;
}

int TInvocationChecks::Finish(int status) {
  if (status > 128) return status;
  if (rows_) {
    for (const TBadRow& bad : rows_->Bad) {
      WriteErrorLine("", "--data: " + MessageForTerminal(bad.Label) + ": " + bad.Reason + "; the row was left out");
      report_.BadRow(bad.Label, bad.Reason);
    }
    if (!rows_->Bad.empty()) status = kExitFailure;
  }
  if (junit_) {
    try {
      WriteJUnitFile(*junit_, report_.Cases(), "quillmox-cli");
    } catch (const std::exception& error) {
      WriteErrorLine("", MessageForTerminal(error.what()));
      status = kExitFailure;
    }
  }
  if (Checked()) WriteErrorLine("", report_.SummaryLine());
  return status;
}

TRunChecks::TRunChecks(TInvocationChecks& checks, TRunName name, bool named,
                       std::shared_ptr<request::TAssertionStep> step, request::TRunControl& control, bool runsFollow)
    : checks_(checks),
      name_(std::move(name)),
      named_(named),
      step_(std::move(step)),
      control_(control),
      runsFollow_(runsFollow) {}

TSendChecks TRunChecks::Checked(const request::TSendRecord& send) {
  TSendChecks sendChecks;
  if (named_) {
    sendChecks.Record = name_.Record;
    sendChecks.Row = name_.Row;
  }
  sendChecks.HasAssertions = step_ != nullptr;
  if (step_) sendChecks.Assertions = step_->TakeResults();
  checks_.Report().Sent(send, name_, control_.Planned.load() > 1, sendChecks.Assertions);
  return sendChecks;
}

void TRunChecks::BeforeNext(const request::TSendRecord& send) {
  if (checks_.FailFast() && !send.Ok()) {
    control_.Stop.Raise();
  } else if (checks_.Delay().count() > 0 && (runsFollow_ || send.Index < control_.Planned.load())) {
    PauseUnlessStopped(control_.Stop, checks_.Delay());
  }
}

void TRunChecks::AfterRun(const request::TRunSummary& summary) {
  if (!summary.ErrorEntry) return;
  checks_.Report().EndedWithError(name_, summary.ErrorCause);
  if (checks_.FailFast()) control_.Stop.Raise();
}

}  // namespace quillmox::cli
