// Runs in an environment against real servers on loopback: which server a record reaches, the
// hosts map through libcurl's resolve list, the secret constants masked in the log and written as
// shell variables in the curl command that real curl then sends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/app/IniFile.h"
#include "core/records/Constants.h"
#include "core/records/Environments.h"
#include "core/records/SecretValues.h"
#include "core/request/CookieJar.h"
#include "core/request/CurlCommand.h"
#include "core/request/DveThread.h"
#include "core/request/SecretMask.h"
#include "core/request/SendReport.h"
#include "support/GbkText.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"

using namespace quillmox;
using quillmox::testing::Gbk;
using quillmox::testing::TLocalHttpServer;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

class TRecordingFront : public request::IRequestForm, public request::IRequestLog {
 public:
  explicit TRecordingFront(std::string method = "GET") : method_(std::move(method)) {}
  request::TResultMode ResultMode() override { return request::TResultMode::Raw; }
  std::string Method() override { return method_; }
  std::string UploadPath() override { return {}; }
  bool ShowResponse() override { return false; }
  void RunEnded() noexcept override {}
  void Append(std::string_view entry) override {
    const std::lock_guard<std::mutex> guard(lock_);
    entries_.emplace_back(entry);
  }
  void Sent(const request::TSendRecord& send) override {
    const std::lock_guard<std::mutex> guard(lock_);
    sent_.push_back(send.Url + "|" + send.Params + "|" + send.Status);
  }
  std::vector<std::string> Entries() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return entries_;
  }
  std::vector<std::string> Sent() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return sent_;
  }
  // The status lines, without their mark.
  std::vector<std::string> StatusLines() const {
    std::vector<std::string> lines;
    for (const std::string& entry : Entries()) {
      if (entry.starts_with(request::StatusMark())) lines.push_back(entry.substr(request::StatusMark().size()));
    }
    return lines;
  }

 private:
  std::string method_;
  mutable std::mutex lock_;
  std::vector<std::string> entries_;
  std::vector<std::string> sent_;
};

class EnvironmentRunTest : public ::testing::Test {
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
  request::TRequestContext Context(std::optional<std::string> environment) {
    request::TRequestContext context;
    context.CookieJar = &jar_;
    context.Config = &config_;
    context.Environment.Name = std::move(environment);
    context.Environment.Secrets = &secrets_;
    return context;
  }
  std::string Authority(const TLocalHttpServer& server) const { return "127.0.0.1:" + std::to_string(server.Port()); }

  quillmox::testing::TempDir dir_;
  app::TIniFile config_{dir_ / "Config.ini"};
  request::TCookieJar jar_;
  records::TSecretValues secrets_;
};

TEST_F(EnvironmentRunTest, TwoEnvironmentsSendOneRecordToTwoServers) {
  const TLocalHttpServer development;
  const TLocalHttpServer test;
  records::WriteConstant(config_, "#host#", Authority(development));
  records::WriteConstant(config_, "#path#", "/echo");
  records::AddEnvironment(config_, Gbk("开发"));
  records::AddEnvironment(config_, Gbk("测试"));
  records::WriteTableConstant(config_, Gbk("测试"), "#HOST#", Authority(test));
  // The active one is 测试; 开发 has no values of its own, so the base table's hold there.
  const struct {
    std::optional<std::string> choice;
    const TLocalHttpServer* reached;
    std::string statusEnd;
  } cases[] = {
      {std::nullopt, &test, Gbk(" · 环境 测试")},
      {Gbk("开发"), &development, Gbk(" · 环境 开发")},
      {Gbk("测试"), &test, Gbk(" · 环境 测试")},
      {std::string(), &development, Gbk(" 字节")},
  };
  for (const auto& each : cases) {
    const std::string name = each.choice.value_or("(active)");
    std::size_t before[2] = {development.Requests().size(), test.Requests().size()};
    TRecordingFront front;
    const request::TRunSummary summary =
        request::TDveThread::Run(Start("http://#host##path#?q=1"), front, front, Context(each.choice));
    EXPECT_EQ(summary.FailedSends, 0u) << name;
    EXPECT_EQ(development.Requests().size() - before[0], each.reached == &development ? 1u : 0u) << name;
    EXPECT_EQ(test.Requests().size() - before[1], each.reached == &test ? 1u : 0u) << name;
    ASSERT_EQ(front.StatusLines().size(), 1u) << name;
    EXPECT_THAT(front.StatusLines()[0], EndsWith(each.statusEnd)) << name;
    EXPECT_THAT(front.StatusLines()[0], Not(HasSubstr("hosts"))) << name;
    EXPECT_EQ(summary.LastStatus, front.StatusLines()[0]) << name;
  }
  // An environment the file does not list ends the run with its cause, before anything is sent.
  TRecordingFront front;
  const request::TRunSummary summary =
      request::TDveThread::Run(Start("http://#host#/echo"), front, front, Context(Gbk("生产")));
  EXPECT_TRUE(summary.ErrorEntry);
  EXPECT_EQ(summary.ErrorCause, Gbk("没有名为“生产”的环境（已有：开发、测试）"));
  EXPECT_EQ(summary.Sends, 0u);
}

