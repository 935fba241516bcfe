#pragma once
// The request worker: one submission of the request form on a thread of its own. It expands the
// URL and the parameter string, sends them once or more through one session and logs every
// request and answer. It never touches a window: it reads the form and writes the log through the
// two interfaces below, which each front end implements.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/request/AnswerCharset.h"
#include "core/request/AnswerSteps.h"
#include "core/request/Expansion.h"
#include "core/request/ExtraHeaders.h"
#include "core/request/LiveConstants.h"
#include "core/request/MyQQ.h"
#include "core/request/RunControl.h"
#include "core/request/RunEnvironment.h"
#include "core/request/SendCapture.h"
#include "core/request/StreamAnswer.h"

namespace quillmox::app {
class TIniFile;
}
namespace quillmox::records {
struct RequestRecord;
}

namespace quillmox::request {

class TCookieJar;
class TProxySettingsStore;

enum class TResultMode { Raw, Converted, Stream };

// The form values a run takes when it starts, all ANSI text as typed.
struct TRequestStart {
  std::string ContentType;
  std::string RepeatCount;
  std::string Url;
  std::string Referer;
  std::string Params;
  std::string UserAgent;
  std::string Headers;                                                // the 请求头 field: "Name: value" lines
  records::TParamCharset ParamCharset = records::TParamCharset::Gbk;  // 参数编码 (SentCharset.h)
  // The 提取 and 断言 fields, which the front ends make the answer steps of; a run only keeps them
  // beside its captures (TSendCapture::Request).
  std::string Extract;
  std::string Assertions;
};

// The form values a run reads while it goes on, each at the moment named. Called from the worker's
// thread; the window answers from a snapshot of its form that it keeps current.
class IRequestForm {
 public:
  virtual ~IRequestForm() = default;
  // At every send.
  virtual TResultMode ResultMode() = 0;
  // The text of the method list (GET, POST, PUT, …), empty when no item is selected.
  virtual std::string Method() = 0;
  // At a send that uploads a file.
  virtual std::string UploadPath() = 0;
  // At the end of the run.
  virtual bool ShowResponse() = 0;
  // The run's last act, whatever happened before (the window enables its three submit buttons).
  virtual void RunEnded() noexcept = 0;
  // True once the front end has gone; the run then sends nothing more.
  virtual bool Abandoned() { return false; }
};

struct TSendRecord;
struct TRunSummary;

// The log. One run's entries are appended in order; a front end may show them later (the window
// queues them), but shows all of them before it acts on RunEnded. A CR LF inside an entry starts a
// further line.
class IRequestLog {
 public:
  virtual ~IRequestLog() = default;
  virtual void Append(std::string_view entry) = 0;
  // After the entries of each send, for front ends that show more than the log (a status bar, JSON).
  virtual void Sent(const TSendRecord& /*send*/) {}
  // Once after the run's last entry, unless the front end has gone.
  virtual void Finished(const TRunSummary& /*summary*/) {}
};

// The shared objects a run works with; each may be absent.
struct TRequestContext {
  TCookieJar* CookieJar = nullptr;
  const TProxySettingsStore* Proxy = nullptr;
  const app::TIniFile* Config = nullptr;  // holds the constants, read at every run
  // The environment of Config.ini the constants come from, and the secret constants' values.
  TEnvironmentChoice Environment;
  TClock Clock = SystemNow;
  TMyQQOptions SessionOptions;
  TExpansionLimits ExpansionLimits;
  // Stops the run and counts its sends, when the front end offers a stop. A raised stop ends the
  // run after its current send (a send in flight is cut off) with the stopped entry; steps 3 and 4
  // follow as after the error entry.
  std::shared_ptr<TRunControl> Control;
  // Taken in order after every answer (values taken from it, checks on it); the first step that
  // fails the send decides its status line, the later ones still run.
  std::vector<std::shared_ptr<IAnswerStep>> AnswerSteps;
  // Every answer read in its own charset (AnswerCharset.h) in place of the mode's reading, in every
  // mode, error bodies too; the status line names the charset.
  bool AutoCharset = false;
  // The values taken from answers, which win over the constants and go in again before every send.
  TSessionValuesUse SessionValues;
  // Each send is kept whole (TSendRecord::Capture) for a response view or the history.
  bool CaptureSends = false;
};

// How a run ended, for front ends that report more than the log (the command line's exit status).
struct TRunSummary {
  bool ErrorEntry = false;  // the guarded block ended with the error entry
  std::string ErrorCause;   // what the error entry's cause line says (ANSI), empty when none
  bool Stopped = false;     // the run was stopped and wrote the stopped entry
  bool CutSend = false;     // its last send was cut off by the stop (counted in Sends and FailedSends)
  std::size_t Sends = 0;    // sends made, one cut off by the stop included
  std::size_t FailedSends = 0;
  std::uint64_t Planned = 0;  // the sends the run would have made, 0 when it never knew
  double ElapsedSeconds = 0;
  std::string LastStatus;  // the status line of the last send, without its mark
};

// One send as it went out, given to IRequestLog::Sent. The session's Last… calls describe this send
// while Sent runs.
struct TSendRecord {
  std::size_t Index = 0;  // 1 for the run's first send
  std::string Url;        // where the request went: for GET the URL and the parameter string joined
  std::string Params;     // the parameter string of this send
  TResultMode Mode = TResultMode::Raw;
  std::string Status;  // the status line, without its mark
  const TMyQQ* Session = nullptr;
  // Why an answer step failed a send the session had ended well or not, empty when none did.
  std::string StepFailure;
  // How the automatic reading read the body shown (the error body after an error status); none
  // without it or without a body.
  std::optional<TAnswerCharset> Charset;
  // The final status was outside 2xx, and the steps that check the status all passed it.
  bool StatusAccepted = false;
  bool Ok() const;  // the session's result was a success (or its status accepted) and no step failed it
  // The whole send, with TRequestContext::CaptureSends; empty otherwise.
  std::shared_ptr<const TSendCapture> Capture;
};

class TDveThread {
 public:
  static constexpr std::string_view kSeparator =
      "----------------------------------------------------------------------------";

