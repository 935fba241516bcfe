// What a run keeps of each send when the context asks for it (TSendCapture), against real servers
// on loopback: hops, the request as it went out, the answer's body decoded, in memory or spilled.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/app/IniFile.h"
#include "core/records/Constants.h"
#include "core/records/Environments.h"
#include "core/records/SecretValues.h"
#include "core/request/CookieJar.h"
#include "core/request/DveThread.h"
#include "core/request/MyQQ.h"
#include "core/request/SendReport.h"
#include "support/CaptureServer.h"
#include "support/GbkText.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"

using namespace quillmox;
using quillmox::testing::TLocalHttpServer;
using request::TCapturedHeader;
using request::TResultMode;
using request::TSendCapture;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

class TCapturingFront : public request::IRequestForm, public request::IRequestLog {
 public:
  TCapturingFront(std::string method, TResultMode mode, std::string upload = {})
      : method_(std::move(method)), mode_(mode), upload_(std::move(upload)) {}
  TResultMode ResultMode() override { return mode_; }
  std::string Method() override { return method_; }
  std::string UploadPath() override { return upload_; }
  bool ShowResponse() override { return false; }
  void RunEnded() noexcept override {}
  void Append(std::string_view entry) override {
    const std::lock_guard<std::mutex> guard(lock_);
    entries_.emplace_back(entry);
  }
  void Sent(const request::TSendRecord& send) override {
    const std::lock_guard<std::mutex> guard(lock_);
    captures_.push_back(send.Capture);
    statuses_.push_back(send.Status);
  }
  std::vector<std::shared_ptr<const TSendCapture>> Captures() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return captures_;
  }
  std::vector<std::string> Statuses() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return statuses_;
  }
  std::vector<std::string> Entries() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return entries_;
  }

 private:
  std::string method_;
  TResultMode mode_;
  std::string upload_;
  mutable std::mutex lock_;
  std::vector<std::string> entries_;
  std::vector<std::shared_ptr<const TSendCapture>> captures_;
  std::vector<std::string> statuses_;
};

// Logs one line for every answer and passes it.
struct TNotingStep : request::IAnswerStep {
  std::string AfterAnswer(const request::TAnswer& answer, request::IRequestLog& log) override {
    log.Append("note " + std::to_string(answer.Index));
    return {};
  }
};

class SendCaptureTest : public ::testing::Test {
 protected:
  request::TRequestStart Start(std::string url, std::string params = {}, std::string headers = {}) {
    request::TRequestStart start;
    start.ContentType = "application/x-www-form-urlencoded";
    start.RepeatCount = "1";
    start.Url = std::move(url);
    start.Params = std::move(params);
    start.Headers = std::move(headers);
    return start;
  }
  request::TRequestContext Context(bool capture = true) {
    request::TRequestContext context;
    context.CookieJar = &jar_;
    context.Config = &config_;
    context.Environment.Secrets = &secrets_;
    context.CaptureSends = capture;
    return context;
  }
  // The one capture of a run of `start`.
  std::shared_ptr<const TSendCapture> CaptureOf(const request::TRequestStart& start, TCapturingFront& front,
                                                const request::TRequestContext& context) {
    request::TDveThread::Run(start, front, front, context);
    const auto captures = front.Captures();
    EXPECT_EQ(captures.size(), 1u);
    return captures.empty() ? nullptr : captures[0];
  }
  std::string Body(const TSendCapture& capture) { return capture.Body ? capture.Body->All() : "(none)"; }

  quillmox::testing::TempDir dir_;
  app::TIniFile config_{dir_ / "Config.ini"};
  request::TCookieJar jar_;
  records::TSecretValues secrets_;
  TLocalHttpServer server_;
};

