#include "core/request/SendCapturing.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "core/request/AnswerCharset.h"
#include "core/request/MyQQ.h"
#include "core/request/SecretMask.h"
#include "core/request/UrlCredentials.h"
#include "core/text/AsciiCase.h"
#include "core/text/Trim.h"

namespace quillmox::request {
namespace {

TCapturedHeader SplitField(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return {std::string(line), {}};
  return {std::string(line.substr(0, colon)), std::string(text::TrimSpacesAndTabs(line.substr(colon + 1)))};
}

// The credentials of a header that carries them, which the log never shows either.
void MaskCredentials(TCapturedHeader& field, const TCaptureMask& mask) {
  const bool credentials = text::EqualsNoCase(field.Name, "Proxy-Authorization") ||
                           (mask.UrlAuthorization && text::EqualsNoCase(field.Name, "Authorization"));
  if (!credentials) return;
  const std::size_t blank = field.Value.find(' ');
  field.Value =
      (blank == std::string::npos ? std::string() : field.Value.substr(0, blank + 1)) + std::string(kSecretMask);
}

std::string MaskedUrl(std::string_view url, const TCaptureMask& mask) {
  return MaskSecrets(WithoutPassword(url), mask.Secrets);
}

}  // namespace

void TSendCapturer::TStepLog::Append(std::string_view entry) {
  log_->Append(entry);
  lines_.emplace_back(entry);
}

TSendCapturer::TSendCapturer(TMyQQ& session, const records::RequestRecord& begun)
    : session_(session), capture_(std::make_shared<TSendCapture>()), stepLog_(capture_->StepNotes) {
  capture_->Request = begun;
  capture_->Time = std::chrono::system_clock::now();
  session_.RecordWire(&wire_);
}

TSendCapturer::~TSendCapturer() { session_.RecordWire(nullptr); }

IAnswerSink& TSendCapturer::Tee(IAnswerSink& sink) { return tee_.emplace(sink, body_); }

IRequestLog& TSendCapturer::StepLog(IRequestLog& log) {
  stepLog_.Forward(log);
  return stepLog_;
}

void TSendCapturer::SetRequest(std::string method, std::string body) {
  capture_->Method = std::move(method);
  capture_->RequestBody = std::move(body);
}

std::shared_ptr<const TCapturedBody> TSendCapturer::Body(const TMyQQ& session) {
  const TSendResult& result = session.LastResult();
  try {
    if (result.Ok) {
      if (tee_ && tee_->CopyLost()) return nullptr;
      // Without a sink (HEAD) the body is empty.
      return body_.Finish();
    }
    // An error status's body stays with the session, whole: it never went to the sink.
    if (result.Status == 0 || session.LastBody().empty()) return nullptr;
    body_.Restart();
    body_.Append(session.LastBody());
    return body_.Finish();
  } catch (const std::exception&) {
    // A body that cannot be kept (a full disk) leaves the capture without one; the send is as it was.
    return nullptr;
  }
}

std::shared_ptr<const TSendCapture> TSendCapturer::Finish(const TMyQQ& session, const TSendRecord& sent,
                                                          const std::string& environment, const TCaptureMask& mask) {
  TSendCapture& capture = *capture_;
  capture.Index = sent.Index;
  capture.Environment = environment;
  capture.Url = sent.Url;
  if (!wire_.Hops.empty()) {
    capture.FinalUrl = MaskedUrl(wire_.Hops.back().Url, mask);
    for (std::size_t i = 0; i + 1 < wire_.Hops.size(); ++i) {
      capture.Hops.push_back({MaskedUrl(wire_.Hops[i].Url, mask), wire_.Hops[i].Status});
    }
  }
  capture.RequestHeaders = RequestHeadFields(wire_.RequestHead);
  for (TCapturedHeader& field : capture.RequestHeaders) {
    field.Value = MaskSecrets(field.Value, mask.Secrets);
    MaskCredentials(field, mask);
  }
  capture.StatusLine = sent.Status;
  capture.StepFailure = sent.StepFailure;
  capture.Ok = sent.Ok();
  capture.Result = session.LastResult();
  capture.AnswerHeaders = SplitHeaderLines(session.LastResponseHeaders());
  capture.Body = Body(session);
  capture.ContentType = ContentTypeOf(session.LastResponseHeaders());
  capture.Charset = sent.Charset;
  return std::move(capture_);
}

records::RequestRecord BegunRecord(const TRequestStart& start, std::string method, std::string upload) {
  records::RequestRecord record;
  record.Method = std::move(method);
  record.ContentType = start.ContentType;
  record.UserAgent = start.UserAgent;
  record.Url = start.Url;
  record.Referer = start.Referer;
  record.Parameters = start.Params;
  record.File = std::move(upload);
  record.Repeat = start.RepeatCount;
  record.Headers = start.Headers;
  record.ParamCharset = start.ParamCharset;
  record.Extract = start.Extract;
  record.Assertions = start.Assertions;
  return record;
}

std::string CapturedMultipartBody(const std::vector<TFormPart>& parts, std::string_view contentType) {
  constexpr std::string_view kBoundary = "boundary=";
  const std::size_t at = contentType.find(kBoundary);
  const std::string boundary(at == std::string_view::npos ? std::string_view()
                                                          : contentType.substr(at + kBoundary.size()));
  std::string body;
  for (const TFormPart& part : parts) {
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + part.Name + "\"";
    if (part.IsFile) body += "; filename=\"" + part.FileName + "\"";
    body += "\r\n";
    for (const std::string& header : part.Headers) body += header + "\r\n";
    // The parts are UTF-8, the file's note too.
    body += "\r\n" + (part.IsFile ? "〔文件 " + part.FileName + "〕" : part.Content) + "\r\n";
  }
  body += "--" + boundary + "--\r\n";
  return body;
}

std::vector<TCapturedHeader> SplitHeaderLines(const std::vector<std::string>& lines) {
  std::vector<TCapturedHeader> fields;
  fields.reserve(lines.size());
  for (const std::string& line : lines) fields.push_back(SplitField(line));
  return fields;
}

std::vector<TCapturedHeader> RequestHeadFields(std::string_view head) {
  std::vector<TCapturedHeader> fields;
  bool requestLine = true;
  while (!head.empty()) {
    const std::size_t end = std::min(head.find('\n'), head.size());
    std::string_view line = head.substr(0, end);
    head.remove_prefix(std::min(end + 1, head.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;
    if (requestLine) {
      requestLine = false;
      continue;
    }
    fields.push_back(SplitField(line));
  }
  return fields;
}

}  // namespace quillmox::request
