#pragma once
// What a run does with each answer once it is whole, before the send's status line and its answer
// entry are logged: values taken from it for the following sends, checks on it. A step may log
// lines of its own and may fail the send, which then counts as failed and says why on its status
// line. The front ends make the steps from the form or the record, so that a bad rule is refused
// before anything is sent.
#include <cstddef>
#include <string>
#include <string_view>

namespace quillmox::request {

class IRequestLog;
class TMyQQ;
enum class TResultMode;

struct TAnswer {
  const TMyQQ& Session;   // its Last… calls describe this send
  std::string_view Text;  // the answer as the log shows it (ANSI): the answer entry past its marks,
                          // for an error status its body as the error-body entry reads it
  TResultMode Mode;
  std::size_t Index;     // 1 for the run's first send
  std::string_view Url;  // where the send went (TSendRecord::Url), before any redirect
};

class IAnswerStep {
 public:
  virtual ~IAnswerStep() = default;
  // Called from the run's thread after every send that received an answer (any status). Returns
  // the cause (ANSI) that makes the send a failure, empty when it passes.
  virtual std::string AfterAnswer(const TAnswer& answer, IRequestLog& log) = 0;
  // True when the step checks the answer's status itself (an assertion on it): a final status
  // outside 2xx then fails the send only when a step fails it.
  virtual bool ChecksStatus() const { return false; }
};

}  // namespace quillmox::request