TEST_F(EnvironmentRunTest, TheHostsMapConnectsANameToItsAddressAtEveryHop) {
  TLocalHttpServer server;
  server.SetBytes("page", "arrived", "text/plain");
  const std::string port = std::to_string(server.Port());
  records::AddEnvironment(config_, Gbk("测试"));
  const struct {
    const char* hosts;
    std::string shown;
  } cases[] = {
      {"api.test 127.0.0.1\nother.test 10.0.0.1", Gbk("api.test→127.0.0.1")},
      {"127.0.0.1 api.test", Gbk("api.test→127.0.0.1")},
      {"api.test 10.0.0.1\napi.test:PORT 127.0.0.1", Gbk("api.test:") + port + Gbk("→127.0.0.1")},
  };
  for (const auto& each : cases) {
    std::string hosts = each.hosts;
    if (const std::size_t at = hosts.find("PORT"); at != std::string::npos) hosts.replace(at, 4, port);
    records::WriteHostsMap(config_, Gbk("测试"), records::ParseHostsText(hosts));
    server.ClearRequests();
    TRecordingFront front;
    // A redirect to a path of the same host: the second hop connects through the map as well.
    const request::TRunSummary summary = request::TDveThread::Run(Start("http://api.test:" + port + "/redirect/page"),
                                                                  front, front, Context(std::nullopt));
    EXPECT_EQ(summary.FailedSends, 0u) << hosts;
    const std::vector<quillmox::testing::TRecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u) << hosts;
    for (const auto& request : requests) EXPECT_EQ(request.Header("Host"), "api.test:" + port) << hosts;
    ASSERT_EQ(front.StatusLines().size(), 1u);
    EXPECT_THAT(front.StatusLines()[0], EndsWith(Gbk(" · 环境 测试 · hosts ") + each.shown)) << hosts;
  }
}

TEST_F(EnvironmentRunTest, TheCurlCommandConnectsThroughTheMapAsTheSessionDoes) {
  TLocalHttpServer server;
  const std::string port = std::to_string(server.Port());
  records::AddEnvironment(config_, Gbk("测试"));
  records::WriteHostsMap(config_, Gbk("测试"), records::ParseHostsText("api.test 127.0.0.1"));
  const std::string command =
      request::CurlCommandFor(Start("http://api.test:" + port + "/echo"), "GET", "", Context(std::nullopt));
  EXPECT_THAT(command, HasSubstr("--resolve 'api.test:" + port + ":127.0.0.1'"));
  EXPECT_THAT(command, HasSubstr("--resolve 'api.test:443:127.0.0.1'"));
  EXPECT_THAT(command, HasSubstr("# 常量取自环境 测试\n"));
  quillmox::testing::WriteFileBytes(dir_ / "send.sh", command);
  ASSERT_EQ(std::system(("bash '" + (dir_ / "send.sh").string() + "' >/dev/null 2>&1").c_str()), 0) << command;
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].Header("Host"), "api.test:" + port);
}

class SecretRunTest : public EnvironmentRunTest {
 protected:
  void SetUp() override {
    records::WriteConstant(config_, "#token#", "");
    records::WriteConstant(config_, "#user#", "zhang");
    records::MarkSecretConstant(config_, "#token#");
  }
  const std::string secret_ = "s3cr3t-Value";
};

TEST_F(SecretRunTest, TheLogMasksEverySecretValueThatTheServerGets) {
  TLocalHttpServer server;
  secrets_.Set("", "#token#", secret_);
  TRecordingFront front("POST");
  const request::TRunSummary summary = request::TDveThread::Run(
      Start(server.Url("/echo?t=#token#&u=#user#"), "a=#TOKEN#&b=x#token#", "X-Token: t-#token#"), front, front,
      Context(std::nullopt));
  ASSERT_EQ(summary.FailedSends, 0u);
  ASSERT_EQ(server.Requests().size(), 1u);
  const quillmox::testing::TRecordedRequest got = server.Requests()[0];
  EXPECT_EQ(got.Target, "/echo?t=" + secret_ + "&u=zhang");
  EXPECT_EQ(got.Body, "a=" + secret_ + "&b=x" + secret_);
  EXPECT_EQ(got.Header("X-Token"), "t-" + secret_);

  const std::vector<std::string> entries = front.Entries();
  ASSERT_GE(entries.size(), 3u);
  EXPECT_EQ(entries[0], request::TDveThread::UrlMark() + server.Url("/echo?t=******&u=zhang") + "\r\n" +
                            request::TDveThread::ParamsMark() + "a=******&b=x******\r\n" +
                            request::TDveThread::HeadersMark() + "X-Token: t-******");
  // The answer (after the status line) is shown as the server sent it: the echo holds the value, no
  // other entry does.
  EXPECT_THAT(entries[2], HasSubstr(secret_));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i != 2) {
      EXPECT_THAT(entries[i], Not(HasSubstr(secret_))) << entries[i];
    }
  }
  ASSERT_EQ(front.Sent().size(), 1u);
  EXPECT_THAT(front.Sent()[0], Not(HasSubstr(secret_)));
  EXPECT_THAT(front.Sent()[0], HasSubstr("t=******"));
  EXPECT_EQ(quillmox::testing::ReadFileBytes(config_.FileName()).find(secret_), std::string::npos);
}

