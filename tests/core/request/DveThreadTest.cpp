// The request worker against real peers on loopback: what reached the server and what the log shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "core/app/IniFile.h"
#include "core/app/StartupFiles.h"
#include "core/records/Constants.h"
#include "core/records/Records.h"
#include "core/request/CookieJar.h"
#include "core/request/DveThread.h"
#include "core/request/ProxySettings.h"
#include "core/request/SendReport.h"
#include "core/text/AnsiText.h"
#include "support/CaptureServer.h"
#include "support/GbkText.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"

using namespace quillmox;
using quillmox::testing::Gbk;
using request::TDveThread;
using request::TResultMode;
using support_server = quillmox::testing::TLocalHttpServer;
using quillmox::testing::Deflated;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

const std::string kSep(TDveThread::kSeparator);

// A status line entry: its start and end (the time between them varies).
auto StatusEntry(const std::string& startUtf8, const std::string& endUtf8 = "") {
  return AllOf(StartsWith(request::StatusMark() + Gbk(startUtf8)), EndsWith(Gbk(endUtf8)));
}

// Stands in for the window: the worker asks it for the mode, the method and the upload path, and
// tells it when the run is over. Some tests run the worker on another thread, so what a test may
// change or poll meanwhile is atomic or behind the lock.
class TestForm : public request::IRequestForm {
 public:
  std::atomic<TResultMode> Mode{TResultMode::Raw};
  void SetMethod(std::string method) {
    std::lock_guard lock(methodLock_);
    method_ = std::move(method);
  }
  std::atomic<bool> Show{false};
  // Neither atomic nor locked, so a test sets it before it starts the run.
  std::string Upload;
  // Counts the ends instead of holding a flag, so a test can tell one end from two, and can add up
  // the ends of several runs on the same form (five in the bad repeat count test).
  std::atomic<int> Ended{0};
  TResultMode ResultMode() override { return Mode; }
  // Returns a copy made under the lock; a reference would still point at the string while
  // SetMethod replaces it.
  std::string Method() override {
    std::lock_guard lock(methodLock_);
    return method_;
  }
  std::string UploadPath() override { return Upload; }
  bool ShowResponse() override { return Show; }
  void RunEnded() noexcept override { ++Ended; }

 private:
  std::mutex methodLock_;
  std::string method_ = "GET";
};

// What the Sent hook was told, copied while the session still describes that send.
struct SentCopy {
  // Counts from 1 and starts again with each run, as the test of the Sent hook expects.
  std::size_t Index;
  std::string Url, Params, Status, Body;
  request::TResultMode Mode;
  request::TSendResult Result;
  std::size_t Entries;  // entries in the log when the hook ran
};

// Collects what a run reports. One mutex guards the three lists because the worker writes from its
// own thread in some tests; the readers hand out copies, so a test can walk them while a run still
// appends.
class TestLog : public request::IRequestLog {
 public:
  void Append(std::string_view entry) override {
    std::lock_guard lock(mutex_);
    entries_.emplace_back(entry);
  }
  void Sent(const request::TSendRecord& send) override {
    std::lock_guard lock(mutex_);
    // The session's body and result are copied here, inside the hook, because the session is used
    // again for the next send. The entry count is read under the lock that Append takes, so it is
    // exact for this moment.
    sent_.push_back({send.Index, send.Url, send.Params, send.Status, send.Session->LastBody(), send.Mode,
                     send.Session->LastResult(), entries_.size()});
  }
  void Finished(const request::TRunSummary& summary) override {
    std::lock_guard lock(mutex_);
    finished_.push_back(summary);
  }
  std::vector<std::string> Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }
  std::vector<SentCopy> Sends() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  std::vector<request::TRunSummary> Finishes() const {
    std::lock_guard lock(mutex_);
    return finished_;
  }

 private:
  // Mutable so that the const readers can lock it too.
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
  std::vector<SentCopy> sent_;
  std::vector<request::TRunSummary> finished_;
};

// Gives each test its own folder, settings file, cookie jar, loopback server, form and log. The
// runs of one test share them, so entries of successive Run calls pile up in log_ and are found by
// index: a plain send takes four, so the answer of the third run is entry 9.
class DveThreadTest : public ::testing::Test {
 protected:
  // The repeat count is text, as typed in a field, which lets tests pass "abc" or " 1 " as a user
  // could.
  request::TRequestStart Start(std::string url, std::string params = "", std::string repeat = "1") {
    request::TRequestStart start;
    start.ContentType = "application/x-www-form-urlencoded";
    start.RepeatCount = std::move(repeat);
    start.Url = std::move(url);
    start.Params = std::move(params);
    return start;
  }
  // Runs on the calling thread and comes back when the run is over, so the log can be read right
  // after it without waiting.
  request::TRunSummary Run(const request::TRequestStart& start) {
    return TDveThread::Run(start, form_, log_, context_);
  }
  // Builds a new context with each call, but each one points at the same jar and settings file.
  // Tests with workers at the same time use it to give each worker a context of its own.
  request::TRequestContext Context() {
    request::TRequestContext context;
    context.CookieJar = &jar_;
    context.Config = &config_;
    return context;
  }

  // The order of these members matters: the settings file's path comes from dir_, and context_
  // takes the addresses of config_ and jar_. They are built from top to bottom and destroyed the
  // other way round.
  quillmox::testing::TempDir dir_;
  app::TIniFile config_{dir_ / "Config.ini"};
  request::TCookieJar jar_;
  request::TRequestContext context_ = Context();
  support_server server_;
  TestForm form_;
  TestLog log_;
};

TEST_F(DveThreadTest, OneGetJoinsUrlAndParametersAndLogsThreeEntries) {
  server_.SetBytes("hello", "hi there");
  const std::string url = server_.Url("/bytes/hello?");
  const auto summary = Run(Start("  " + url + "  ", " x=1 "));
  EXPECT_THAT(log_.Entries(),
              ElementsAre(TDveThread::UrlMark() + url + "\r\n" + TDveThread::ParamsMark() + "x=1",
                          StatusEntry("GET 200 OK · ", " · 8 字节"), TDveThread::AnswerMark() + "hi there", kSep));
  ASSERT_EQ(server_.Requests().size(), 1u);
  EXPECT_EQ(server_.Requests()[0].Target, "/bytes/hello?x=1");
  EXPECT_EQ(form_.Ended, 1);
  EXPECT_FALSE(summary.ErrorEntry);
  EXPECT_EQ(summary.Sends, 1u);
  EXPECT_EQ(summary.FailedSends, 0u);
}

TEST_F(DveThreadTest, RepeatCounts) {
  for (const char* repeat : {"0", "-3", " 1 "}) {
    server_.ClearRequests();
    Run(Start(server_.Url("/echo"), ""));
    EXPECT_EQ(server_.Requests().size(), 1u) << repeat;
  }
  server_.ClearRequests();
  // Three repetitions of a text without loop tokens give three requests.
  Run(Start(server_.Url("/echo"), "", "3"));
  EXPECT_EQ(server_.Requests().size(), 3u);
}

TEST_F(DveThreadTest, BadRepeatCountOrTokenGivesTheErrorEntryItsCauseAndNoRequest) {
  const std::pair<request::TRequestStart, std::string> starts[] = {
      {Start(server_.Url("/echo"), "", "abc"), "'abc' is not a valid integer value"},
      {Start(server_.Url("/echo"), "", ""), "'' is not a valid integer value"},
      {Start(server_.Url("/echo?#rdx#"), ""), "'x' is not a valid integer value"},
      {Start(server_.Url("/echo?"), "a=#zdatesoon#"), "'soon' is not a valid date and time"},
      {Start(server_.Url("/echo?"), "a=#xhsq#"), "'q' is not a valid integer value"}};
  for (const auto& [start, cause] : starts) {
    TestLog log;
    const auto summary = TDveThread::Run(start, form_, log, context_);
    // The error entry stays as it is; its cause follows on a line of its own.
    EXPECT_THAT(log.Entries(), ElementsAre(TDveThread::ErrorEntry(), Gbk("原因：") + cause, kSep))
        << start.Url << start.Params;
    EXPECT_TRUE(summary.ErrorEntry);
    EXPECT_EQ(summary.ErrorCause, cause);
  }
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_EQ(form_.Ended, 5);
}

