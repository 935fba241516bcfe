#include "core/request/DveThread.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <thread>

#include "core/app/IniFile.h"
#include "core/records/Constants.h"
#include "core/records/Records.h"
#include "core/request/AnswerBuffer.h"
#include "core/request/Methods.h"
#include "core/request/Multipart.h"
#include "core/request/MyQQ.h"
#include "core/request/SecretMask.h"
#include "core/request/SendCapturing.h"
#include "core/request/SendReport.h"
#include "core/request/SentCharset.h"
#include "core/request/UrlCredentials.h"
#include "core/text/AnsiText.h"
#include "core/text/LineEnds.h"
#include "core/text/ParseInteger.h"
#include "core/text/Trim.h"

namespace quillmox::request {
namespace {

std::atomic<int> runningWorkers{0};

// Ends a run whose front end has gone, without the error entry.
struct TAbandoned {};
// Ends a run that was asked to stop, with the stopped entry.
struct TStopped {};

class TRun {
 public:
  TRun(const TRequestStart& start, IRequestForm& form, IRequestLog& log, const TRequestContext& context)
      : start_(start), form_(form), log_(log), context_(context) {}

  TRunSummary Go() {
    const auto started = std::chrono::steady_clock::now();
    // The environment before the session, which takes its hosts map; what reading it throws ends
    // the run with the error entry, as the constants' reading always did.
    TRunEnvironment environment;
    std::exception_ptr environmentError;
    try {
      environment = ResolveRunEnvironment(context_.Config, context_.Environment);
    } catch (...) {
      environmentError = std::current_exception();
    }
    std::unique_ptr<TMyQQ> session;
    try {
      TMyQQOptions options = context_.SessionOptions;
      if (context_.Control) options.Stop = &context_.Control->Stop;
      options.Hosts = environment.Hosts;
      session = std::make_unique<TMyQQ>(context_.CookieJar, context_.Proxy, std::move(options));
      session->SetContentType(start_.ContentType);
    } catch (...) {
      session.reset();
    }
    if (session) {
      Guarded(*session, environmentError, std::move(environment));
      try {
        if (!form_.Abandoned() && form_.ShowResponse()) {
          // The last send's status above its headers, its phase times below them; a session that
          // sent nothing has neither.
          const TSendResult& last = session->LastResult();
          const bool sent = !last.Method.empty();
          if (sent) log_.Append(StatusMark() + StatusText(last));
          log_.Append(TDveThread::ResponseMark() + session->LastResponseHeaderText());
          if (sent) log_.Append(TimesMark() + PhaseTimesText(last.Times));
          log_.Append(TDveThread::kSeparator);
        }
      } catch (...) {
        // Nothing is reported about the closing entry.
      }
    }
    try {
      session.reset();
    } catch (...) {
      // The answers are in the log already; a failing cleanup must not keep the buttons disabled.
    }
    summary_.ElapsedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    try {
      if (!form_.Abandoned()) log_.Finished(summary_);
    } catch (...) {
      // The summary is a courtesy of the front end; the log is complete without it.
    }
    form_.RunEnded();
    return summary_;
  }

 private:
  void Guarded(TMyQQ& session, const std::exception_ptr& environmentError, TRunEnvironment environment) {
    try {
      if (environmentError) std::rethrow_exception(environmentError);
      const TPreparedRun run = PrepareRun(start_, context_, std::move(environment));
      secrets_ = run.Environment.SecretValues();
      environmentName_ = run.Environment.Name;
      if (!run.Referer.empty()) session.SetReferer(run.Referer);
      if (!start_.UserAgent.empty()) session.SetUserAgent(start_.UserAgent);
      UseHeaders(session, run.Headers);
      sentType_ = SentContentType(start_.ContentType, run.Headers);
      live_ = run.Live.Active() ? &run.Live : nullptr;
      const std::string& url = live_ != nullptr ? live_->Url() : run.Url;
      const std::string& params = live_ != nullptr ? live_->Params() : run.Params;
      jsonHintDue_ = JsonBodyWantsUtf8(start_.ParamCharset, sentType_, params);
      PlanSends(run.Repeat, params);
      for (std::int32_t i = 0; i < run.Repeat; ++i) Repetition(session, url, params);
      // The stop came during the last send.
      if (cutSend_) throw TStopped{};
    } catch (const TAbandoned&) {
      return;
    } catch (const TStopped&) {
      summary_.Stopped = true;
      summary_.CutSend = cutSend_;
      try {
        const std::uint64_t completed = summary_.Sends - (cutSend_ ? 1 : 0);
        log_.Append(TDveThread::StoppedEntry(completed, summary_.Planned, cutSend_));
        log_.Append(TDveThread::kSeparator);
      } catch (...) {
        // The summary keeps the stop (Stopped, CutSend) for Finished below, so the front end still
        // says the run was stopped; a log that refuses this entry takes no other.
      }
    } catch (const std::exception& error) {
      LogErrorEntry(Masked(error.what()));
    } catch (...) {
      LogErrorEntry({});
    }
  }

