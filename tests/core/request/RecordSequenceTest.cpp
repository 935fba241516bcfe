// Records one after the other as one run against a real peer: each with its own method and steps,
// one cookie jar for all, one total at the end, and a stop that ends the sequence.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/request/AssertionStep.h"
#include "core/request/CookieJar.h"
#include "core/request/RecordSequence.h"
#include "core/request/SendReport.h"
#include "support/GbkText.h"
#include "support/LocalHttpServer.h"

using namespace quillmox;
using quillmox::testing::Ansi;
using quillmox::testing::Gbk;
using request::TDveThread;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

class TFront : public request::IRequestForm, public request::IRequestLog {
 public:
  request::TResultMode ResultMode() override { return request::TResultMode::Raw; }
  std::string Method() override { return "never read"; }
  std::string UploadPath() override { return {}; }
  bool ShowResponse() override { return false; }
  void RunEnded() noexcept override { ++Ended; }
  void Append(std::string_view entry) override { Entries.emplace_back(entry); }
  void Sent(const request::TSendRecord& send) override {
    SentOk.push_back(send.Ok());
    if (StopAfterFirst && Control) Control->Stop.Raise();
  }
  void Finished(const request::TRunSummary& summary) override { Totals.push_back(summary); }

  std::vector<std::string> Entries;
  std::vector<bool> SentOk;
  std::vector<request::TRunSummary> Totals;
  int Ended = 0;
  bool StopAfterFirst = false;
  std::shared_ptr<request::TRunControl> Control;
};

class RecordSequenceTest : public ::testing::Test {
 protected:
  request::TSequenceItem Item(const std::string& name, const std::string& target, const std::string& method = "GET",
                              const std::string& assertions = "") {
    request::TSequenceItem item;
    item.Name = Gbk(name);
    item.Start.RepeatCount = "1";
    item.Start.Url = server_.Url(target);
    item.Method = method;
    if (!assertions.empty()) {
      item.Steps.push_back(std::make_shared<request::TAssertionStep>(request::ParseAssertions(assertions), &jar_));
    }
    return item;
  }
  request::TRequestContext Context() {
    request::TRequestContext context;
    context.CookieJar = &jar_;
    context.Control = front_.Control = std::make_shared<request::TRunControl>();
    return context;
  }

  request::TCookieJar jar_;
  quillmox::testing::TLocalHttpServer server_;
  TFront front_;
};

TEST_F(RecordSequenceTest, EachRecordInOrderWithItsOwnMethodAndStepsSharingTheJar) {
  const std::vector<request::TSequenceItem> items = {
      Item("登录", "/setcookie?sid=abc"), Item("查看", "/echo", "POST", "body contains sid=abc\nstatus == 201"),
      Item("退出", "/status/404", "GET", "status == 404")};
  const request::TRunSummary total = request::RunRecordsInOrder(items, front_, front_, Context());
  ASSERT_EQ(server_.Requests().size(), 3u);
  EXPECT_EQ(server_.Requests()[1].Method, "POST");
  EXPECT_EQ(server_.Requests()[1].Header("Cookie"), "sid=abc");
  const auto& log = front_.Entries;
  ASSERT_EQ(log.size(), 18u);
  EXPECT_EQ(log[0], Gbk("【记录】登录"));
  EXPECT_EQ(log[5], Gbk("【记录】查看"));
  EXPECT_EQ(log[7], Ansi("✔ body contains sid=abc\r\n✘ status == 201（实际 200）"));
  EXPECT_EQ(log[11], Gbk("【记录】退出"));
  EXPECT_THAT(log[13], StartsWith(Ansi("✔ status == 404")));
  EXPECT_THAT(front_.SentOk, ElementsAre(true, false, true));
  // One total for the sequence, one end.
  ASSERT_EQ(front_.Totals.size(), 1u);
  EXPECT_EQ(total.Sends, 3u);
  EXPECT_EQ(total.FailedSends, 1u);
  EXPECT_EQ(total.Planned, 3u);
  EXPECT_FALSE(total.Stopped);
  EXPECT_THAT(total.LastStatus, StartsWith("GET 404 Not Found"));
  EXPECT_EQ(front_.Totals[0].Sends, 3u);
  EXPECT_EQ(front_.Ended, 1);
  EXPECT_EQ(front_.Control->Done.load(), 3u);
  EXPECT_EQ(front_.Control->Planned.load(), 3u);
}

TEST_F(RecordSequenceTest, AStopEndsTheSequenceAfterTheSendItCameIn) {
  front_.StopAfterFirst = true;
  request::TSequenceItem looped = Item("loop", "/echo?");
  looped.Start.Params = "n=#xhs1##xhe5#";
  const std::vector<request::TSequenceItem> items = {looped, Item("never", "/echo")};
  const request::TRunSummary total = request::RunRecordsInOrder(items, front_, front_, Context());
  EXPECT_EQ(server_.Requests().size(), 1u);
  EXPECT_TRUE(total.Stopped);
  EXPECT_EQ(total.Sends, 1u);
  EXPECT_THAT(front_.Entries, ::testing::Contains(HasSubstr(Gbk("〖已停止〗已完成 1/5 次"))));
  EXPECT_THAT(front_.Entries, ::testing::Not(::testing::Contains(Gbk("【记录】never"))));
  EXPECT_EQ(front_.Ended, 1);
}

}  // namespace