// Expansion that asks for more than the limits allow ends the run with the error entry and its
// cause before anything is sent or made: a "#rd" count, and constants that name later constants.
TEST_F(DveThreadTest, ExpansionPastItsLimitsGivesTheErrorEntryWithTheCause) {
  TestLog huge;
  TDveThread::Run(Start(server_.Url("/echo?"), "a=#rd2147483647#"), form_, huge, context_);
  EXPECT_THAT(
      huge.Entries(),
      ElementsAre(TDveThread::ErrorEntry(),
                  Gbk("原因：") + "#rd2147483647# asks for 2147483647 random digits; at most 1048576 are made", kSep));

  context_.ExpansionLimits.MaxRandomDigits = 10;
  context_.ExpansionLimits.MaxExpandedBytes = 1000;
  TestLog ten;
  TDveThread::Run(Start(server_.Url("/echo?"), "a=#rd10#"), form_, ten, context_);
  EXPECT_THAT(ten.Entries().at(2), StartsWith(TDveThread::AnswerMark() + "GET /echo?a="));
  TestLog eleven;
  TDveThread::Run(Start(server_.Url("/echo?"), "a=#rd11#"), form_, eleven, context_);
  EXPECT_THAT(eleven.Entries().at(1), StartsWith(Gbk("原因：") + "#rd11# asks for 11"));

  // Each constant names the next one four times: 4^n copies after n of them.
  for (int i = 0; i < 6; ++i) {
    const std::string next = "#c" + std::to_string(i + 1) + "#";
    records::WriteConstant(config_, "#c" + std::to_string(i) + "#", next + next + next + next);
  }
  TestLog chain;
  TDveThread::Run(Start(server_.Url("/echo?"), "a=#c0#"), form_, chain, context_);
  EXPECT_THAT(chain.Entries(),
              ElementsAre(TDveThread::ErrorEntry(),
                          Gbk("原因：") + "the constant #c3# makes the parameter string longer than 1000 bytes", kSep));
  // The same chain in an extra header's value.
  auto start = Start(server_.Url("/echo?"), "a=1");
  start.Headers = "X-Chain: #c0#";
  TestLog header;
  TDveThread::Run(start, form_, header, context_);
  EXPECT_THAT(header.Entries(),
              ElementsAre(TDveThread::ErrorEntry(),
                          Gbk("原因：") + "the constant #c3# makes the header X-Chain longer than 1000 bytes", kSep));
  EXPECT_EQ(server_.Requests().size(), 1u);  // the one of "#rd10#"
}

TEST_F(DveThreadTest, LoopRangesAreSentPerRepetition) {
  const std::string url = server_.Url("/echo?");
  Run(Start(url, "id=#xhs1##xhe3#&t=5", "2"));
  std::vector<std::string> targets;
  for (const auto& request : server_.Requests()) targets.push_back(request.Target);
  EXPECT_THAT(targets, ElementsAre("/echo?id=1&t=5", "/echo?id=2&t=5", "/echo?id=3&t=5", "/echo?id=1&t=5",
                                   "/echo?id=2&t=5", "/echo?id=3&t=5"));
  const auto entries = log_.Entries();
  ASSERT_EQ(entries.size(), 24u);
  EXPECT_EQ(entries[0], TDveThread::UrlMark() + url + "\r\n" + TDveThread::ParamsMark() + "id=1&t=5");
  EXPECT_THAT(entries[1], StatusEntry("GET 200 OK · "));
  EXPECT_THAT(entries[2], StartsWith(TDveThread::AnswerMark() + "1|GET /echo?id=1&t=5"));
  EXPECT_EQ(entries[3], kSep);
  EXPECT_THAT(entries[6], StartsWith(TDveThread::AnswerMark() + "2|"));
  EXPECT_THAT(entries[10], StartsWith(TDveThread::AnswerMark() + "3|"));
}

TEST_F(DveThreadTest, LoopEdgeCases) {
  // A start above the end sends nothing. Text between the two tokens is dropped and text after
  // them is kept: "n=#xhs-1#abc#xhe1#z" gives "n=-1z". Without an end token the range stops at 0,
  // so a start of 1 sends nothing and a start of -1 sends -1 and 0. A bare "#xh" makes one send
  // whose parameter text is just "0".
  const struct {
    std::string params;
    std::vector<std::string> targets;
  } cases[] = {
      {"n=#xhs3##xhe1#", {}}, {"n=#xhs-1#abc#xhe1#z", {"/echo?n=-1z", "/echo?n=0z", "/echo?n=1z"}},
      {"n=#xhs1#", {}},       {"n=#xhs-1#", {"/echo?n=-1", "/echo?n=0"}},
      {"n=#xh", {"/echo?0"}},
  };
  for (const auto& c : cases) {
    server_.ClearRequests();
    TestLog log;
    TDveThread::Run(Start(server_.Url("/echo?"), c.params), form_, log, context_);
    std::vector<std::string> targets;
    for (const auto& request : server_.Requests()) targets.push_back(request.Target);
    EXPECT_EQ(targets, c.targets) << c.params;
    // Four entries for each send; an empty range therefore leaves the log empty, without even a
    // separator.
    EXPECT_EQ(log.Entries().size(), 4 * c.targets.size()) << c.params;
  }
}

TEST_F(DveThreadTest, StreamModeInflatesCutsAtNulAndNormalisesLines) {
  form_.Mode = TResultMode::Stream;
  server_.SetBytes("lines", "a\nb\r\nc\rd");
  server_.SetBytes("nul", std::string("before\nNUL\0after", 16));
  server_.SetBytes("zlib", Deflated("one\ntwo", 15));
  server_.SetBytes("tiny", "\x1f\x8b");
  // A body that is gzip data itself (a .gz file), with no Content-Encoding.
  server_.SetBytes("gzdata", quillmox::testing::GzipBody(), "application/gzip");
  Run(Start(server_.Url("/gzip")));
  Run(Start(server_.Url("/bytes/lines")));
  Run(Start(server_.Url("/bytes/nul")));
  Run(Start(server_.Url("/bytes/zlib")));
  Run(Start(server_.Url("/bytes/tiny")));
  Run(Start(server_.Url("/bytes/gzdata")));
  const auto entries = log_.Entries();
  ASSERT_EQ(entries.size(), 24u);
  EXPECT_THAT(entries[1], StatusEntry("GET 200 OK · ", " · gzip 64 字节 → 46 字节"));
  EXPECT_EQ(entries[2], TDveThread::AnswerMark() + quillmox::testing::GzipPlainText() + "\r\n");
  EXPECT_EQ(entries[6], TDveThread::AnswerMark() + "a\r\nb\r\nc\r\nd\r\n");
  EXPECT_EQ(entries[10], TDveThread::AnswerMark() + "before\r\nNUL\r\n");
  // A zlib header has no 8B 08 at bytes 2 and 3, so it stays as received.
  EXPECT_EQ(entries[14], TDveThread::AnswerMark() + request::StreamAnswerText(Deflated("one\ntwo", 15)));
  EXPECT_EQ(entries[18], TDveThread::AnswerMark() + "\x1f\x8b\r\n");
  EXPECT_THAT(entries[21], StatusEntry("GET 200 OK · ", " · 64 字节"));
  EXPECT_EQ(entries[22], TDveThread::AnswerMark() + quillmox::testing::GzipPlainText() + "\r\n");
}

