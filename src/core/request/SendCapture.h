#pragma once
// Everything one send did, kept after the run has moved on: what the response view shows when the
// user picks the send in the log or in the history, and what the history stores. Made on the run's
// thread after the send's status line and never changed afterwards, so any thread may read it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/records/Records.h"
#include "core/request/AnswerCharset.h"
#include "core/request/CapturedBody.h"
#include "core/request/SendResult.h"

namespace quillmox::request {

enum class TResultMode;

// One header field as it went over the wire (bytes as sent or received; ANSI where they are text).
struct TCapturedHeader {
  std::string Name;
  std::string Value;
  friend bool operator==(const TCapturedHeader&, const TCapturedHeader&) = default;
};

// One hop of a redirect chain: where it went and what it answered.
struct TCapturedHop {
  std::string Url;
  long Status = 0;
  friend bool operator==(const TCapturedHop&, const TCapturedHop&) = default;
};

struct TSendCapture {
  // The form as the run began, tokens unexpanded (Name empty, Extract and Assertions as the run
  // had them): what sending it again or saving it as a record takes, so that secret values come
  // from their store again and never from the capture.
  records::RequestRecord Request;
  std::chrono::system_clock::time_point Time;  // when the send went out
  std::size_t Index = 0;                       // 1 for the run's first send
  std::string Environment;                     // the active environment's name, empty for none
  std::string Method;
  std::string Url;                              // as sent, before any redirect (secret values masked)
  std::string FinalUrl;                         // where the last hop went
  std::vector<TCapturedHop> Hops;               // every hop before the last, in order; empty without redirects
  std::vector<TCapturedHeader> RequestHeaders;  // of the last hop, as sent (secret values masked)
  std::string RequestBody;                      // as sent (secret values masked)
  std::string StatusLine;                       // the log's status line, without its mark
  std::string StepFailure;                      // why an answer step failed the send, empty when none
  std::vector<std::string> StepNotes;           // what the answer steps logged (assertion results), in order
  bool Ok = false;                              // as TSendRecord::Ok
  TSendResult Result;                           // status, failure, phase times, sizes
  std::vector<TCapturedHeader> AnswerHeaders;   // of the last hop, in order, repeated fields kept
  // The body of the last answer as received, its Content-Encoding undone; empty without an answer.
  std::shared_ptr<const TCapturedBody> Body;
  std::string ContentType;                // of the last answer, empty when it had none
  std::optional<TAnswerCharset> Charset;  // how the log's automatic reading read it, when it did
};

// Set-Cookie values among the answer headers, in order.
std::vector<std::string> SetCookieValues(const TSendCapture& capture);

}  // namespace quillmox::request
