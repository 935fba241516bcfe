// Assertions in a run against a real peer on loopback: each one's line in the log before the
// status line, the first failure as the send's cause, the run's count of failed sends, and a status
// outside 2xx that an assertion on the status accepts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/records/Constants.h"
#include "core/request/AssertionStep.h"
#include "core/request/CookieJar.h"
#include "core/request/DveThread.h"
#include "core/request/SendReport.h"
#include "support/CaptureServer.h"
#include "support/FixedRequestForm.h"
#include "support/GbkText.h"
#include "support/LocalHttpServer.h"

using namespace quillmox;
using quillmox::testing::Ansi;
using quillmox::testing::Gbk;
using request::TDveThread;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::StartsWith;

namespace quillmox::request {
// Failures show the texts as UTF-8.
void PrintTo(const TAssertionResult& r, std::ostream* out) {
  *out << "{" << text::AnsiToUtf8(r.Text) << ", " << r.Ok << ", " << text::AnsiToUtf8(r.Actual) << "}";
}
}  // namespace quillmox::request

namespace {

const std::string kSep(TDveThread::kSeparator);

auto StatusEntry(const std::string& startUtf8, const std::string& endUtf8 = "") {
  return AllOf(StartsWith(request::StatusMark() + Gbk(startUtf8)), EndsWith(Gbk(endUtf8)));
}

// Keeps the entries, and for each send whether it counted as a success and the step's results.
class TRecordingLog : public quillmox::testing::TFixedRequestForm {
 public:
  explicit TRecordingLog(std::shared_ptr<request::TAssertionStep> step)
      : TFixedRequestForm("GET"), step_(std::move(step)) {}
  void Append(std::string_view entry) override { Entries.emplace_back(entry); }
  void Sent(const request::TSendRecord& send) override {
    SentOk.push_back(send.Ok());
    Results.push_back(step_->TakeResults());
  }
  std::vector<std::string> Entries;
  std::vector<bool> SentOk;
  std::vector<std::vector<request::TAssertionResult>> Results;

 private:
  std::shared_ptr<request::TAssertionStep> step_;
};

class AssertionStepTest : public ::testing::Test {
 protected:
  // One run of the URL with the assertions (UTF-8, one a line) as its only step.
  request::TRunSummary Run(const std::string& url, const std::string& assertions, const std::string& params = "") {
    step_ = std::make_shared<request::TAssertionStep>(request::ParseAssertions(Gbk(assertions)), &jar_);
    log_ = std::make_unique<TRecordingLog>(step_);
    request::TRequestContext context;
    context.CookieJar = &jar_;
    context.AnswerSteps = {step_};
    request::TRequestStart start;
    start.RepeatCount = "1";
    start.Url = url;
    start.Params = params;
    return TDveThread::Run(start, *log_, *log_, context);
  }