// The session undoes the Content-Encoding it asked for, so every mode reads the text the server
// meant; a body that is gzip data itself stays as it is outside stream mode.
// The text is made as the answer arrives: pieces of any size give the text of the whole.
TEST(StreamAnswerText, PiecesOfAnySizeGiveTheTextOfTheWhole) {
  // Mixes the three kinds of line end. After "d" come CR, CRLF, LF and CR, in that order, so four
  // line ends are expected there; reading CR CR LF as two or three decides whether the count is
  // right.
  const std::string lines = "a\nb\r\nc\rd\r\r\n\n\re";
  // The 70000 equal characters shrink to very few bytes, so one small piece of input yields far
  // more text than it holds. The CR at the end leaves open, until the finish, whether an LF
  // follows.
  const std::string gzip = Deflated(lines + std::string(70000, 'x') + "\r\nend\r", 31);
  // A text that already ends in a line end gets no second one, and an empty body stays empty. In
  // the NUL case the CR just before the NUL still counts as a line end, while the LF behind it is
  // cut off with the rest.
  const struct {
    const char* name;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"line ends", lines, "a\r\nb\r\nc\r\nd\r\n\r\n\r\n\r\ne\r\n"},
      {"a CR at the very end", "x\r", "x\r\n"},
      {"empty", "", ""},
      {"cut at a NUL", std::string("one\r\0\ntwo", 9), "one\r\n"},
      {"gzip, and what follows it", gzip + "trailing",
       "a\r\nb\r\nc\r\nd\r\n\r\n\r\n\r\ne" + std::string(70000, 'x') + "\r\nend\r\n"},
      {"two bytes of a header", "\x1f\x8b", "\x1f\x8b\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(request::StreamAnswerText(c.bytes), c.text) << c.name;
    // Pieces of 1, 2, 3 and 7 bytes split CRLF pairs and the gzip header between calls, so state
    // has to be carried from one Append to the next; 4096 takes the short bodies whole.
    for (const std::size_t piece : {1u, 2u, 3u, 7u, 4096u}) {
      request::TStreamAnswerText text("prefix|", 1 << 20, 4096);
      // Restart has to drop this text but keep the prefix, as the comparison after Finish shows.
      text.Append("dropped by the restart");
      text.Restart();
      // For the empty body this loop does not run at all, so Finish has to give the bare prefix
      // without any Append after the restart.
      for (std::size_t at = 0; at < c.bytes.size(); at += piece) {
        // Append returns false when it will take no more, which no case here may cause. substr
        // shortens the last piece to what is left.
        ASSERT_TRUE(text.Append(std::string_view(c.bytes).substr(at, piece))) << c.name << " " << piece;
      }
      EXPECT_EQ(text.Finish(true), "prefix|" + c.text) << c.name << " " << piece;
    }
  }
  // Finish(false) is the ending for a failed send: what was collected is thrown away and the
  // prefix alone remains, the empty answer entry of a failure.
  request::TStreamAnswerText failed("prefix|", 100);
  failed.Append("some text");
  EXPECT_EQ(failed.Finish(false), "prefix|");
}

// The text is held to the answer limit: a compressed body that inflates past it is the error
// entry, a plain one whose text would pass it ends the send as a failure.
TEST_F(DveThreadTest, StreamModeHoldsItsTextToTheAnswerLimit) {
  form_.Mode = TResultMode::Stream;
  context_.SessionOptions.MaxAnswerBytes = 1000;
  server_.SetBytes("bomb", Deflated(std::string(5000, 'z'), 31));
  server_.SetBytes("breaks", std::string(600, '\n'));
  server_.SetBytes("fits", std::string(500, '\n'));
  TestLog bomb;
  TDveThread::Run(Start(server_.Url("/bytes/bomb")), form_, bomb, context_);
  EXPECT_THAT(bomb.Entries(), ElementsAre(StartsWith(TDveThread::UrlMark()), TDveThread::ErrorEntry(),
                                          Gbk("原因：解压后的内容超过返回内容的上限"), kSep));
  TestLog breaks;
  const auto summary = TDveThread::Run(Start(server_.Url("/bytes/breaks")), form_, breaks, context_);
  EXPECT_THAT(breaks.Entries(), ElementsAre(StartsWith(TDveThread::UrlMark()),
                                            StartsWith(Gbk("【状态】GET 200 OK，失败：返回内容超过上限")),
                                            TDveThread::AnswerMark(), kSep));
  EXPECT_EQ(summary.FailedSends, 1u);
  TestLog fits;
  TDveThread::Run(Start(server_.Url("/bytes/fits")), form_, fits, context_);
  EXPECT_EQ(
      fits.Entries().at(2), TDveThread::AnswerMark() + [] {
        std::string text;
        for (int i = 0; i < 500; ++i) text += "\r\n";
        return text;
      }());
}

TEST_F(DveThreadTest, RawModeShowsDecodedTextAndConvertedModeDecodesTwice) {
  const std::string json = "{\"k\": \"\xE4\xB8\xAD\xE6\x96\x87\"}";
  server_.SetBytes("json", json);
  server_.SetBytes("gzdata", quillmox::testing::GzipBody(), "application/gzip");
  Run(Start(server_.Url("/gzip")));
  Run(Start(server_.Url("/bytes/gzdata")));
  server_.SetBytes("utf8", "charset=utf-8 " + std::string("\xE4\xB8\xAD\xE6\x96\x87"));
  server_.SetBytes("plainutf8", "\xE4\xB8\xAD\xE6\x96\x87");
  form_.Mode = TResultMode::Converted;
  Run(Start(server_.Url("/bytes/utf8")));
  Run(Start(server_.Url("/bytes/plainutf8")));
  Run(Start(server_.Url("/encoded/gzip/json")));
  const auto entries = log_.Entries();
  ASSERT_EQ(entries.size(), 20u);
  EXPECT_EQ(entries[2], TDveThread::AnswerMark() + quillmox::testing::GzipPlainText());
  EXPECT_EQ(entries[6], TDveThread::AnswerMark() + quillmox::testing::GzipBody());
  EXPECT_EQ(entries[10], TDveThread::AnswerMark());  // the session decoded it already
  EXPECT_EQ(entries[14], TDveThread::AnswerMark() + Gbk("中文"));
  EXPECT_EQ(entries[18], TDveThread::AnswerMark() + Gbk("{\"k\": \"中文\"}"));
}

// Bodies larger than the entry's string grows to by itself, of known length and chunked, read by
// each mode where they lie behind the marks of a loop's send: the text a copy of them gives.
TEST_F(DveThreadTest, LargeAnswersAreReadBehindTheMarksAsACopyWouldBe) {
  std::string utf8;
  for (int i = 0; utf8.size() < (std::size_t{10} << 20); ++i) utf8 += "第 " + std::to_string(i) + " 行, line\r\n";
  const std::string marked = "<meta charset=utf-8>" + utf8;
  server_.SetBytes("marked", marked);
  server_.SetBytes("plain", utf8);
  struct Case {
    std::string name;
    TResultMode mode;
    std::string text;
  };
  const std::string converted = text::Utf8ToAnsi(utf8);
  ASSERT_FALSE(converted.empty());
  const Case cases[] = {
      {"plain", TResultMode::Raw, utf8},
      {"marked", TResultMode::Raw, text::Utf8ToAnsi(marked)},
      {"plain", TResultMode::Converted, converted},
      {"marked", TResultMode::Converted, text::Utf8ToAnsi(text::Utf8ToAnsi(marked))},
  };
  for (const Case& c : cases) {
    for (const std::string route : {"/bytes/", "/chunked/"}) {
      SCOPED_TRACE(route + c.name + (c.mode == TResultMode::Raw ? " raw" : " converted"));
      form_.Mode = c.mode;
      const std::size_t before = log_.Entries().size();
      Run(Start(server_.Url(route + c.name + "?"), "n=#xhs1##xhe1#"));
      const auto entries = log_.Entries();
      ASSERT_EQ(entries.size(), before + 4);
      EXPECT_EQ(entries[before + 2].size(), TDveThread::AnswerMark().size() + 2 + c.text.size());
      EXPECT_TRUE(entries[before + 2] == TDveThread::AnswerMark() + "1|" + c.text);
    }
  }
}

