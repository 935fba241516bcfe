#pragma once
// Collects one send of a run for its TSendCapture (SendCapture.h) while the run makes it: the
// session records what went on the wire, the answer's body is copied from the sink the run reads
// it with, the answer steps' lines are kept as they are logged. Made only when the run keeps its
// sends (TRequestContext::CaptureSends).
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/Records.h"
#include "core/request/CapturedBody.h"
#include "core/request/CapturingSink.h"
#include "core/request/DveThread.h"
#include "core/request/Multipart.h"
#include "core/request/SendCapture.h"
#include "core/request/WireRecord.h"

namespace quillmox::request {

// How a capture hides what the log hides.
struct TCaptureMask {
  std::vector<std::string> Secrets;  // the secret constants' values
  // The Authorization header is the one the URL's credentials made, not one the user wrote.
  bool UrlAuthorization = false;
};

class TSendCapturer {
 public:
  // Before the send: the session records its wire until the capturer goes. `begun` is the form as
  // the run began.
  TSendCapturer(TMyQQ& session, const records::RequestRecord& begun);
  ~TSendCapturer();
  TSendCapturer(const TSendCapturer&) = delete;
  TSendCapturer& operator=(const TSendCapturer&) = delete;

  // The sink the session is handed in place of `sink` (once a send).
  IAnswerSink& Tee(IAnswerSink& sink);
  // The log the answer steps write to in place of `log`.
  IRequestLog& StepLog(IRequestLog& log);
  // The request as the run sent it (masked already): the method and, for a send with a body, its bytes.
  void SetRequest(std::string method, std::string body);

  // After the status line: the capture of the send `sent` describes, the session still describing it.
  std::shared_ptr<const TSendCapture> Finish(const TMyQQ& session, const TSendRecord& sent,
                                             const std::string& environment, const TCaptureMask& mask);

 private:
  class TStepLog final : public IRequestLog {
   public:
    explicit TStepLog(std::vector<std::string>& lines) : lines_(lines) {}
    void Forward(IRequestLog& log) { log_ = &log; }
    void Append(std::string_view entry) override;

   private:
    IRequestLog* log_ = nullptr;
    std::vector<std::string>& lines_;
  };

  std::shared_ptr<const TCapturedBody> Body(const TMyQQ& session);

  TMyQQ& session_;
  std::shared_ptr<TSendCapture> capture_;
  TWireRecord wire_;
  TCapturedBody::TWriter body_;
  std::optional<TCapturingSink> tee_;
  TStepLog stepLog_;
};

// The form a run began with, as a capture keeps it: the start's texts, the method of its first
// send and the upload file when that send had one.
records::RequestRecord BegunRecord(const TRequestStart& start, std::string method, std::string upload);

// A multipart body as a capture shows it: the parts as they went, the upload file's bytes named
// in their place. `contentType` is the body's Content-Type, which holds its boundary.
std::string CapturedMultipartBody(const std::vector<TFormPart>& parts, std::string_view contentType);

// "Name: value" lines of a request head (its request line skipped) or an answer's header lines.
std::vector<TCapturedHeader> SplitHeaderLines(const std::vector<std::string>& lines);
std::vector<TCapturedHeader> RequestHeadFields(std::string_view head);

}  // namespace quillmox::request
