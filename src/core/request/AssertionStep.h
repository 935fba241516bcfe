#pragma once
// The assertions of a run as a step after each answer: every one is checked, each logged on a line
// of its own (√ status == 200, × json $.code == 0（实际 1）), and the first failure fails the send.
#include <string>
#include <string_view>
#include <vector>

#include "core/request/AnswerSteps.h"
#include "core/request/Assertions.h"

namespace quillmox::request {

class TCookieJar;

class TAssertionStep final : public IAnswerStep {
 public:
  // `jar` is the run's, read for the cookie assertions; may be null.
  TAssertionStep(std::vector<TAssertion> assertions, const TCookieJar* jar);

  std::string AfterAnswer(const TAnswer& answer, IRequestLog& log) override;
  // An assertion on the status decides it: `status == 404` passing makes a 404 a success.
  bool ChecksStatus() const override { return checksStatus_; }

  // The results of the last answer since the last call, for reports that name each assertion; empty
  // when no answer came. Read on the run's thread (in IRequestLog::Sent).
  std::vector<TAssertionResult> TakeResults();

  const std::vector<TAssertion>& Assertions() const { return assertions_; }

 private:
  std::vector<TAssertion> assertions_;
  const TCookieJar* jar_;
  bool checksStatus_ = false;
  std::vector<TAssertionResult> results_;
};

// "√ status == 200", "× json $.code == 0（实际 1）" (ANSI).
std::string AssertionLine(const TAssertionResult& result);
// The cause on the status line, empty when all passed: 断言失败：json $.code == 0（实际 1）, with
// 等 N 项 after it when N of them failed.
std::string AssertionFailureCause(const std::vector<TAssertionResult>& results);

}  // namespace quillmox::request