TEST_F(DveThreadTest, CorruptOrCutGzipGivesTheErrorEntry) {
  form_.Mode = TResultMode::Stream;
  const std::string body = quillmox::testing::GzipBody();
  server_.SetBytes("cut", body.substr(0, body.size() - 12));
  std::string corrupt = body;
  corrupt[12] = static_cast<char>(corrupt[12] ^ 0x5A);
  corrupt[13] = static_cast<char>(corrupt[13] ^ 0x33);
  server_.SetBytes("corrupt", corrupt);
  for (const char* name : {"/bytes/cut", "/bytes/corrupt"}) {
    TestLog log;
    TDveThread::Run(Start(server_.Url(name), "", "3"), form_, log, context_);
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 4u) << name;  // request, error entry, cause, separator: no further repetition
    EXPECT_EQ(entries[1], TDveThread::ErrorEntry()) << name;
    EXPECT_THAT(entries[2], StartsWith(Gbk("原因：") + (name == std::string("/bytes/cut")
                                                            ? Gbk("压缩数据在结尾之前中断，返回内容不完整")
                                                            : Gbk("压缩数据损坏，无法解压"))))
        << name;
  }
  EXPECT_THROW(request::StreamAnswerText(Deflated(std::string(5000, 'z'), 31), 4999), std::runtime_error);
  EXPECT_EQ(request::StreamAnswerText(Deflated(std::string(5000, 'z'), 31) + "trailing", 5000),
            std::string(5000, 'z') + "\r\n");
}

TEST_F(DveThreadTest, RefererTrimmedUserAgentAsTypedContentTypeAndConstants) {
  // The capture server keeps the request as raw text, which this test needs to see the exact
  // spaces in the header lines.
  quillmox::testing::TCaptureServer capture;
  // The constant is stored in lower case and used as "#HOST#" in the parameters, so names are
  // matched without regard to case. The Referer uses it too, but goes out with "#host#"
  // unexpanded.
  records::WriteConstant(config_, "#host#", "example.test");
  auto start = Start(capture.Url("/p?"), "h=#HOST#");
  start.Referer = "  http://from/#host#  ";
  start.UserAgent = " Agent/1 ";
  start.ContentType = "text/plain";
  form_.SetMethod("POST");
  Run(start);
  const auto parts = quillmox::testing::SplitRequest(capture.OnlyRequest());
  EXPECT_EQ(parts.RequestLine, "POST /p? HTTP/1.1");
  EXPECT_THAT(parts.HeaderLines, ::testing::Contains("Referer: http://from/#host#"));
  // Two spaces after the colon: one belongs to the header syntax, the other is the one typed in
  // front of the agent. The Referer, by contrast, was trimmed.
  EXPECT_THAT(parts.HeaderLines, ::testing::Contains("User-Agent:  Agent/1 "));
  EXPECT_THAT(parts.HeaderLines, ::testing::Contains("Content-Type: text/plain"));
  // With POST the expanded parameters are the body, and the URL keeps its bare "?" in the request
  // line above.
  EXPECT_EQ(parts.Body, "h=example.test");
}

TEST_F(DveThreadTest, DefaultUserAgentWhenTheFieldIsEmpty) {
  Run(Start(server_.Url("/echo")));
  // The start's UserAgent was left empty. at(0) throws when no request arrived, which fails the
  // test instead of reading past the end.
  EXPECT_EQ(server_.Requests().at(0).Header("User-Agent"), request::TMyQQ::kDefaultUserAgent);
}

TEST_F(DveThreadTest, PostWithFilesIsMultipartInStreamModeAndGetAppendsItUnchanged) {
  quillmox::testing::WriteFileBytes(dir_ / "up.txt", "FILE-CONTENT");
  form_.Upload = (dir_ / "up.txt").string();
  form_.SetMethod("POST");
  form_.Mode = TResultMode::Stream;
  {
    quillmox::testing::TCaptureServer capture;
    Run(Start(capture.Url("/up"), "f=#files#&n=#fname#"));
    const auto parts = quillmox::testing::SplitRequest(capture.OnlyRequest());
    EXPECT_THAT(parts.HeaderLines, ::testing::Contains(StartsWith("Content-Type: multipart/form-data; boundary=")));
    EXPECT_THAT(parts.Body, HasSubstr("name=\"f\"; filename=\"up.txt\""));
    EXPECT_THAT(parts.Body, HasSubstr("FILE-CONTENT"));
  }
  form_.SetMethod("GET");
  quillmox::testing::TCaptureServer capture;
  TestLog log;
  TDveThread::Run(Start(capture.Url("/echo?"), "f=#files#"), form_, log, context_);
  EXPECT_EQ(log.Entries().at(0),
            TDveThread::UrlMark() + capture.Url("/echo?") + "\r\n" + TDveThread::ParamsMark() + "f=#files#");
  EXPECT_EQ(quillmox::testing::SplitRequest(capture.OnlyRequest()).RequestLine, "GET /echo?f=%23files%23 HTTP/1.1");
}

// The log shows what was typed; on the request line each "#" is %23, so servers read it as data.
TEST_F(DveThreadTest, AGetSendsEveryHashOfUrlAndParametersAsTheLogShowsThem) {
  struct Case {
    std::string url;  // after the server's origin
    std::string params;
    std::string logged;  // the parameter text the log shows; "dddd" stands for the four drawn digits
  };
  // Only the first "#rd4#" is a token; "#tel#" is no constant here.
  const std::vector<Case> cases = {
      {"/q?", "a=#rd4#&b=#rd4#&c=3", "a=dddd&b=#rd4#&c=3"},
      {"/q?", "color=#fff&size=2", "color=#fff&size=2"},
      {"/q?", "x=#RD4#&t=#tel#&end=1", "x=#RD4#&t=#tel#&end=1"},
      {"/q#", "?a=1", "?a=1"},
  };
  for (const auto& c : cases) {
    quillmox::testing::TCaptureServer capture;
    TestLog log;
    TDveThread::Run(Start(capture.Url(c.url), c.params), form_, log, context_);
    ASSERT_FALSE(log.Entries().empty());
    const std::string head = TDveThread::UrlMark() + capture.Url(c.url) + "\r\n" + TDveThread::ParamsMark();
    const std::string entry = log.Entries()[0];
    ASSERT_THAT(entry, StartsWith(head));
    std::string logged = entry.substr(head.size());
    const std::size_t digits = c.logged.find("dddd");
    if (digits != std::string::npos) {
      ASSERT_EQ(logged.size(), c.logged.size());
      EXPECT_EQ(logged.find_first_not_of("0123456789", digits), digits + 4) << logged;
      EXPECT_EQ(logged.substr(0, digits) + "dddd" + logged.substr(digits + 4), c.logged);
    } else {
      EXPECT_EQ(logged, c.logged);
    }
    std::string sent = c.url + logged;
    for (std::size_t at = 0; (at = sent.find('#', at)) != std::string::npos;) sent.replace(at, 1, "%23");
    EXPECT_EQ(quillmox::testing::SplitRequest(capture.OnlyRequest()).RequestLine, "GET " + sent + " HTTP/1.1")
        << c.params;
  }
}

