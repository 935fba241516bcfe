#pragma once
// The assertions of a run as a step after each answer: every one is checked, each logged on a line
// of its own (√ status == 200, × json $.code == 0（实际 1）), and the first failure fails the send.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/Constants.h"
#include "core/request/AnswerSteps.h"
#include "core/request/Assertions.h"

namespace quillmox::request {

class TCookieJar;
struct TRequestContext;

// The values of the constants at an answer, in the order they go into a line: the values taken from
// answers (and a data row's) before the constants of Config.ini.
using TAssertionValues = std::function<std::vector<records::Constant>()>;

// The values of a run's context: its session values, then the constants of its Config.ini, read at
// each answer. The context's Config must outlive the step.
TAssertionValues ContextValues(const TRequestContext& context);

class TAssertionStep final : public IAnswerStep {
 public:
  // `jar` is the run's, read for the cookie assertions; may be null. `values` put the constants into
  // the lines that hold any, at every answer; without them such lines are read as written.
  TAssertionStep(std::vector<TAssertion> assertions, const TCookieJar* jar, TAssertionValues values = {});

  std::string AfterAnswer(const TAnswer& answer, IRequestLog& log) override;
  // An assertion on the status decides it: `status == 404` passing makes a 404 a success.
  bool ChecksStatus() const override { return checksStatus_; }

  // The results of the last answer since the last call, for reports that name each assertion (a line
  // with constants as it was checked, their values in it); empty when no answer came. Read on the
  // run's thread (in IRequestLog::Sent).
  std::vector<TAssertionResult> TakeResults();

  const std::vector<TAssertion>& Assertions() const { return assertions_; }

 private:
  std::vector<TAssertion> assertions_;
  const TCookieJar* jar_;
  TAssertionValues values_;
  bool checksStatus_ = false;
  std::vector<TAssertionResult> results_;
  // The assertions as this answer checks them, the constants' values in their lines; a line that
  // no longer reads leaves its refusal in refusals_.
  std::vector<TAssertion> LinesNow();
  std::vector<std::optional<TAssertionResult>> refusals_;
};

// "√ status == 200", "× json $.code == 0（实际 1）" (ANSI).
std::string AssertionLine(const TAssertionResult& result);
// The cause on the status line, empty when all passed: 断言失败：json $.code == 0（实际 1）, with
// 等 N 项 after it when N of them failed.
std::string AssertionFailureCause(const std::vector<TAssertionResult>& results);

}  // namespace quillmox::request