// The body of the final answer, its Content-Encoding undone, and the hops before it, whatever the
// mode reads the answer into.
TEST_F(SendCaptureTest, KeepsTheFinalAnswersBodyAndTheHopsInEveryMode) {
  server_.SetBytes("plain", "plain bytes");
  server_.SetBytes("missing", "not here");
  const std::string big(std::size_t{5} << 20, 'x');
  const struct {
    std::string path;
    std::string body;
    long status;
    std::vector<request::TCapturedHop> hops;
    std::string finalPath;
  } cases[] = {
      {"/redirect/plain", "plain bytes", 200, {{server_.Url("/redirect/plain"), 302}}, "/bytes/plain"},
      {"/gzip", quillmox::testing::GzipPlainText(), 200, {}, "/gzip"},
      {"/error/404/missing", "not here", 404, {}, "/error/404/missing"},
      {"/big/" + std::to_string(big.size()), big, 200, {}, "/big/" + std::to_string(big.size())},
  };
  for (const TResultMode mode : {TResultMode::Raw, TResultMode::Converted, TResultMode::Stream}) {
    for (const auto& each : cases) {
      const std::string name = each.path + " in mode " + std::to_string(static_cast<int>(mode));
      TCapturingFront front("GET", mode);
      const auto capture = CaptureOf(Start(server_.Url(each.path)), front, Context());
      ASSERT_NE(capture, nullptr) << name;
      EXPECT_EQ(capture->Result.Status, each.status) << name;
      EXPECT_EQ(capture->Ok, each.status == 200) << name;
      EXPECT_EQ(capture->Hops, each.hops) << name;
      EXPECT_EQ(capture->Url, server_.Url(each.path)) << name;
      EXPECT_EQ(capture->FinalUrl, server_.Url(each.finalPath)) << name;
      ASSERT_NE(capture->Body, nullptr) << name;
      EXPECT_EQ(capture->Body->Size(), each.body.size()) << name;
      EXPECT_EQ(capture->Body->InMemory(), each.body.size() <= request::TCapturedBody::kInMemoryBytes) << name;
      EXPECT_TRUE(capture->Body->All() == each.body) << name;
      EXPECT_EQ(capture->StatusLine, front.Statuses().at(0)) << name;
    }
  }
  TCapturingFront gzip("GET", TResultMode::Raw);
  const auto capture = CaptureOf(Start(server_.Url("/gzip")), gzip, Context());
  ASSERT_NE(capture, nullptr);
  EXPECT_THAT(capture->AnswerHeaders, Contains(TCapturedHeader{"Content-Encoding", "gzip"}));
  EXPECT_EQ(capture->Result.ContentEncoding, "gzip");
}

// The request's head is the one the server received, field for field, and the capture says what the
// run began from and when it went.
TEST_F(SendCaptureTest, KeepsTheRequestAsItWentOut) {
  request::TRequestStart start = Start(server_.Url("/echo?q=1"), "a=1&b=#fname#", "X-One: 1\r\nCookie: c=2");
  start.UserAgent = "capture-test";
  start.Referer = "http://example.test/";
  start.Extract = "token=json:$.token";
  start.Assertions = "status == 200";
  request::TRequestContext context = Context();
  context.AnswerSteps.push_back(std::make_shared<TNotingStep>());
  TCapturingFront front("POST", TResultMode::Raw);
  const auto before = std::chrono::system_clock::now();
  const auto capture = CaptureOf(start, front, context);
  ASSERT_NE(capture, nullptr);
  EXPECT_GE(capture->Time, before);
  EXPECT_LE(capture->Time, std::chrono::system_clock::now());
  EXPECT_EQ(capture->Index, 1u);
  EXPECT_EQ(capture->Method, "POST");
  EXPECT_EQ(capture->RequestBody, "a=1&b=#fname#");
  ASSERT_EQ(server_.Requests().size(), 1u);
  const quillmox::testing::TRecordedRequest got = server_.Requests()[0];
  EXPECT_EQ(capture->RequestHeaders.size(), got.Headers.size());
  for (const auto& [name, value] : got.Headers) {
    EXPECT_THAT(capture->RequestHeaders, Contains(TCapturedHeader{name, value})) << name;
  }
  EXPECT_THAT(capture->RequestHeaders, Contains(TCapturedHeader{"User-Agent", "capture-test"}));
  EXPECT_THAT(capture->RequestHeaders, Contains(TCapturedHeader{"Accept-Encoding", request::TMyQQ::kAcceptEncoding}));
  EXPECT_EQ(capture->StepNotes, std::vector<std::string>{"note 1"});
  EXPECT_THAT(front.Entries(), Contains("note 1"));
  EXPECT_THAT(capture->AnswerHeaders, Contains(TCapturedHeader{"Content-Type", capture->ContentType}));

  const records::RequestRecord& begun = capture->Request;
  EXPECT_EQ(begun.Name, "");
  EXPECT_EQ(begun.Method, "POST");
  EXPECT_EQ(begun.Url, start.Url);
  EXPECT_EQ(begun.Parameters, start.Params);
  EXPECT_EQ(begun.Headers, start.Headers);
  EXPECT_EQ(begun.UserAgent, "capture-test");
  EXPECT_EQ(begun.Referer, "http://example.test/");
  EXPECT_EQ(begun.ContentType, start.ContentType);
  EXPECT_EQ(begun.Extract, start.Extract);
  EXPECT_EQ(begun.Assertions, start.Assertions);
}