  // The fixed texts of the log, as ANSI text.
  static const std::string& UrlMark();       // 【URL】
  static const std::string& ParamsMark();    // 【参数】
  static const std::string& AnswerMark();    // 【返回】
  static const std::string& ResponseMark();  // 【Response】
  static const std::string& HeadersMark();   // 【请求头】
  static const std::string& ErrorEntry();    // 〖报错〗提交http/s请求异常，请检查后重新提交
  // 〖已停止〗已完成 N/M 次, and when a send was cut off: ，第 N+1 次发送中被中断
  static std::string StoppedEntry(std::uint64_t completed, std::uint64_t planned, bool cutSend);

  // Runs the whole submission on the calling thread.
  static TRunSummary Run(const TRequestStart& start, IRequestForm& form, IRequestLog& log,
                         const TRequestContext& context);

  // Starts the run on a thread of its own that frees itself at its end; the front-end objects
  // are owned by the run from here on.
  static void Start(TRequestStart start, std::shared_ptr<IRequestForm> form, std::shared_ptr<IRequestLog> log,
                    TRequestContext context);

  // The same for work made of runs (several records one after the other): `work` runs on a thread of
  // its own, counted in Running, and must end with the form's RunEnded as a run does.
  static void StartWork(std::function<void(IRequestForm&)> work, std::shared_ptr<IRequestForm> form);

  // Runs started with Start or StartWork that have not yet finished (their last act included).
  static int Running();
};

// An error status's body as the send's result mode reads an answer (raw: the session's charset rule;
// converted: that, then from UTF-8; stream: gunzipped when it is gzip data, lines ending in CR LF).
std::string ErrorBodyText(std::string body, TResultMode mode);

// A run's values as its sends use them: the repeat count (at least 1), the URL, the parameter text
// and the values of the extra headers trimmed and expanded (the headers' values by the URL's tokens,
// after the parameter text's) for the start's 参数编码, the constants substituted in that order, the
// referer trimmed. All stay ANSI text; SentCharset.h makes the bytes that go out.
// Throws what reading the count, the headers and the tokens throws, and ESecretUnset when a text
// would send the name of a secret constant that has no value.
struct TPreparedRun {
  std::int32_t Repeat = 1;
  std::string Url;
  std::string Referer;
  std::string Params;
  std::vector<TExtraHeader> Headers;
  TRunEnvironment Environment;  // where the constants came from
  // With values taken from answers: the texts before those went in, which every send fills anew.
  TLiveConstants Live;
};
TPreparedRun PrepareRun(const TRequestStart& start, const TRequestContext& context);
// The same with the constants of an environment already read.
TPreparedRun PrepareRun(const TRequestStart& start, const TRequestContext& context, TRunEnvironment environment);

// A saved record as the form holds it after loading: the values a submission takes when it starts,
// the lines of the parameter text and of the headers ending in CR LF as the window sends them.
TRequestStart StartOfRecord(const records::RequestRecord& record);

}  // namespace quillmox::request
