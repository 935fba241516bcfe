// The tone of a status line, from the status lines of results of every kind and the causes the
// answer steps add, so that the classes follow the texts of SendReport.cpp and the steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/request/AssertionStep.h"
#include "core/request/DveThread.h"
#include "core/request/ExtractionRules.h"
#include "core/request/MyQQ.h"
#include "core/request/SendReport.h"
#include "core/request/StatusTone.h"
#include "core/text/AnsiText.h"

using namespace quillmox;
using request::TSendFailure;
using request::TSendResult;
using request::TStatusTone;

namespace {

// Statuses from 200 to 399 become successes and the rest HttpStatus failures, so 304 passes
// through SendSucceeded while 101 and 404 pass through SendFailed. The tone asked for does not
// simply follow that split: 304 is Redirect, and 101, though built as a failure, is None.
TSendResult Answered(long status, std::string phrase) {
  TSendResult r = status >= 200 && status < 400 ? request::SendSucceeded(status)
                                                : request::SendFailed(TSendFailure::HttpStatus, "HTTP status", status);
  r.Method = "GET";
  r.ReasonPhrase = std::move(phrase);
  r.ElapsedMs = 12.5;
  r.BodyBytes = 1234;
  return r;
}

// With status left at 0 the send failed before any answer came. With 200 the answer had begun and
// then broke off, so the line holds both a good status and a failure.
TSendResult Failed(TSendFailure kind, long status = 0) {
  TSendResult r = request::SendFailed(kind, "curl said so", status, "127.0.0.1:9", 500);
  r.Method = "POST";
  r.ElapsedMs = 1.5;
  return r;
}

// Builds a line in the order status text, added parts, mark. The mark goes on last, so
// AddStatusPart works on the bare status text.
std::string Line(const TSendResult& result, const std::vector<std::string>& parts = {}) {
  std::string status = request::StatusText(result);
  for (const std::string& part : parts) request::AddStatusPart(status, part);
  return request::StatusMark() + status;
}

// The causes the answer steps give, made by the steps' own functions.
std::string ExtractionFailure(std::string_view answerText, const char* rule) {
  // The session is never asked to send; it only fills the answer's reference and must outlive the
  // reading made from it.
  request::TMyQQ session(nullptr, nullptr);
  const request::TAnswer answer{session, answerText, request::TResultMode::Raw, 1, "http://127.0.0.1/"};
  request::TAnswerReading reading(answer);
  // Only the first rule of the text is run, and at(0) throws if none was parsed, so a mistyped
  // rule fails the test instead of yielding an empty cause.
  return request::Extract(request::ParseExtractionRules(rule).at(0), reading, nullptr).Failure;
}

// One check that fails, with the value found, stands beside one that holds, so the cause is made
// from a mixed list as a real answer would give it.
std::string AssertionFailure() {
  return request::AssertionFailureCause({{"status == 200", false, "404"}, {"body contains ok", true, {}}});
}

// Line holds ANSI bytes, the form ToneOfStatusLine is given; Name only tells the rows apart when
// one fails.
struct TToneCase {
  std::string Name;
  std::string Line;
  TStatusTone Tone;
};

}  // namespace

TEST(StatusTone, EveryKindOfStatusLineHasItsTone) {
  // This answer carries redirects, a proxy, a protocol and an added part at once, to show that
  // extra parts leave the tone of a plain 200 unchanged.
  TSendResult redirected = Answered(200, "OK");
  redirected.Redirects = 2;
  redirected.Proxy = "127.0.0.1:8888";
  redirected.Protocol = "HTTP/2";
  std::vector<TToneCase> cases = {
      {"200", Line(Answered(200, "OK")), TStatusTone::Success},
      {"204 without a phrase", Line(Answered(204, "")), TStatusTone::Success},
      {"200 after redirects through a proxy", Line(redirected, {text::Gbk("字符集 GBK")}), TStatusTone::Success},
      {"304", Line(Answered(304, "Not Modified")), TStatusTone::Redirect},
      {"302 not followed", Line(Answered(302, "Found")), TStatusTone::Redirect},
      {"404", Line(Answered(404, "Not Found")), TStatusTone::ClientError},
      {"499 with a phrase of digits", Line(Answered(499, "500 600")), TStatusTone::ClientError},
      {"500", Line(Answered(500, "Internal Server Error")), TStatusTone::ServerError},
      {"503", Line(Answered(503, "Service Unavailable")), TStatusTone::ServerError},
      {"101", Line(Answered(101, "Switching Protocols")), TStatusTone::None},
      {"200 and an extraction that took nothing",
       Line(Answered(200, "OK"), {ExtractionFailure(R"({"a":1})", "x=json:$.x")}), TStatusTone::Failure},
      {"200 and an answer that is no JSON", Line(Answered(200, "OK"), {ExtractionFailure("<html>", "x=json:$.x")}),
       TStatusTone::Failure},
      {"200 and a regex without a match", Line(Answered(200, "OK"), {ExtractionFailure("text", "x=regex:y(z)")}),
       TStatusTone::Failure},
      {"404 and a failed assertion", Line(Answered(404, "Not Found"), {AssertionFailure()}), TStatusTone::Failure},
      // A status came, then the body failed.
      {"200 then cut off", Line(Failed(TSendFailure::ConnectionLost, 200)), TStatusTone::Failure},
      {"200 then a read time-out", Line(Failed(TSendFailure::ReadTimeout, 200)), TStatusTone::Failure},
      // Lines that are no status line.
      {"no mark", request::StatusText(Answered(500, "Internal Server Error")), TStatusTone::None},
      {"the mark alone", request::StatusMark(), TStatusTone::None},
      {"times", request::TimesMark() + "1 ms", TStatusTone::None},
      {"the mark and other text", request::StatusMark() + text::Gbk("正常"), TStatusTone::None},
  };
  // Every kind of failure without an answer.
  for (int kind = static_cast<int>(TSendFailure::UnsupportedUrl); kind <= static_cast<int>(TSendFailure::Other);
       ++kind) {
    // The cast visits each value from UnsupportedUrl to Other, so a kind added between these two
    // is tested without a new row. One placed outside them would be missed.
    cases.push_back(
        {"failure kind " + std::to_string(kind), Line(Failed(static_cast<TSendFailure>(kind))), TStatusTone::Failure});
  }
  for (const TToneCase& c : cases) {
    // The line is turned into UTF-8 for the message only; the tone is taken from the ANSI bytes.
    EXPECT_EQ(request::ToneOfStatusLine(c.Line), c.Tone) << c.Name << ": " << text::AnsiToUtf8(c.Line);
  }
}