// A multipart body keeps its parts as they went, the upload file named in place of its bytes.
TEST_F(SendCaptureTest, AMultipartBodyNamesItsFile) {
  quillmox::testing::WriteFileBytes(dir_ / "up.txt", "file content");
  TCapturingFront front("POST", TResultMode::Raw, (dir_ / "up.txt").string());
  const quillmox::testing::TCaptureServer server;
  const auto capture = CaptureOf(Start(server.Url("/form"), "f=#files#&n=v"), front, Context());
  ASSERT_NE(capture, nullptr);
  EXPECT_THAT(server.OnlyRequest(), HasSubstr("file content"));
  EXPECT_THAT(capture->RequestBody, Not(HasSubstr("file content")));
  EXPECT_THAT(capture->RequestBody, HasSubstr("filename=\"up.txt\"\r\nContent-Type: text/plain\r\n"
                                              "Content-Transfer-Encoding: binary\r\n\r\n〔文件 up.txt〕\r\n"));
  EXPECT_THAT(capture->RequestBody, HasSubstr("name=\"n\"\r\nContent-Type: text/plain\r\n\r\nv\r\n"));
  EXPECT_EQ(capture->Request.File, (dir_ / "up.txt").string());
  // The boundary is the one the request carried.
  const auto type = std::find_if(capture->RequestHeaders.begin(), capture->RequestHeaders.end(),
                                 [](const TCapturedHeader& field) { return field.Name == "Content-Type"; });
  ASSERT_NE(type, capture->RequestHeaders.end());
  const std::string boundary = type->Value.substr(type->Value.find("boundary=") + 9);
  EXPECT_THAT(capture->RequestBody, HasSubstr("--" + boundary + "--\r\n"));
}

// Secret values and credentials stay out of the capture as they stay out of the log; the form it
// began from keeps the tokens, which bring the values back from their store.
TEST_F(SendCaptureTest, MasksSecretValuesAndCredentials) {
  const std::string secret = "s3cr3t-Value";
  records::WriteConstant(config_, "#token#", "");
  records::MarkSecretConstant(config_, "#token#");
  secrets_.Set("", "#token#", secret);
  const std::string url = "http://user:pw@127.0.0.1:" + std::to_string(server_.Port()) + "/chain/start?t=#token#";
  TCapturingFront front("POST", TResultMode::Raw);
  const auto capture = CaptureOf(Start(url, "a=#token#", "X-Token: t-#token#"), front, Context());
  ASSERT_NE(capture, nullptr);
  ASSERT_GE(server_.Requests().size(), 5u);
  EXPECT_EQ(server_.Requests()[0].Header("X-Token"), "t-" + secret);
  EXPECT_EQ(server_.Requests()[0].Body, "a=" + secret);

  EXPECT_EQ(capture->Url, "http://user:***@127.0.0.1:" + std::to_string(server_.Port()) + "/chain/start?t=******");
  // Every hop but the last, each with its redirect status.
  ASSERT_EQ(capture->Hops.size(), server_.Requests().size() - 1);
  EXPECT_EQ(capture->Hops[0].Url, capture->Url);
  EXPECT_EQ(capture->Hops[0].Status, 301);
  EXPECT_EQ(capture->Hops.back().Status, 303);
  EXPECT_EQ(capture->Result.Redirects + 1u, server_.Requests().size());
  EXPECT_EQ(capture->RequestBody, "a=******");
  EXPECT_THAT(capture->RequestHeaders, Contains(TCapturedHeader{"X-Token", "t-******"}));
  EXPECT_THAT(capture->RequestHeaders, Contains(TCapturedHeader{"Authorization", "Basic ******"}));
  for (const TCapturedHeader& field : capture->RequestHeaders) {
    EXPECT_THAT(field.Value, Not(HasSubstr(secret))) << field.Name;
  }
  EXPECT_THAT(capture->StatusLine, Not(HasSubstr(secret)));
  EXPECT_EQ(capture->Request.Url, url);
  EXPECT_EQ(capture->Request.Parameters, "a=#token#");
}