  // The extra headers of the sends from now on, and their part of the request entries.
  void UseHeaders(TMyQQ& session, const std::vector<TExtraHeader>& headers) {
    headers_ = headers;
    session.SetExtraHeaders(SentHeaders(headers, start_.ParamCharset));
    loggedHeaders_.clear();
    loggedMultipartHeaders_.clear();
    if (!headers.empty()) {
      loggedHeaders_ = "\r\n" + TDveThread::HeadersMark() + Masked(LoggedHeaderLines(headers));
      // A multipart body's Content-Type is the one its boundary needs: the user's is not sent.
      std::vector<TExtraHeader> multipartHeaders = headers;
      std::erase_if(multipartHeaders, [](const TExtraHeader& field) { return IsHeaderNamed(field, "Content-Type"); });
      if (!multipartHeaders.empty()) {
        loggedMultipartHeaders_ = "\r\n" + TDveThread::HeadersMark() + Masked(LoggedHeaderLines(multipartHeaders));
      }
    }
  }

  void LogErrorEntry(const std::string& cause) {
    summary_.ErrorEntry = true;
    summary_.ErrorCause = cause;
    try {
      log_.Append(TDveThread::ErrorEntry());
      if (!cause.empty()) log_.Append(CauseMark() + cause);
      log_.Append(TDveThread::kSeparator);
    } catch (...) {
      // A log that cannot take the error entry cannot take anything else either.
    }
  }

  // The count of sends the front end shows. A loop marker that cannot be read throws here as it
  // would at the first repetition, before anything is logged.
  void PlanSends(std::int32_t repeat, const std::string& params) {
    if (!context_.Control) return;
    std::uint64_t perRepetition = 1;
    if (params.find("#xh") != std::string::npos) {
      const TLoopRange range = ParseLoopRange(params);
      perRepetition =
          range.End < range.Start ? 0 : static_cast<std::uint64_t>(std::int64_t{range.End} - range.Start + 1);
    }
    // Both factors fit in 32 bits, so the product fits.
    summary_.Planned = perRepetition * static_cast<std::uint64_t>(repeat);
    context_.Control->Planned.store(summary_.Planned);
  }

  void Repetition(TMyQQ& session, const std::string& url, const std::string& params) {
    if (params.find("#xh") == std::string::npos) {
      OneSend(session, url, params, TDveThread::AnswerMark());
      return;
    }
    const TLoopRange range = ParseLoopRange(params);
    for (std::int64_t n = range.Start; n <= range.End; ++n) {
      const std::string number = std::to_string(n);
      OneSend(session, url, range.Prefix + number + range.Suffix, TDveThread::AnswerMark() + number + "|");
    }
  }

  // A send's entries: the request as it goes out, the answer, the status line. With values taken
  // from answers the texts get the values of now first.
  void OneSend(TMyQQ& session, const std::string& url, const std::string& params, std::string answerPrefix) {
    BeforeSend();
    if (live_ == nullptr) {
      SendEntries(session, url, params, std::move(answerPrefix));
      return;
    }
    const std::size_t maxBytes = context_.ExpansionLimits.MaxExpandedBytes;
    const std::vector<records::Constant> values = live_->Values();
    std::vector<TExtraHeader> headers = live_->Headers(values, maxBytes);
    if (headers != headers_) {
      CheckExtraHeaderValues(headers);
      UseHeaders(session, headers);
    }
    std::string liveUrl = url;
    std::string liveParams = params;
    PutLiveValues(liveUrl, values, maxBytes, "URL");
    PutLiveValues(liveParams, values, maxBytes, "parameter string");
    SendEntries(session, liveUrl, liveParams, std::move(answerPrefix));
  }