TEST_F(DveThreadTest, TheResponseEntryComesOnceAtTheEnd) {
  form_.Show = true;
  server_.SetBytes("h", "x");
  Run(Start(server_.Url("/bytes/h"), "", "3"));
  const auto entries = log_.Entries();
  ASSERT_EQ(entries.size(), 16u);
  // The last send's status line above the headers, its phase times below them.
  EXPECT_EQ(entries[12], entries[9]);
  EXPECT_THAT(entries[12], StatusEntry("GET 200 OK · ", " · 1 字节"));
  EXPECT_THAT(entries[13], StartsWith(TDveThread::ResponseMark()));
  EXPECT_THAT(entries[13], HasSubstr("Content-Type: application/octet-stream\r\n"));
  EXPECT_THAT(entries[13], ::testing::EndsWith("\r\n"));
  EXPECT_THAT(entries[14],
              AllOf(StartsWith(Gbk("【耗时】域名解析 ")), HasSubstr(Gbk(" · 首字节 ")), HasSubstr(Gbk(" · 合计 "))));
  EXPECT_THAT(entries[14], ::testing::Not(HasSubstr("TLS")));
  EXPECT_EQ(entries[15], kSep);
  // No answer during the run: the marker stands alone, after the error entry too.
  TestLog log;
  TDveThread::Run(Start(server_.Url("/echo"), "", "x"), form_, log, context_);
  EXPECT_THAT(log.Entries(), ElementsAre(TDveThread::ErrorEntry(), Gbk("原因：'x' is not a valid integer value"), kSep,
                                         TDveThread::ResponseMark(), kSep));
  // An answer that came but could not be read ends the run; the Response entry is still that answer's.
  form_.Mode = TResultMode::Stream;
  server_.SetBytes("cut", quillmox::testing::GzipBody().substr(0, 20));
  TestLog cut;
  TDveThread::Run(Start(server_.Url("/bytes/cut")), form_, cut, context_);
  const auto cutEntries = cut.Entries();
  ASSERT_EQ(cutEntries.size(), 8u);
  EXPECT_EQ(cutEntries[1], TDveThread::ErrorEntry());
  EXPECT_THAT(cutEntries[4], StatusEntry("GET 200 OK · ", " · 20 字节"));
  EXPECT_THAT(cutEntries[5], AllOf(StartsWith(TDveThread::ResponseMark()), HasSubstr("Content-Length: 20\r\n")));
  EXPECT_THAT(cutEntries[6], StartsWith(Gbk("【耗时】")));
}

TEST_F(DveThreadTest, AFailedSendGivesAnEmptyAnswerAndTheRunGoesOn) {
  int port;
  {
    quillmox::testing::TCaptureServer gone;
    port = gone.Port();
  }
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/?";
  const auto summary = Run(Start(url, "n=#xhs1##xhe2#"));
  const auto entries = log_.Entries();
  ASSERT_EQ(entries.size(), 8u);
  EXPECT_THAT(entries[1], StatusEntry("GET 失败：连接被拒绝 (127.0.0.1:" + std::to_string(port) + ") · "));
  EXPECT_EQ(entries[2], TDveThread::AnswerMark() + "1|");
  EXPECT_EQ(entries[3], kSep);
  EXPECT_EQ(entries[6], TDveThread::AnswerMark() + "2|");
  EXPECT_EQ(summary.FailedSends, 2u);
  EXPECT_FALSE(summary.ErrorEntry);
}

// An error status keeps the empty answer entry; the server's own body follows it, read as the
// send's mode reads an answer.
TEST_F(DveThreadTest, AnErrorStatusShowsItsBodyReadByTheMode) {
  server_.SetBytes("meta", "<meta charset=utf-8>\xE4\xB8\xAD\xE6\x96\x87");
  server_.SetBytes("utf8", "\xE4\xB8\xAD\xE6\x96\x87 not found");
  server_.SetBytes("gzdata", Deflated("line one\nline two", 31), "application/gzip");
  server_.SetBytes("empty", "");
  struct Case {
    TResultMode mode;
    std::string path;
    std::string status;  // how the status line starts
    std::optional<std::string> body;
  };
  const std::vector<Case> cases = {
      {TResultMode::Raw, "/status/404", "GET 404 Not Found · ", "error body 404"},
      {TResultMode::Raw, "/error/500/meta", "GET 500 Internal Server Error · ", Gbk("<meta charset=utf-8>中文")},
      {TResultMode::Converted, "/error/404/utf8", "GET 404 Not Found · ", Gbk("中文 not found")},
      {TResultMode::Stream, "/error/503/gzdata", "GET 503 Service Unavailable · ", "line one\r\nline two\r\n"},
      {TResultMode::Raw, "/error/500/empty", "GET 500 Internal Server Error · ", std::nullopt},
  };
  for (const Case& c : cases) {
    form_.Mode = c.mode;
    TestLog log;
    const auto summary = TDveThread::Run(Start(server_.Url(c.path)), form_, log, context_);
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), c.body ? 5u : 4u) << c.path;
    EXPECT_THAT(entries[1], StatusEntry(c.status, " 字节")) << c.path;
    EXPECT_EQ(entries[2], TDveThread::AnswerMark()) << c.path;
    if (c.body) {
      EXPECT_EQ(entries[3], Gbk("【错误内容】") + *c.body) << c.path;
    }
    EXPECT_EQ(entries.back(), kSep);
    EXPECT_EQ(summary.FailedSends, 1u);
  }
}