TEST_F(SecretRunTest, ASecretWithoutValueIsSentByNoText) {
  TLocalHttpServer server;
  TRecordingFront front;
  // Not named by the request: the run goes on without it.
  EXPECT_FALSE(
      request::TDveThread::Run(Start(server.Url("/echo?u=#user#")), front, front, Context(std::nullopt)).ErrorEntry);
  EXPECT_EQ(server.Requests().size(), 1u);
  for (const auto& [url, headers] : {std::pair{server.Url("/echo?t=#Token#"), std::string()},
                                     std::pair{server.Url("/echo"), std::string("X-T: #token#")}}) {
    TRecordingFront refused;
    const request::TRunSummary summary =
        request::TDveThread::Run(Start(url, {}, headers), refused, refused, Context(std::nullopt));
    EXPECT_TRUE(summary.ErrorEntry) << url;
    EXPECT_EQ(summary.ErrorCause, Gbk("机密常量 #token# 没有值，请求未发送")) << url;
  }
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(SecretRunTest, TheCurlCommandNamesTheVariableThatRealCurlThenSends) {
  TLocalHttpServer server;
  secrets_.Set("", "#token#", secret_);
  const request::TRequestStart start =
      Start(server.Url("/echo?t=#token#"), "a=#token#&b=1", "Authorization: Bearer #token#");
  const std::string command = request::CurlCommandFor(start, "POST", "", Context(std::nullopt));
  EXPECT_EQ(command.find(secret_), std::string::npos) << command;
  EXPECT_THAT(command, HasSubstr("'" + server.Url("/echo?t=") + "'\"$TOKEN\""));
  EXPECT_THAT(command, HasSubstr("--data-binary 'a='\"$TOKEN\"'&b=1'"));
  EXPECT_THAT(command, HasSubstr("-H 'Authorization: Bearer '\"$TOKEN\""));
  EXPECT_THAT(command, HasSubstr("# 机密常量 #token# 写作 \"$TOKEN\"：运行前请先 export TOKEN=…\n"));
  quillmox::testing::WriteFileBytes(dir_ / "send.sh", command);
  const std::string call = "TOKEN='" + secret_ + "' bash '" + (dir_ / "send.sh").string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(call.c_str()), 0) << command;
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].Target, "/echo?t=" + secret_);
  EXPECT_EQ(server.Requests()[0].Body, "a=" + secret_ + "&b=1");
  EXPECT_EQ(server.Requests()[0].Header("Authorization"), "Bearer " + secret_);
}

TEST(SecretMask, ValuesAreFoundWholeAtCharacterStarts) {
  const struct {
    std::string text;
    std::vector<std::string> secrets;
    std::string masked;
  } cases[] = {
      {"token=abc&again=abc", {"abc"}, "token=******&again=******"},
      {"abcd", {"abc", "abcd"}, "******"},
      {"xabcx", {"", "b"}, "xa******cx"},
      {"nothing", {}, "nothing"},
      {"nothing", {""}, "nothing"},
      // 0x81 0x41 is one character: its trail byte is no 'A' of the text.
      {"\x81\x41"
       "A",
       {"A"},
       "\x81\x41******"},
      {Gbk("值是密码！"), {Gbk("密码")}, Gbk("值是******！")},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(request::MaskSecrets(each.text, each.secrets), each.masked) << each.text;
  }
  const std::vector<request::TSecretPiece> pieces = request::SecretPieces("a=XY&b=Z", {"Z", "XY"});
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[1].Text, "XY");
  EXPECT_EQ(pieces[1].Secret, 1u);
  EXPECT_EQ(pieces[3].Secret, 0u);
  EXPECT_EQ(pieces[2].Secret, request::TSecretPiece::kPlain);
}

}  // namespace