  void SendEntries(TMyQQ& session, const std::string& url, const std::string& params, std::string answerPrefix) {
    const std::string method(SendMethod(form_.Method()));
    const bool withBody = SendsParamsAsBody(method);
    const bool multipart = withBody && params.find("#files#") != std::string::npos;
    // Once a run, before the entries of its first send of such a body.
    if (jsonHintDue_ && withBody && !multipart) {
      jsonHintDue_ = false;
      log_.Append(JsonCharsetHint());
    }
    log_.Append(TDveThread::UrlMark() + Masked(WithoutPassword(url)) + "\r\n" + TDveThread::ParamsMark() +
                Masked(params) + (multipart ? loggedMultipartHeaders_ : loggedHeaders_));
    std::size_t marks = 0;
    std::optional<TSendCapturer> capture;
    const std::string entry = Send(session, method, url, params, std::move(answerPrefix), marks, capture);
    EndSend(session, entry, marks, capture ? &*capture : nullptr);
  }

  // Before a send's first entry, so that every send in the log has all its entries.
  void BeforeSend() {
    if (form_.Abandoned()) throw TAbandoned{};
    if (context_.Control && context_.Control->Stop.Raised()) throw TStopped{};
  }

  // One send; the answer's log entry, which starts with `entryPrefix`.
  // `marks` is set to the length of the entry's marks, before the answer's text. With the context's
  // CaptureSends, `capture` is made for the send.
  std::string Send(TMyQQ& session, const std::string& method, const std::string& url, const std::string& params,
                   std::string entryPrefix, std::size_t& marks, std::optional<TSendCapturer>& capture) {
    marks = entryPrefix.size();
    const TResultMode mode = form_.ResultMode();
    const bool withBody = SendsParamsAsBody(method);
    const bool multipart = withBody && params.find("#files#") != std::string::npos;
    const std::string upload = multipart ? form_.UploadPath() : std::string();
    const TSentRequest sent(start_.ParamCharset, sentType_, withBody, multipart, url, params);
    if (context_.CaptureSends) {
      if (!begun_) begun_ = BegunRecord(start_, method, upload);
      capture.emplace(session, *begun_);
    }
    // The answer goes to the run's sink, and to the capture's copy beside it.
    const auto request = [&](IAnswerSink& sink) {
      IAnswerSink& to = capture ? capture->Tee(sink) : sink;
      if (!withBody) return session.RequestStream(method, sent.Target(), {}, to);
      if (multipart) return session.RequestFileStream(method, sent.Target(), sent.Body(), upload, to);
      return session.RequestStream(method, sent.Target(), sent.Body(), to);
    };
    std::string entry;
    bool ok = false;
    if (mode == TResultMode::Stream) {
      // The text is made as the answer arrives, right behind the entry's marks, and bounded by the
      // answer limit: neither the answer's bytes nor a copy of the text are held beside it.
      TStreamAnswerText text(std::move(entryPrefix), context_.SessionOptions.MaxAnswerBytes);
      ok = request(text);
      // An answer that cannot be read ends the run with the error entry before the send counts.
      entry = text.Finish(ok);
      if (context_.AutoCharset) {
        charset_ = DecodeAnswerInPlace(entry, marks, ContentTypeOf(session.LastResponseHeaders()));
      }
    } else {
      // The body arrives right behind the entry's marks and is read where it lies, so the entry
      // holds it once and nothing else holds it beside.
      TAnswerBuffer answer(std::move(entryPrefix));
      ok = request(answer);
      // A failed send logs no body, a HEAD request receives none.
      if (!ok) answer.Restart();
      entry = answer.Take();
      if (context_.AutoCharset) {
        charset_ = DecodeAnswerInPlace(entry, marks, ContentTypeOf(session.LastResponseHeaders()));
      } else {
        AnswerTextInPlace(entry, marks);
        if (mode == TResultMode::Converted) text::Utf8ToAnsiInPlace(entry, marks);
      }
    }
    // HEAD receives no body: its answer is its head.
    if (method == "HEAD" && ok) entry += AnswerHead(session);
    if (capture) capture->SetRequest(method, CapturedRequestBody(session, withBody, multipart, url, params, upload));
    ++summary_.Sends;
    if (!ok) ++summary_.FailedSends;
    sent_ = TSendRecord{summary_.Sends,
                        Masked(WithoutPassword(withBody ? url : url + params)),
                        Masked(params),
                        mode,
                        {},
                        &session,
                        {},
                        {},
                        false,
                        {}};
    if (context_.Control) {
      context_.Control->Done.fetch_add(1);
      cutSend_ = !ok && context_.Control->Stop.Raised();
    }
    return entry;
  }