TEST_F(DveThreadTest, ALongErrorBodyIsShownUpTo64KiB) {
  server_.SetBytes("long", std::string(100'000, 'e'));
  TestLog log;
  TDveThread::Run(Start(server_.Url("/error/500/long")), form_, log, context_);
  const auto entries = log.Entries();
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[3], Gbk("【错误内容】") + std::string(65536, 'e') + "\r\n" +
                            Gbk("……（只显示前 64 KiB，另有 34,464 字节未显示）"));
}

// The front end hears of every send after its entries, and of the run's end.
TEST_F(DveThreadTest, TheLogHearsOfEachSendAndOfTheRunsEnd) {
  form_.SetMethod("POST");
  const auto summary = Run(Start(server_.Url("/echo?"), "n=#xhs1##xhe2#"));
  form_.SetMethod("GET");
  Run(Start(server_.Url("/status/"), "#xhs403##xhe404#"));
  const auto sends = log_.Sends();
  ASSERT_EQ(sends.size(), 4u);
  EXPECT_EQ(sends[0].Index, 1u);
  EXPECT_EQ(sends[1].Index, 2u);
  EXPECT_EQ(sends[0].Url, server_.Url("/echo?"));  // a POST goes to the URL, the parameters are its body
  EXPECT_EQ(sends[1].Params, "n=2");
  EXPECT_EQ(sends[0].Result.Method, "POST");
  EXPECT_TRUE(sends[0].Result.Ok);
  EXPECT_EQ(sends[0].Entries, 4u);  // after the separator of its send
  EXPECT_EQ(log_.Entries()[1], request::StatusMark() + sends[0].Status);
  EXPECT_EQ(sends[2].Index, 1u);
  EXPECT_EQ(sends[2].Url, server_.Url("/status/403"));  // a GET's URL and parameters joined
  EXPECT_EQ(sends[3].Result.Status, 404);
  EXPECT_EQ(sends[3].Body, "error body 404");
  const auto finishes = log_.Finishes();
  ASSERT_EQ(finishes.size(), 2u);
  EXPECT_EQ(finishes[0].Sends, 2u);
  EXPECT_EQ(finishes[0].FailedSends, 0u);
  EXPECT_EQ(finishes[0].LastStatus, sends[1].Status);
  EXPECT_EQ(finishes[1].FailedSends, 2u);
  EXPECT_GT(finishes[1].ElapsedSeconds, 0);
  EXPECT_EQ(summary.Sends, 2u);
}

// The steps after each answer see the answer as the log shows it (an error status's body as its
// entry reads it) before any of it is logged, may log lines before the status line and fail the
// send with their cause; a send that received nothing is not handed to them.
TEST_F(DveThreadTest, AnswerStepsSeeEachAnswerAndMayFailTheSend) {
  struct TRecordingStep : request::IAnswerStep {
    std::vector<std::pair<std::size_t, std::string>> Seen;
    std::string AfterAnswer(const request::TAnswer& answer, request::IRequestLog& log) override {
      Seen.emplace_back(answer.Index, std::string(answer.Text));
      log.Append("step " + std::to_string(answer.Index));
      return answer.Index == 2 ? Gbk("提取失败：$.token 不存在") : std::string();
    }
  };
  struct TThrowingStep : request::IAnswerStep {
    std::string AfterAnswer(const request::TAnswer& /*answer*/, request::IRequestLog& /*log*/) override {
      throw std::runtime_error("never the first cause");
    }
  };
  const auto recording = std::make_shared<TRecordingStep>();
  context_.AnswerSteps = {recording, std::make_shared<TThrowingStep>()};
  server_.SetBytes("a1", "first");
  server_.SetBytes("a2", "second");
  const auto summary = Run(Start(server_.Url("/bytes/a"), "#xhs1##xhe2#"));
  using TSeen = std::pair<std::size_t, std::string>;
  EXPECT_THAT(recording->Seen, ElementsAre(TSeen{1, "first"}, TSeen{2, "second"}));
  // The first failing step decides the status line; a throwing step's text is a cause too.
  EXPECT_THAT(log_.Entries(), ElementsAre(StartsWith(TDveThread::UrlMark()), "step 1",
                                          StatusEntry("GET 200 OK · ", " · never the first cause"),
                                          TDveThread::AnswerMark() + "1|first", kSep, StartsWith(TDveThread::UrlMark()),
                                          "step 2", StatusEntry("GET 200 OK · ", " · 提取失败：$.token 不存在"),
                                          TDveThread::AnswerMark() + "2|second", kSep));
  EXPECT_EQ(summary.FailedSends, 2u);
  const auto sends = log_.Sends();
  ASSERT_EQ(sends.size(), 2u);
  EXPECT_EQ(sends[1].Status, log_.Entries()[7].substr(request::StatusMark().size()));

  TestLog errorLog;
  recording->Seen.clear();
  TDveThread::Run(Start(server_.Url("/status/404")), form_, errorLog, context_);
  EXPECT_THAT(recording->Seen, ElementsAre(TSeen{1, "error body 404"}));
  EXPECT_THAT(errorLog.Entries(), ElementsAre(StartsWith(TDveThread::UrlMark()), "step 1",
                                              StatusEntry("GET 404 Not Found · ", " · never the first cause"),
                                              TDveThread::AnswerMark(), Gbk("【错误内容】") + "error body 404", kSep));

  // Nothing came: no step runs.
  int port;
  {
    quillmox::testing::TCaptureServer gone;
    port = gone.Port();
  }
  recording->Seen.clear();
  TestLog refusedLog;
  TDveThread::Run(Start("http://127.0.0.1:" + std::to_string(port) + "/"), form_, refusedLog, context_);
  EXPECT_TRUE(recording->Seen.empty());
  EXPECT_EQ(refusedLog.Entries().size(), 4u);
}

TEST_F(DveThreadTest, EveryMethodOfTheListWithItsParameterRule) {
  struct Case {
    std::string listText;
    std::string requestLine;
    std::string body;
  };
  // GET, HEAD and OPTIONS join the parameters to the URL and send no body. POST, PUT, PATCH and
  // DELETE leave the URL as it is and send the parameters as the body.
  const std::vector<Case> cases = {
      {"GET", "GET /m?a=1 HTTP/1.1", ""},
      {"HEAD", "HEAD /m?a=1 HTTP/1.1", ""},
      {"OPTIONS", "OPTIONS /m?a=1 HTTP/1.1", ""},
      {"POST", "POST /m? HTTP/1.1", "a=1"},
      {"PUT", "PUT /m? HTTP/1.1", "a=1"},
      {"PATCH", "PATCH /m? HTTP/1.1", "a=1"},
      {"DELETE", "DELETE /m? HTTP/1.1", "a=1"},
      // No item selected (a saved method the list lacks) sends GET.
      {"", "GET /m?a=1 HTTP/1.1", ""},
  };
  // The rule has to hold in both modes, so the whole list is run through each.
  for (const TResultMode mode : {TResultMode::Raw, TResultMode::Stream}) {
    form_.Mode = mode;
    for (const auto& c : cases) {
      quillmox::testing::TCaptureServer capture;
      form_.SetMethod(c.listText);
      Run(Start(capture.Url("/m?"), "a=1"));
      const auto parts = quillmox::testing::SplitRequest(capture.OnlyRequest());
      EXPECT_EQ(parts.RequestLine, c.requestLine) << c.listText;
      EXPECT_EQ(parts.Body, c.body) << c.listText;
    }
  }
}

TEST_F(DveThreadTest, HeadLogsTheAnswersHeadInPlaceOfABody) {
  server_.SetBytes("h", "body never shown");
  form_.SetMethod("HEAD");
  for (const TResultMode mode : {TResultMode::Raw, TResultMode::Converted, TResultMode::Stream}) {
    form_.Mode = mode;
    TestLog log;
    TDveThread::Run(Start(server_.Url("/bytes/h"), ""), form_, log, context_);
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_THAT(entries[1], StatusEntry("HEAD 200 OK · "));
    EXPECT_THAT(entries[2], StartsWith(TDveThread::AnswerMark() + "HTTP/1.1 200 OK\r\n"));
    EXPECT_THAT(entries[2], HasSubstr("\r\nContent-Length: 16"));
    EXPECT_THAT(entries[2], Not(HasSubstr("body never shown")));
    EXPECT_THAT(entries[2], Not(::testing::EndsWith("\r\n")));
  }
  TestLog log;
  TDveThread::Run(Start(server_.Url("/status/404"), ""), form_, log, context_);
  EXPECT_EQ(log.Entries().at(2), TDveThread::AnswerMark()) << "a failed HEAD logs nothing, as any failed send";
}

TEST_F(DveThreadTest, ExtraHeadersAreExpandedAsTheUrlIsAndLoggedWithTheRequest) {
  quillmox::testing::TCaptureServer capture;
  records::WriteConstant(config_, "#token#", "abc#rd2#");
  context_.Clock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1600000000)); };
  auto start = Start(capture.Url("/h?"), "x=#ntime#");
  start.Headers = "Authorization: Bearer #TOKEN#\r\n\r\nX-Time: #ntime#\nX-Hash: #md5a#";
  Run(start);
  const auto parts = quillmox::testing::SplitRequest(capture.OnlyRequest());
  // Constants go in after the tokens, so a token inside a constant's value stays as it is.
  EXPECT_THAT(parts.HeaderLines, ::testing::Contains("Authorization: Bearer abc#rd2#"));
  EXPECT_THAT(parts.HeaderLines, ::testing::Contains("X-Time: 1600000000"));
  EXPECT_THAT(parts.HeaderLines, ::testing::Contains("X-Hash: 0cc175b9c0f1b6a831c399e269772661"));
  EXPECT_EQ(log_.Entries().at(0), TDveThread::UrlMark() + capture.Url("/h?") + "\r\n" + TDveThread::ParamsMark() +
                                      "x=1600000000\r\n" + TDveThread::HeadersMark() + "Authorization: Bearer " +
                                      Gbk("（日志中已隐去 8 个字符）") + "\r\nX-Time: 1600000000\r\n" +
                                      "X-Hash: 0cc175b9c0f1b6a831c399e269772661");
}

TEST_F(DveThreadTest, AHeaderLineTheSessionCannotSendEndsTheRunBeforeAnySend) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"no colon", "请求头第 1 行“no colon”缺少冒号：每行应为「名称: 值」"},
      {"Host: elsewhere", "请求头第 1 行：Host 由程序按 URL 填写，不能自定"},
      {"X-A: 1\rContent-Length: 3", "请求头第 2 行：Content-Length 由程序按请求体计算，不能自定"},
  };
  for (const auto& [headers, cause] : cases) {
    TestLog log;
    auto start = Start(server_.Url("/echo"));
    start.Headers = headers;
    const auto summary = TDveThread::Run(start, form_, log, context_);
    // The cause goes under the error entry.
    EXPECT_THAT(log.Entries(), ElementsAre(TDveThread::ErrorEntry(), request::CauseMark() + Gbk(cause.c_str()), kSep))
        << headers;
    EXPECT_TRUE(summary.ErrorEntry);
  }
  EXPECT_TRUE(server_.Requests().empty());
}

