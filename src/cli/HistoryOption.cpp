#include "cli/HistoryOption.h"

#include <chrono>
#include <string>

#include "cli/Command.h"
#include "core/app/IniFile.h"
#include "core/app/StartupFiles.h"
#include "core/history/HistoryConfig.h"
#include "core/request/MyQQ.h"

namespace quillmox::cli {

namespace {

// What the log knows of a send, for a run that kept no capture of it.
std::shared_ptr<request::TSendCapture> CaptureOfLog(const request::TSendRecord& send) {
  auto capture = std::make_shared<request::TSendCapture>();
  capture->Time = std::chrono::system_clock::now();
  capture->Index = send.Index;
  capture->Url = send.Url;
  capture->FinalUrl = send.Url;
  capture->StatusLine = send.Status;
  capture->StepFailure = send.StepFailure;
  capture->Ok = send.Ok();
  capture->Charset = send.Charset;
  if (send.Session != nullptr) {
    capture->Result = send.Session->LastResult();
    capture->Method = capture->Result.Method;
    // The session keeps an error status's body; a success's only for --json.
    if (!send.Session->LastBody().empty()) capture->Body = request::TCapturedBody::FromBytes(send.Session->LastBody());
  }
  return capture;
}

}  // namespace

THistoryOption::THistoryOption(bool option, const std::filesystem::path& dir) {
  const app::TIniFile config(dir / app::kConfigIniName);
  if (!option && !history::ReadCliSaveHistory(config)) return;
  writer_ = std::make_unique<history::THistoryWriter>(
      dir / history::kHistoryFileName, history::ReadHistoryLimits(config),
      [](const std::string& text) { WriteErrorLine("history", MessageForTerminal(text)); });
}

void THistoryOption::Sent(const request::TSendRecord& send, const records::RequestRecord& form) {
  if (!writer_) return;
  if (send.Capture && !send.Capture->Request.Url.empty()) {
    writer_->Add(send.Capture);
    return;
  }
  std::shared_ptr<request::TSendCapture> capture =
      send.Capture ? std::make_shared<request::TSendCapture>(*send.Capture) : CaptureOfLog(send);
  capture->Request = form;
  writer_->Add(std::move(capture));
}

records::RequestRecord FormOf(const TPlannedRun& run) {
  records::RequestRecord form;
  form.Method = run.Method;
  form.ContentType = run.Start.ContentType;
  form.UserAgent = run.Start.UserAgent;
  form.Url = run.Start.Url;
  form.Referer = run.Start.Referer;
  form.Parameters = run.Start.Params;
  form.File = run.Upload;
  form.Repeat = run.Start.RepeatCount;
  form.Headers = run.Start.Headers;
  form.ParamCharset = run.Start.ParamCharset;
  for (const request::TAssertion& assertion : run.Assertions) {
    form.Assertions += (form.Assertions.empty() ? "" : "\r\n") + assertion.Text;
  }
  return form;
}

}  // namespace quillmox::cli