  // After the request entry: the answer entry `entry`, the answer steps, the status line, an error
  // status's own body, the separator. The answer's text starts `marks` bytes into the entry.
  void EndSend(const TMyQQ& session, const std::string& entry, std::size_t marks, TSendCapturer* capture) {
    log_.Append(entry);
    const std::string_view answerText = std::string_view(entry).substr(std::min(marks, entry.size()));
    const TSendResult& result = session.LastResult();
    const bool errorBody = !result.Ok && !session.LastBody().empty();
    const std::string errorText = errorBody ? ErrorText(session) : std::string();
    if (result.Status != 0) {
      sent_.StepFailure =
          AfterAnswer(session, errorBody ? errorText : answerText, capture ? &capture->StepLog(log_) : &log_);
    }
    if (result.Ok && !sent_.StepFailure.empty()) ++summary_.FailedSends;
    // A step that checks the status has said whether this one was wanted.
    sent_.StatusAccepted = result.Failure == TSendFailure::HttpStatus && sent_.StepFailure.empty() &&
                           std::any_of(context_.AnswerSteps.begin(), context_.AnswerSteps.end(),
                                       [](const auto& step) { return step->ChecksStatus(); });
    if (sent_.StatusAccepted) --summary_.FailedSends;
    sent_.Status = StatusText(result);
    if (charset_) AddStatusPart(sent_.Status, CharsetNote(*charset_));
    sent_.Charset = charset_;
    if (!sent_.StepFailure.empty()) AddStatusPart(sent_.Status, sent_.StepFailure);
    // A failure's cause may quote the URL; the environment comes last.
    sent_.Status = Masked(sent_.Status) + EnvironmentStatusText(environmentName_, result.MappedHosts);
    summary_.LastStatus = sent_.Status;
    log_.Append(StatusMark() + sent_.Status);
    if (errorBody) log_.Append(ErrorBodyMark() + ShownErrorBody(errorText));
    log_.Append(TDveThread::kSeparator);
    if (capture != nullptr) sent_.Capture = capture->Finish(session, sent_, environmentName_, CaptureMask());
    log_.Sent(sent_);
  }

  // What a capture keeps of the request's body: the bytes as sent, secret values masked, a multipart
  // body's file named in place of its bytes.
  std::string CapturedRequestBody(const TMyQQ& session, bool withBody, bool multipart, const std::string& url,
                                  const std::string& params, const std::string& upload) const {
    if (!withBody) return {};
    const std::string masked = Masked(params);
    if (multipart) return CapturedMultipartBody(FormParts(masked, upload), session.ContentType());
    const TSentRequest sent(start_.ParamCharset, sentType_, true, false, url, masked);
    return std::string(sent.Body());
  }

  TCaptureMask CaptureMask() const {
    // Without an Authorization header of the user's own, the session's is made of the URL's
    // credentials, whose password the log never shows.
    const bool ownAuthorization = std::any_of(headers_.begin(), headers_.end(), [](const TExtraHeader& field) {
      return IsHeaderNamed(field, "Authorization");
    });
    return {secrets_, !ownAuthorization};
  }

  // An error status's body as the run reads answers.
  std::string ErrorText(const TMyQQ& session) {
    if (!context_.AutoCharset) return ErrorBodyText(session.LastBody(), sent_.Mode);
    return DecodedErrorBody(session.LastBody(), sent_.Mode == TResultMode::Stream,
                            ContentTypeOf(session.LastResponseHeaders()), charset_);
  }