// Two workers at once, each in its own mode, each with its entries in order.
TEST_F(DveThreadTest, TwoWorkersAtOnceInDifferentModes) {
  auto rawForm = std::make_shared<TestForm>();
  auto streamForm = std::make_shared<TestForm>();
  streamForm->Mode = TResultMode::Stream;
  auto rawLog = std::make_shared<TestLog>();
  auto streamLog = std::make_shared<TestLog>();
  TDveThread::Start(Start(server_.Url("/gzip?"), "n=#xhs1##xhe20#"), rawForm, rawLog, Context());
  TDveThread::Start(Start(server_.Url("/gzip?"), "n=#xhs1##xhe20#"), streamForm, streamLog, Context());
  for (int i = 0; i < 1000 && (rawForm->Ended == 0 || streamForm->Ended == 0); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(rawForm->Ended, 1);
  ASSERT_EQ(streamForm->Ended, 1);
  const auto raw = rawLog->Entries();
  const auto stream = streamLog->Entries();
  ASSERT_EQ(raw.size(), 80u);
  ASSERT_EQ(stream.size(), 80u);
  for (int n = 1; n <= 20; ++n) {
    const std::size_t at = std::size_t{4} * static_cast<std::size_t>(n - 1);
    EXPECT_THAT(raw[at], HasSubstr("n=" + std::to_string(n)));
    EXPECT_EQ(raw[at + 2], TDveThread::AnswerMark() + std::to_string(n) + "|" + quillmox::testing::GzipPlainText());
    EXPECT_EQ(stream[at + 2],
              TDveThread::AnswerMark() + std::to_string(n) + "|" + quillmox::testing::GzipPlainText() + "\r\n");
  }
  EXPECT_EQ(server_.Requests().size(), 40u);
}

// Stopping a run. The stop is raised from another thread while the run waits for the network; the
// run must end by itself afterwards, with every entry it began complete.
class DveThreadStopTest : public DveThreadTest {
 protected:
  // The base class has already built context_, and control_ has its initial value before this body
  // runs, so the run and the test share one control.
  DveThreadStopTest() { context_.Control = control_; }

  // Runs `start` on a thread of its own and raises the stop once `ready` holds. The run is waited
  // for at most `limit`: only a stop that cuts the send in flight lets it end that soon.
  std::optional<request::TRunSummary> RunAndStop(const request::TRequestStart& start,
                                                 const std::function<bool()>& ready,
                                                 std::chrono::seconds limit = std::chrono::seconds(10)) {
    std::packaged_task<request::TRunSummary()> task([&] { return Run(start); });
    // The future has to be taken before the task is moved into the thread, since the moved-from
    // task has no shared state left.
    std::future<request::TRunSummary> done = task.get_future();
    std::thread runner(std::move(task));
    // Polls for at most 2000 times 5 ms, about 10 seconds. The stop is raised after that in either
    // case, and the checks of the calling test then show what was not ready.
    for (int i = 0; i < 2000 && !ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto raised = std::chrono::steady_clock::now();
    control_->Stop.Raise();
    const bool ended = done.wait_for(limit) == std::future_status::ready;
    stopToEnd_ = std::chrono::steady_clock::now() - raised;
    // A std::thread that is still joinable may not be destroyed, as that would end the whole test
    // program, so the thread is let go before the empty result is returned.
    if (!ended) {
      runner.detach();  // a failure: the run goes on until the server ends its answer
      return std::nullopt;
    }
    runner.join();
    return done.get();
  }

  // The sends in entries [0, end): each its request entry, status line, answer entry, an error body
  // at most, and the separator. Returns how many, the status lines in `statuses`.
  static std::size_t CompleteSends(const std::vector<std::string>& entries, std::size_t end,
                                   std::vector<std::string>* statuses = nullptr) {
    std::size_t sends = 0;
    std::size_t i = 0;
    while (i + 3 < end + 1 && entries[i].starts_with(TDveThread::UrlMark())) {
      EXPECT_TRUE(entries[i + 1].starts_with(request::StatusMark())) << i;
      EXPECT_TRUE(entries[i + 2].starts_with(TDveThread::AnswerMark() + std::to_string(sends + 1) + "|")) << i;
      if (statuses != nullptr) statuses->push_back(entries[i + 1]);
      i += 3;
      if (i < end && entries[i].starts_with(request::ErrorBodyMark())) ++i;
      EXPECT_EQ(entries[i], kSep) << i;
      ++i;
      ++sends;
    }
    EXPECT_EQ(i, end) << "entries after the sends that are not a complete send";
    return sends;
  }

  // Where the stopped entry is; entries.size() when there is none.
  static std::size_t StoppedAt(const std::vector<std::string>& entries) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].starts_with(Gbk("〖已停止〗"))) return i;
    }
    return entries.size();
  }

  // Shared by the test and the run: the test raises Stop through it, and the run writes how many
  // sends it planned and did.
  std::shared_ptr<request::TRunControl> control_ = std::make_shared<request::TRunControl>();
  // The time from raising the stop until the run ended, or until the wait ran out.
  std::chrono::steady_clock::duration stopToEnd_{};
};

// The answer never ends and never falls silent, so neither time-out ends it: only the stop does.
TEST_F(DveThreadStopTest, AStopCutsOffTheSendInFlight) {
  form_.Show = true;
  const auto summary =
      RunAndStop(Start(server_.Url("/trickle?"), "n=#xhs1##xhe3#"), [&] { return server_.Requests().size() == 1; });
  ASSERT_TRUE(summary.has_value()) << "the run went on after the stop";
  RecordProperty("stop_to_end_ms",
                 std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(stopToEnd_).count()));
  const auto entries = log_.Entries();
  const std::size_t stopped = StoppedAt(entries);
  ASSERT_LT(stopped + 1, entries.size());
  std::vector<std::string> statuses;
  EXPECT_EQ(CompleteSends(entries, stopped, &statuses), 1u);
  EXPECT_EQ(entries[2], TDveThread::AnswerMark() + "1|");  // a cut send answers nothing, as a failed one
  EXPECT_THAT(statuses, ElementsAre(StatusEntry("GET 失败：已停止（发送中被中断）")));
  EXPECT_EQ(entries[stopped], Gbk("〖已停止〗已完成 0/3 次，第 1 次发送中被中断"));
  EXPECT_EQ(entries[stopped + 1], kSep);
  // Step 3 as usual: the Response entry follows.
  EXPECT_TRUE(std::any_of(entries.begin() + static_cast<std::ptrdiff_t>(stopped), entries.end(),
                          [](const std::string& entry) { return entry.starts_with(TDveThread::ResponseMark()); }));
  EXPECT_EQ(form_.Ended, 1);
  EXPECT_TRUE(summary->Stopped);
  EXPECT_TRUE(summary->CutSend);
  EXPECT_FALSE(summary->ErrorEntry);
  EXPECT_EQ(summary->Sends, 1u);
  EXPECT_EQ(summary->FailedSends, 1u);
  EXPECT_EQ(control_->Planned, 3u);
  EXPECT_EQ(server_.Requests().size(), 1u);
  ASSERT_EQ(log_.Finishes().size(), 1u);
  EXPECT_TRUE(log_.Finishes()[0].Stopped);
}