TEST_F(SendCaptureTest, AFailedConnectHasNoAnswer) {
  int port = 0;
  {
    const quillmox::testing::TCaptureServer gone;
    port = gone.Port();
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";
  TCapturingFront front("GET", TResultMode::Raw);
  const auto capture = CaptureOf(Start(url), front, Context());
  ASSERT_NE(capture, nullptr);
  EXPECT_FALSE(capture->Ok);
  EXPECT_EQ(capture->Result.Failure, request::TSendFailure::ConnectionRefused);
  EXPECT_EQ(capture->Body, nullptr);
  EXPECT_TRUE(capture->AnswerHeaders.empty());
  EXPECT_TRUE(capture->Hops.empty());
  EXPECT_EQ(capture->FinalUrl, url);
  EXPECT_EQ(capture->StatusLine, front.Statuses().at(0));
}

// A body too large for memory whose temporary file cannot be made (as on a full disk): the send and
// its log are as they would be, only the capture has no body.
TEST_F(SendCaptureTest, ABodyThatCannotBeKeptLeavesTheSendWhole) {
  const std::string size = std::to_string((std::size_t{4} << 20) + 1);
  const char* const was = std::getenv("TMPDIR");
  const std::string before = was != nullptr ? was : "";
  ASSERT_EQ(::setenv("TMPDIR", (dir_ / "missing").c_str(), 1), 0);
  for (const TResultMode mode : {TResultMode::Raw, TResultMode::Stream}) {
    TCapturingFront front("GET", mode);
    const auto capture = CaptureOf(Start(server_.Url("/big/" + size)), front, Context());
    ASSERT_NE(capture, nullptr);
    EXPECT_TRUE(capture->Ok);
    EXPECT_EQ(capture->Body, nullptr);
    EXPECT_EQ(capture->Result.BodyBytes, std::stoul(size));
    EXPECT_TRUE(capture->StepNotes.empty());
    TCapturingFront plain("GET", mode);
    request::TDveThread::Run(Start(server_.Url("/big/" + size)), plain, plain, Context(false));
    ASSERT_EQ(front.Entries().size(), plain.Entries().size());
    EXPECT_TRUE(front.Entries()[1] == plain.Entries()[1]);
    EXPECT_GT(front.Entries()[1].size(), std::stoul(size));
  }
  if (was != nullptr) {
    ::setenv("TMPDIR", before.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

// Without CaptureSends the log's sends carry nothing more, and the log is the same.
TEST_F(SendCaptureTest, WithoutCaptureSendsNothingIsKept) {
  std::vector<std::string> entries[2];
  for (const bool capture : {false, true}) {
    TCapturingFront front("GET", TResultMode::Raw);
    request::TDveThread::Run(Start(server_.Url("/gzip")), front, front, Context(capture));
    ASSERT_EQ(front.Captures().size(), 1u);
    EXPECT_EQ(front.Captures()[0] != nullptr, capture);
    entries[capture ? 1 : 0] = front.Entries();
  }
  ASSERT_EQ(entries[0].size(), entries[1].size());
  for (std::size_t i = 0; i < entries[0].size(); ++i) {
    // Status lines name the times, which vary.
    if (entries[0][i].starts_with(request::StatusMark())) continue;
    EXPECT_EQ(entries[0][i], entries[1][i]) << i;
  }
}

}  // namespace