  // The context's answer steps in order; the first failure's cause, empty when all passed.
  std::string AfterAnswer(const TMyQQ& session, std::string_view text, IRequestLog* stepLog) {
    std::string failure;
    const TAnswer answer{session, text, sent_.Mode, sent_.Index, sent_.Url};
    for (const std::shared_ptr<IAnswerStep>& step : context_.AnswerSteps) {
      std::string cause;
      try {
        cause = step->AfterAnswer(answer, *stepLog);
      } catch (const std::exception& error) {
        cause = error.what();
      }
      if (failure.empty()) failure = std::move(cause);
    }
    return failure;
  }

  // What a HEAD request logs in place of a body: the status line and the header lines.
  static std::string AnswerHead(const TMyQQ& session) {
    std::string head = session.LastStatusLine();
    for (const std::string& line : session.LastResponseHeaders()) head += "\r\n" + line;
    return head;
  }

  // A text of the log with the values of the secret constants masked.
  std::string Masked(std::string_view text) const { return MaskSecrets(text, secrets_); }

  const TRequestStart& start_;
  IRequestForm& form_;
  IRequestLog& log_;
  const TRequestContext& context_;
  TRunSummary summary_;
  TSendRecord sent_;
  std::string loggedHeaders_;           // the extra headers' part of every request entry
  std::string loggedMultipartHeaders_;  // the same for a multipart body, without Content-Type
  std::vector<TExtraHeader> headers_;   // the extra headers as expanded, before SentHeaders
  std::string sentType_;                // the Content-Type the requests carry
  bool jsonHintDue_ = false;            // JsonCharsetHint goes before the next send of a body
  bool cutSend_ = false;                // the latest send ended because of a stop
  // How the automatic reading read the latest send's body.
  std::optional<TAnswerCharset> charset_;
  std::vector<std::string> secrets_;      // the values the log masks
  std::string environmentName_;           // named in every status line, when there is one
  const TLiveConstants* live_ = nullptr;  // the run's values taken from answers, when it has any
  // The form as the run began, made at the first send that is captured.
  std::optional<records::RequestRecord> begun_;
};

}  // namespace

bool TSendRecord::Ok() const {
  return Session != nullptr && (Session->LastResult().Ok || StatusAccepted) && StepFailure.empty();
}

TRequestStart StartOfRecord(const records::RequestRecord& record) {
  TRequestStart start;
  start.ContentType = record.ContentType;
  start.RepeatCount = record.Repeat;
  start.Url = record.Url;
  start.Referer = record.Referer;
  start.Params = text::WithCrLfLineEnds(record.Parameters);
  start.UserAgent = record.UserAgent;
  start.Headers = text::WithCrLfLineEnds(record.Headers);
  start.ParamCharset = record.ParamCharset;
  start.Extract = record.Extract;
  start.Assertions = record.Assertions;
  return start;
}

std::string ErrorBodyText(std::string body, TResultMode mode) {
  switch (mode) {
    case TResultMode::Raw:
      return AnswerText(std::move(body));
    case TResultMode::Converted: {
      std::string text = AnswerText(std::move(body));
      text::Utf8ToAnsiInPlace(text);
      return text;
    }
    case TResultMode::Stream:
      try {
        return StreamAnswerText(body);
      } catch (const std::runtime_error&) {
        // A body that only looks like gzip data is shown as it came.
        return body;
      }
  }
  return body;
}

TPreparedRun PrepareRun(const TRequestStart& start, const TRequestContext& context) {
  return PrepareRun(start, context, ResolveRunEnvironment(context.Config, context.Environment));
}

TPreparedRun PrepareRun(const TRequestStart& start, const TRequestContext& context, TRunEnvironment environment) {
  TPreparedRun run;
  run.Environment = std::move(environment);
  const TExpansionLimits& limits = context.ExpansionLimits;
  run.Repeat = text::ParseInteger(text::TrimControlsAndSpaces(start.RepeatCount));
  const records::TParamCharset charset = start.ParamCharset;
  run.Url = ExpandUrlTokensFor(charset, text::TrimControlsAndSpaces(start.Url), context.Clock, ProcessRandom(), limits);
  run.Referer = text::TrimControlsAndSpaces(start.Referer);
  run.Params =
      ExpandParamTokensFor(charset, text::TrimControlsAndSpaces(start.Params), context.Clock, ProcessRandom(), limits);
  run.Headers = ParseExtraHeaders(start.Headers);
  for (TExtraHeader& field : run.Headers) {
    field.Value = ExpandUrlTokensFor(charset, std::move(field.Value), context.Clock, ProcessRandom(), limits);
  }
  if (run.Repeat < 1) run.Repeat = 1;
  run.Live = TLiveConstants(context.SessionValues);
  if (context.Config != nullptr) {
    std::vector<records::Constant> constants = run.Environment.Constants;
    run.Live.TakeFrom(constants);
    SubstituteConstants(run.Url, run.Params, constants, limits);
    for (TExtraHeader& field : run.Headers) {
      for (const records::Constant& constant : constants) {
        try {
          field.Value = ReplaceAllNoCase(field.Value, constant.Name, constant.Value, limits.MaxExpandedBytes);
        } catch (const std::length_error&) {
          throw EExpansionTooLarge("the constant " + constant.Name + " makes the header " + field.Name +
                                   " longer than " + std::to_string(limits.MaxExpandedBytes) + " bytes");
        }
      }
    }
  }
  run.Live.Start(run.Url, run.Params, run.Headers, limits.MaxExpandedBytes);
  CheckExtraHeaderValues(run.Headers);
  CheckSecretsSet(run.Environment, run.Url);
  CheckSecretsSet(run.Environment, run.Params);
  for (const TExtraHeader& field : run.Headers) CheckSecretsSet(run.Environment, field.Value);
  return run;
}

const std::string& TDveThread::UrlMark() {
  static const std::string text = text::Utf8ToAnsi("【URL】");
  return text;
}
const std::string& TDveThread::ParamsMark() {
  static const std::string text = text::Utf8ToAnsi("【参数】");
  return text;
}
const std::string& TDveThread::AnswerMark() {
  static const std::string text = text::Utf8ToAnsi("【返回】");
  return text;
}
const std::string& TDveThread::ResponseMark() {
  static const std::string text = text::Utf8ToAnsi("【Response】");
  return text;
}
const std::string& TDveThread::HeadersMark() {
  static const std::string text = text::Utf8ToAnsi("【请求头】");
  return text;
}
const std::string& TDveThread::ErrorEntry() {
  static const std::string text = text::Utf8ToAnsi("〖报错〗提交http/s请求异常，请检查后重新提交");
  return text;
}

std::string TDveThread::StoppedEntry(std::uint64_t completed, std::uint64_t planned, bool cutSend) {
  std::string entry = text::Utf8ToAnsi("〖已停止〗已完成 ") + std::to_string(completed) + "/" +
                      std::to_string(planned) + text::Utf8ToAnsi(" 次");
  if (cutSend) {
    entry += text::Utf8ToAnsi("，第 ") + std::to_string(completed + 1) + text::Utf8ToAnsi(" 次发送中被中断");
  }
  return entry;
}

TRunSummary TDveThread::Run(const TRequestStart& start, IRequestForm& form, IRequestLog& log,
                            const TRequestContext& context) {
  return TRun(start, form, log, context).Go();
}

void TDveThread::Start(TRequestStart start, std::shared_ptr<IRequestForm> form, std::shared_ptr<IRequestLog> log,
                       TRequestContext context) {
  StartWork([start = std::move(start), log = std::move(log),
             context = std::move(context)](IRequestForm& runForm) { Run(start, runForm, *log, context); },
            std::move(form));
}

void TDveThread::StartWork(std::function<void(IRequestForm&)> work, std::shared_ptr<IRequestForm> form) {
  // The texts are made before any thread may need them.
  UrlMark(), ParamsMark(), AnswerMark(), ResponseMark(), HeadersMark(), ErrorEntry();
  const std::shared_ptr<IRequestForm> formIfNoThread = form;
  runningWorkers.fetch_add(1);
  try {
    std::thread([work = std::move(work), form = std::move(form)]() mutable {
      try {
        work(*form);
      } catch (...) {
        // Run reports its own errors; nothing may leave the thread.
      }
      work = nullptr;
      form.reset();
      runningWorkers.fetch_sub(1);
    }).detach();
  } catch (...) {
    runningWorkers.fetch_sub(1);
    formIfNoThread->RunEnded();
    throw;
  }
}

int TDveThread::Running() { return runningWorkers.load(); }

}  // namespace quillmox::request
