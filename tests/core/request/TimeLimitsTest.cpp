// The session's time limits as settings: the whole-send limit ends an answer that drips in and
// never falls silent, which the silence limit lets through, and a connection that never stands
// when it is the shorter limit; each limit that is not the default is named on the status line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/request/MyQQ.h"
#include "core/request/SendReport.h"
#include "core/text/AnsiText.h"
#include "support/FullListener.h"
#include "support/LocalHttpServer.h"

using namespace quillmox;
using quillmox::testing::TLocalHttpServer;
using request::TMyQQ;
using request::TSendFailure;
using ::testing::EndsWith;
using ::testing::StartsWith;

namespace {

std::string StatusLine(const TMyQQ& session) { return text::AnsiToUtf8(request::StatusText(session.LastResult())); }

}  // namespace

TEST(TimeLimits, TheWholeSendLimitEndsAnAnswerThatDripsAndNeverFallsSilent) {
  TLocalHttpServer server;
  request::TMyQQOptions options;
  options.MaxTime = std::chrono::milliseconds(1000);
  TMyQQ session(nullptr, nullptr, options);
  // A byte every 200 ms: the silence limit (4000 ms) never ends it, the whole-send limit does.
  EXPECT_EQ(session.Get(server.Url("/trickle/200")), "");
  const request::TSendResult& result = session.LastResult();
  EXPECT_EQ(result.Failure, TSendFailure::SendTimeLimit) << result.Reason;
  EXPECT_EQ(result.DetailCode, 1000);
  EXPECT_EQ(result.Status, 200);
  EXPECT_THAT(StatusLine(session), StartsWith("GET 200 OK，失败：超过总时限：1000 ms 内未完成 · "));
  EXPECT_THAT(StatusLine(session), EndsWith(" · 总时限 1000 ms"));
  // Within the limit a send is an ordinary one, but for the note.
  EXPECT_EQ(session.Get(server.Url("/echo")).substr(0, 9), "GET /echo");
  EXPECT_THAT(StatusLine(session), EndsWith(" 字节 · 总时限 1000 ms"));
}

// Before the connection stands the shorter limit ends the send, and the failure names that one.
TEST(TimeLimits, WhileConnectingTheShorterLimitIsTheCause) {
  quillmox::testing::TFullListener full;  // takes no connection: connecting never ends
  const std::string url = "http://127.0.0.1:" + std::to_string(full.Port()) + "/";
  using std::chrono::milliseconds;
  struct Case {
    milliseconds connect, whole;
    TSendFailure failure;
    long limit;
  };
  const Case cases[] = {
      {request::kDefaultConnectTimeout, milliseconds(300), TSendFailure::SendTimeLimit, 300},
      {milliseconds(300), milliseconds(6000), TSendFailure::ConnectTimeout, 300},
  };
  for (const Case& c : cases) {
    request::TMyQQOptions options;
    options.ConnectTimeout = c.connect;
    options.MaxTime = c.whole;
    TMyQQ session(nullptr, nullptr, options);
    EXPECT_EQ(session.Get(url), "");
    EXPECT_EQ(session.LastResult().Failure, c.failure) << session.LastResult().Reason;
    EXPECT_EQ(session.LastResult().DetailCode, c.limit);
  }
}

TEST(TimeLimits, EachLimitThatIsNotTheDefaultIsNamed) {
  TLocalHttpServer server;
  struct Case {
    std::chrono::milliseconds connect, read;
    std::string notes;
  };
  using std::chrono::milliseconds;
  const Case cases[] = {
      {request::kDefaultConnectTimeout, request::kDefaultReadTimeout, ""},
      {milliseconds(1500), request::kDefaultReadTimeout, " · 连接时限 1500 ms"},
      {request::kDefaultConnectTimeout, milliseconds(9000), " · 读取时限 9000 ms"},
      {milliseconds(1500), milliseconds(9000), " · 连接时限 1500 ms · 读取时限 9000 ms"},
  };
  for (const Case& c : cases) {
    request::TMyQQOptions options;
    options.ConnectTimeout = c.connect;
    options.ReadTimeout = c.read;
    TMyQQ session(nullptr, nullptr, options);
    session.Get(server.Url("/echo"));
    EXPECT_THAT(StatusLine(session), EndsWith(" 字节" + c.notes)) << c.notes;
  }
  // A silence limit of its own ends a silent answer with its own value.
  request::TMyQQOptions quick;
  quick.ReadTimeout = milliseconds(300);
  TMyQQ session(nullptr, nullptr, quick);
  EXPECT_EQ(session.Get(server.Url("/silent")), "");
  EXPECT_EQ(session.LastResult().Failure, TSendFailure::ReadTimeout);
  EXPECT_THAT(StatusLine(session), StartsWith("GET 失败：读取超时：300 ms 内未收到任何数据 · "));
  EXPECT_THAT(StatusLine(session), EndsWith(" · 读取时限 300 ms"));
}