// A long loop against a slow server: the run ends after the send it is at, with every entry of
// the sends it made, and counts them in the stopped entry.
TEST_F(DveThreadStopTest, AStopEndsALongLoopAfterItsCurrentSend) {
  const auto summary =
      RunAndStop(Start(server_.Url("/slow/20?"), "n=#xhs1##xhe10000#"), [&] { return server_.Requests().size() >= 5; });
  ASSERT_TRUE(summary.has_value()) << "the run went on after the stop";
  const auto entries = log_.Entries();
  ASSERT_GE(entries.size(), 2u);
  ASSERT_EQ(StoppedAt(entries), entries.size() - 2);
  const std::size_t sends = CompleteSends(entries, entries.size() - 2);
  // A send cut off in flight is counted as made by the run, not as done in the stopped entry.
  const bool cut = summary->CutSend;
  const std::size_t done = sends - (cut ? 1 : 0);
  std::string expected = "〖已停止〗已完成 " + std::to_string(done) + "/10000 次";
  if (cut) expected += "，第 " + std::to_string(sends) + " 次发送中被中断";
  EXPECT_EQ(entries[entries.size() - 2], Gbk(expected));
  EXPECT_EQ(entries.back(), kSep);
  EXPECT_GE(sends, 5u);
  EXPECT_LT(sends, 10000u);
  EXPECT_EQ(summary->Sends, sends);
  EXPECT_EQ(control_->Done, sends);
  EXPECT_EQ(control_->Planned, 10000u);
  // A send cut off before it reached the server is not there.
  EXPECT_GE(server_.Requests().size(), sends - (cut ? 1 : 0));
  EXPECT_LE(server_.Requests().size(), sends);
}

// Raised before the run starts: no send at all, the stopped entry, and the run's end as usual.
TEST_F(DveThreadStopTest, AStopBeforeTheFirstSendSendsNothing) {
  form_.Show = true;
  control_->Stop.Raise();
  const auto summary = Run(Start(server_.Url("/echo?"), "", "3"));
  // No send, so the Response entry has no status line and no times.
  EXPECT_THAT(log_.Entries(), ElementsAre(Gbk("〖已停止〗已完成 0/3 次"), kSep, TDveThread::ResponseMark(), kSep));
  EXPECT_TRUE(summary.Stopped);
  EXPECT_EQ(summary.Sends, 0u);
  EXPECT_EQ(form_.Ended, 1);
  EXPECT_TRUE(server_.Requests().empty());
}

}  // namespace

// The example records of a first start, sent as the window sends them after loading them, through a
// capture server standing in for the proxy: the request lines name the example addresses.
TEST_F(DveThreadTest, TheExampleRecordsGoToTheirAddresses) {
  ASSERT_TRUE(app::WriteMissingDveIni(dir_.path()));
  const app::TIniFile dve(dir_ / "Dve.ini");
  const std::vector<std::string> names = records::ReadRecordNames(dve);
  ASSERT_EQ(names.size(), 7u);
  quillmox::testing::TCaptureServer proxy;
  request::TProxySettingsStore store;
  // The settings are published to the store before the runs begin, and the contexts find them
  // through the pointer set below. The store outlives the runs because Run returns when the run is
  // over.
  request::ProxySettings settings;
  settings.UseProxy = true;
  settings.Server = "127.0.0.1";
  settings.Port = std::to_string(proxy.Port());
  store.Publish(settings);
  request::TRequestContext context = Context();
  context.Proxy = &store;
  quillmox::testing::WriteFileBytes(dir_ / "123.rar", "RAR");
  // The first record, the upload and the last one: a plain GET, a POST with a file and an address
  // that needs a tunnel. One capture server receives the three in this order.
  for (const int index : {0, 5, 6}) {
    const records::RequestRecord record = records::ReadRecord(dve, names[index]);
    request::TRequestStart start;
    start.ContentType = record.ContentType;
    start.RepeatCount = record.Repeat;
    start.Url = record.Url;
    start.Referer = record.Referer;
    start.Params = record.Parameters;
    start.UserAgent = record.UserAgent;
    TestForm form;
    form.SetMethod(record.Method);
    form.Upload = (dir_ / "123.rar").string();  // the record's C:\123.rar stands for a file of this machine
    TestLog log;
    TDveThread::Run(start, form, log, context);
  }
  const auto requests = proxy.Requests();
  ASSERT_EQ(requests.size(), 3u);
  const auto root = quillmox::testing::SplitRequest(requests[0]);
  // A request that goes through a proxy names the whole address in its request line, not just the
  // path, while the Host header still carries the target's name.
  EXPECT_THAT(root.RequestLine, StartsWith("GET http://www.example.com/key="));
  EXPECT_THAT(root.HeaderLines, ::testing::Contains("Host: www.example.com"));
  const auto upload = quillmox::testing::SplitRequest(requests[1]);
  EXPECT_EQ(upload.RequestLine, "POST http://api.example.com/Uploadfile.action? HTTP/1.1");
  EXPECT_THAT(upload.HeaderLines, ::testing::Contains("Host: api.example.com"));
  // The file name in the form part is without its folder, although the path handed over was a full
  // one.
  EXPECT_THAT(upload.Body, HasSubstr("name=\"file\"; filename=\"123.rar\"\r\n"));
  // For an https address the client first asks the proxy for a tunnel to the host and port, so
  // CONNECT is what the capture server sees.
  EXPECT_EQ(quillmox::testing::SplitRequest(requests[2]).RequestLine, "CONNECT www.example.org:443 HTTP/1.1");
  EXPECT_EQ(records::ReadRecord(dve, names[6]).Referer, "http://www.example.org");
}

// The request entry's headers are those that went out: a multipart body's Content-Type is the
// one its boundary needs, so the user's is neither sent nor listed.
TEST_F(DveThreadTest, TheLoggedHeadersAreThoseSent) {
  quillmox::testing::WriteFileBytes(dir_ / "up.txt", "FILE-CONTENT");
  form_.Upload = (dir_ / "up.txt").string();
  form_.SetMethod("POST");
  struct Case {
    std::string params;
    std::string logged;  // the headers' part of the request entry
  };
  for (const Case& c : {Case{"f=#files#", "X-A: 1"}, Case{"f=1", "Content-Type: application/json\r\nX-A: 1"}}) {
    quillmox::testing::TCaptureServer capture;
    TestLog log;
    request::TRequestStart start = Start(capture.Url("/up"), c.params);
    start.Headers = "Content-Type: application/json\r\nX-A: 1";
    TDveThread::Run(start, form_, log, context_);
    ASSERT_FALSE(log.Entries().empty());
    EXPECT_THAT(log.Entries()[0], EndsWith(TDveThread::HeadersMark() + c.logged)) << c.params;
    int contentTypes = 0;
    for (const auto& line : quillmox::testing::SplitRequest(capture.OnlyRequest()).HeaderLines) {
      contentTypes += line.starts_with("Content-Type:") ? 1 : 0;
      if (c.logged.find("Content-Type") == std::string::npos) {
        EXPECT_THAT(line, Not(HasSubstr("json")));
      }
    }
    EXPECT_EQ(contentTypes, 1) << c.params;
  }
}

TEST_F(DveThreadTest, APasswordInTheUrlNeverReachesTheLog) {
  const std::string url = "http://u:s3cret@127.0.0.1:" + std::to_string(server_.Port()) + "/echo?";
  for (const std::string method : {"GET", "POST"}) {
    form_.SetMethod(method);
    TestLog log;
    TDveThread::Run(Start(url, "a=1"), form_, log, context_);
    ASSERT_FALSE(log.Entries().empty());
    EXPECT_THAT(log.Entries()[0], StartsWith(TDveThread::UrlMark() + "http://u:***@127.0.0.1:"));
    for (const std::string& entry : log.Entries()) EXPECT_THAT(entry, Not(HasSubstr("s3cret"))) << method;
    ASSERT_EQ(log.Sends().size(), 1u);
    EXPECT_THAT(log.Sends()[0].Url, Not(HasSubstr("s3cret")));
  }
}