  request::TCookieJar jar_;
  quillmox::testing::TLocalHttpServer server_;
  std::shared_ptr<request::TAssertionStep> step_;
  std::unique_ptr<TRecordingLog> log_;
};

TEST_F(AssertionStepTest, EachAssertionIsLoggedAndTheFirstFailureFailsTheSend) {
  server_.SetBytes("a1", R"({"code":1,"items":[]})");
  server_.SetBytes("a2", R"({"code":0,"items":[7]})");
  const auto summary = Run(server_.Url("/bytes/a"),
                           "status == 200\njson $.code == 0\njson $.items length > 0\nsize < 1KB", "#xhs1##xhe2#");
  EXPECT_THAT(
      log_->Entries,
      ElementsAre(StartsWith(TDveThread::UrlMark()),
                  Ansi("✔ status == 200\r\n✘ json $.code == 0（实际 1）\r\n✘ json $.items length > 0（实际 0）\r\n"
                       "✔ size < 1KB"),
                  StatusEntry("GET 200 OK · ", " · 断言失败：json $.code == 0（实际 1）等 2 项"),
                  TDveThread::AnswerMark() + R"(1|{"code":1,"items":[]})", kSep, StartsWith(TDveThread::UrlMark()),
                  Ansi("✔ status == 200\r\n✔ json $.code == 0\r\n✔ json $.items length > 0\r\n✔ size < 1KB"),
                  StatusEntry("GET 200 OK · ", " · 22 字节"), TDveThread::AnswerMark() + R"(2|{"code":0,"items":[7]})",
                  kSep));
  EXPECT_EQ(summary.Sends, 2u);
  EXPECT_EQ(summary.FailedSends, 1u);
  EXPECT_THAT(log_->SentOk, ElementsAre(false, true));
  ASSERT_EQ(log_->Results.size(), 2u);
  EXPECT_THAT(log_->Results[0], ElementsAre(request::TAssertionResult{"status == 200", true, "200"},
                                            request::TAssertionResult{"json $.code == 0", false, "1"},
                                            request::TAssertionResult{"json $.items length > 0", false, "0"},
                                            request::TAssertionResult{"size < 1KB", true, Gbk("21 字节")}));
}

// A test tool counts a wanted error status as a pass: an assertion on the status decides it. Without
// one, an error status fails as ever, whatever the other assertions say.
TEST_F(AssertionStepTest, AnAssertionOnTheStatusDecidesAnErrorStatus) {
  struct Case {
    std::string assertions;
    bool ok;
    std::string statusEnd;
  };
  const Case cases[] = {
      {"status == 404\nbody contains 404", true, ""},
      {"status in 400..499", true, ""},
      {"body contains 404", false, ""},
      {"status == 404\nbody contains nothing", false, " · 断言失败：body contains nothing（实际 error body 404）"},
      {"status == 200", false, " · 断言失败：status == 200（实际 404）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.assertions);
    const auto summary = Run(server_.Url("/status/404"), c.assertions);
    EXPECT_EQ(summary.FailedSends, c.ok ? 0u : 1u);
    EXPECT_THAT(log_->SentOk, ElementsAre(c.ok));
    ASSERT_EQ(log_->Entries.size(), 6u);
    EXPECT_THAT(log_->Entries[2], StatusEntry("GET 404 Not Found · ", c.statusEnd));
    // The body the server sent is shown as ever.
    EXPECT_EQ(log_->Entries[4], Gbk("【错误内容】error body 404"));
  }
}

TEST_F(AssertionStepTest, ACookieIsTheOneTheJarSendsToTheSendsUrlAfterTheAnswer) {
  Run(server_.Url("/setcookie?sid=abc123"), "cookie sid == abc123\ncookie other exists");
  ASSERT_EQ(log_->Results.size(), 1u);
  EXPECT_THAT(log_->Results[0], ElementsAre(request::TAssertionResult{"cookie sid == abc123", true, "abc123"},
                                            request::TAssertionResult{"cookie other exists", false, Gbk("不存在")}));
  EXPECT_THAT(log_->Entries[1], Ansi("✔ cookie sid == abc123\r\n✘ cookie other exists（实际 不存在）"));
  // The header the answer carried reads the same.
  Run(server_.Url("/setcookie?sid=x"), "header Set-Cookie contains sid=x");
  EXPECT_TRUE(log_->Results[0][0].Ok);
}

// The constants in a line take their values at every answer; a value that makes the line unreadable
// fails it with the reason.
TEST_F(AssertionStepTest, ConstantsTakeTheirValuesAtEveryAnswer) {
  server_.SetBytes("user", Gbk(R"({"user":"张三","code":0})"));
  std::vector<records::Constant> values = {{"#user#", Gbk("张三")}, {"#code#", "0"}};
  step_ = std::make_shared<request::TAssertionStep>(
      request::ParseAssertions(Gbk("json $.user == #user#\njson $.code == #CODE#\nbody contains #none#")), &jar_,
      [&values] { return values; });
  TRecordingLog log(step_);
  request::TRequestContext context;
  context.AnswerSteps = {step_};
  request::TRequestStart start;
  start.RepeatCount = "1";
  start.Url = server_.Url("/bytes/user");
  TDveThread::Run(start, log, log, context);
  values = {{"#user#", "x"}, {"#code#", ""}};
  TDveThread::Run(start, log, log, context);
  ASSERT_EQ(log.Results.size(), 2u);
  EXPECT_THAT(log.Results[0],
              ElementsAre(request::TAssertionResult{Gbk("json $.user == 张三"), true, Gbk("\"张三\"")},
                          request::TAssertionResult{"json $.code == 0", true, "0"},
                          request::TAssertionResult{"body contains #none#", false, log.Results[0][2].Actual}));
  EXPECT_THAT(log.Results[1], ElementsAre(request::TAssertionResult{"json $.user == x", false, Gbk("\"张三\"")},
                                          request::TAssertionResult{"json $.code ==", false,
                                                                    Gbk("“json $.code ==”：== 之后应为要比较的值")},
                                          ::testing::_));
}

TEST_F(AssertionStepTest, ASendThatGotNoAnswerHasNoResultsAndNoLines) {
  int port;
  {
    quillmox::testing::TCaptureServer gone;
    port = gone.Port();
  }
  const auto summary = Run("http://127.0.0.1:" + std::to_string(port) + "/", "status == 200");
  EXPECT_EQ(summary.FailedSends, 1u);
  ASSERT_EQ(log_->Results.size(), 1u);
  EXPECT_TRUE(log_->Results[0].empty());
  EXPECT_EQ(log_->Entries.size(), 4u);
}

}  // namespace
