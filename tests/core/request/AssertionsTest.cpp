// The assertion language: every form read into its parts, every malformed form refused with what
// was expected, and every test checked on one answer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/request/AssertionStep.h"
#include "core/request/Assertions.h"
#include "core/text/Trim.h"
#include "support/GbkText.h"

using namespace quillmox;
using quillmox::testing::Gbk;
using request::TAssertOperator;
using request::TAssertSubject;
using Kind = request::TAssertValue::TKind;

namespace {

struct ParsedCase {
  std::string line;  // UTF-8
  TAssertSubject subject;
  std::string name;  // header or cookie name, or the path's text
  bool length;
  TAssertOperator op;
  Kind kind;
  double number;
  std::string valueText;  // UTF-8
  double high;
};

TEST(Assertions, EveryFormReadsIntoItsParts) {
  const ParsedCase cases[] = {
      {"status == 200", TAssertSubject::Status, "", false, TAssertOperator::Equal, Kind::Number, 200, "200", 0},
      {"  STATUS   !=   500 ", TAssertSubject::Status, "", false, TAssertOperator::NotEqual, Kind::Number, 500, "500",
       0},
      {"status in 200..299", TAssertSubject::Status, "", false, TAssertOperator::In, Kind::Number, 200, "200..299",
       299},
      {"status in 200 .. 299", TAssertSubject::Status, "", false, TAssertOperator::In, Kind::Number, 200, "200 .. 299",
       299},
      {"status >= 400", TAssertSubject::Status, "", false, TAssertOperator::GreaterOrEqual, Kind::Number, 400, "400",
       0},
      {"time < 500ms", TAssertSubject::Time, "", false, TAssertOperator::Less, Kind::Number, 500, "500ms", 0},
      {"time <= 2s", TAssertSubject::Time, "", false, TAssertOperator::LessOrEqual, Kind::Number, 2000, "2s", 0},
      {"time > 1.5 S", TAssertSubject::Time, "", false, TAssertOperator::Greater, Kind::Number, 1500, "1.5 S", 0},
      {"time < 300", TAssertSubject::Time, "", false, TAssertOperator::Less, Kind::Number, 300, "300", 0},
      {"time in 100ms..2s", TAssertSubject::Time, "", false, TAssertOperator::In, Kind::Number, 100, "100ms..2s", 2000},
      {"size < 1MB", TAssertSubject::Size, "", false, TAssertOperator::Less, Kind::Number, 1048576, "1MB", 0},
      {"size >= 10kb", TAssertSubject::Size, "", false, TAssertOperator::GreaterOrEqual, Kind::Number, 10240, "10kb",
       0},
      {"size == 512B", TAssertSubject::Size, "", false, TAssertOperator::Equal, Kind::Number, 512, "512B", 0},
      {"size < 1GB", TAssertSubject::Size, "", false, TAssertOperator::Less, Kind::Number, 1073741824, "1GB", 0},
      {"body contains 成功", TAssertSubject::Body, "", false, TAssertOperator::Contains, Kind::Text, 0, "成功", 0},
      {"body contains \"a  \\\"b\\\\ \"", TAssertSubject::Body, "", false, TAssertOperator::Contains, Kind::Text, 0,
       "a  \"b\\ ", 0},
      {"body == ok done", TAssertSubject::Body, "", false, TAssertOperator::Equal, Kind::Text, 0, "ok done", 0},
      {"body matches ^\\{\"code\":\\d+", TAssertSubject::Body, "", false, TAssertOperator::Matches, Kind::None, 0, "",
       0},
      {"json $.code == 0", TAssertSubject::Json, "$.code", false, TAssertOperator::Equal, Kind::Number, 0, "0", 0},
      {"json $.msg == 成功", TAssertSubject::Json, "$.msg", false, TAssertOperator::Equal, Kind::Text, 0, "成功", 0},
      {"json $.code == \"0\"", TAssertSubject::Json, "$.code", false, TAssertOperator::Equal, Kind::Text, 0, "0", 0},
      {"json $.ok == true", TAssertSubject::Json, "$.ok", false, TAssertOperator::Equal, Kind::Boolean, 0, "true", 0},
      {"json $.error == null", TAssertSubject::Json, "$.error", false, TAssertOperator::Equal, Kind::Null, 0, "null",
       0},
      {"json $.data.items length > 0", TAssertSubject::Json, "$.data.items", true, TAssertOperator::Greater,
       Kind::Number, 0, "0", 0},
      {"json $['a b'][0] exists", TAssertSubject::Json, "$['a b'][0]", false, TAssertOperator::Exists, Kind::None, 0,
       "", 0},
      {"json $.price < -1.25", TAssertSubject::Json, "$.price", false, TAssertOperator::Less, Kind::Number, -1.25,
       "-1.25", 0},
      {"json $.tags contains 3", TAssertSubject::Json, "$.tags", false, TAssertOperator::Contains, Kind::Number, 3, "3",
       0},
      {"header Content-Type contains json", TAssertSubject::Header, "Content-Type", false, TAssertOperator::Contains,
       Kind::Text, 0, "json", 0},
      {"header X-Total >= 10", TAssertSubject::Header, "X-Total", false, TAssertOperator::GreaterOrEqual, Kind::Number,
       10, "10", 0},
      {"cookie sid exists", TAssertSubject::Cookie, "sid", false, TAssertOperator::Exists, Kind::None, 0, "", 0},
      {"cookie sid != deleted", TAssertSubject::Cookie, "sid", false, TAssertOperator::NotEqual, Kind::Text, 0,
       "deleted", 0},
  };
  for (const ParsedCase& c : cases) {
    SCOPED_TRACE(c.line);
    const request::TAssertion a = request::ParseAssertion(Gbk(c.line), "--expect");
    EXPECT_EQ(a.Text, text::TrimControlsAndSpaces(Gbk(c.line)));
    EXPECT_EQ(a.Subject, c.subject);
    EXPECT_EQ(a.Path ? a.Path->Text() : a.Name, c.name);
    EXPECT_EQ(a.Length, c.length);
    EXPECT_EQ(a.Operator, c.op);
    EXPECT_EQ(a.Value.Kind, c.kind);
    EXPECT_DOUBLE_EQ(a.Value.Number, c.number);
    EXPECT_EQ(a.Value.Text, c.valueText);
    EXPECT_DOUBLE_EQ(a.High, c.high);
    EXPECT_EQ(a.Pattern != nullptr, c.op == TAssertOperator::Matches);
  }
}

TEST(Assertions, EachMalformedFormIsRefusedWithWhatWasExpected) {
  const std::pair<std::string, std::string> cases[] = {
      {"stat == 200", "应以 status、time、size、body、header、cookie 或 json 开头"},
      {"status", "缺少比较，应为 ==、!=、<、<=、>、>=、contains、matches、exists 或 in"},
      {"status = 200", "比较相等应写 =="},
      {"status is 200", "应为 ==、!=、<、<=、>、>=、contains、matches、exists 或 in"},
      {"status =< 200", "应为 ==、!=、<、<=、>、>=、contains、matches、exists 或 in"},
      {"status contains 2", "status 只能用 ==、!=、<、<=、>、>= 或 in"},
      {"time exists", "time 只能用 ==、!=、<、<=、>、>= 或 in"},
      {"json $.a length matches x", "json … length 只能用 ==、!=、<、<=、>、>= 或 in"},
      {"body exists", "body 只能用 ==、!=、contains 或 matches"},
      {"body < 3", "body 只能用 ==、!=、contains 或 matches"},
      {"status ==", "== 之后应为要比较的值"},
      {"body contains", "contains 之后应为要比较的值"},
      {"status == ok", "应为状态码，如 200"},
      {"status == 200.5", "应为状态码，如 200"},
      {"time < 5 min", "应为时间，如 500ms 或 2s"},
      {"size < 1TB", "应为大小，如 512、10KB 或 1MB"},
      {"json $.n > abc", "应为数字"},
      {"header X-N < many", "应为数字"},
      {"status in 200", "in 之后应为范围，如 200..299"},
      {"status in 200..", "in 之后应为范围，如 200..299"},
      {"time in 1s-2s", "in 之后应为范围，如 100ms..2s"},
      {"status in 299..200", "范围的起点大于终点"},
      {"cookie sid exists now", "exists 之后不应再有文字"},
      {"body matches", "matches 之后应为正则表达式"},
      {"body contains \"abc", "引号没有结束"},
      {"body contains \"abc\" d", "引号之后不应再有文字"},
      {"header", "header 之后应为头的名称"},
      {"cookie", "cookie 之后应为 Cookie 的名称"},
      {"json", "json 之后应为以 $ 开头的路径，如 $.data.id"},
      {"json data.id == 1", "JSON 路径有误：JSON path error at offset 0: a path starts with $"},
      {"json $.a[x] == 1", "JSON 路径有误：JSON path error at offset 4: expected an index or a quoted name"},
  };
  for (const auto& [line, expected] : cases) {
    SCOPED_TRACE(line);
    try {
      request::ParseAssertion(Gbk(line), "--expect");
      ADD_FAILURE() << "taken";
    } catch (const request::EAssertionSyntax& error) {
      EXPECT_EQ(text::AnsiToUtf8(error.what()), "--expect“" + line + "”：" + expected);
      EXPECT_EQ(error.Line(), 0u);
    }
  }
  // A pattern that does not compile names what PCRE2 said.
  try {
    request::ParseAssertion("body matches (a", "--expect");
    ADD_FAILURE() << "taken";
  } catch (const request::EAssertionSyntax& error) {
    EXPECT_THAT(text::AnsiToUtf8(error.what()), ::testing::StartsWith("--expect“body matches (a”：正则表达式有误："));
  }
}

// A constant may stand for any part of a line: the line is checked with 0 in its place, and a
// refusal names the line as written.
TEST(Assertions, ALineWithConstantsIsCheckedWithPlaceholders) {
  for (const char* line : {"json $.data.user == #user#", "status == #code#", "status in #low#..#high#",
                           "body contains #名字#", "header #header# exists", "time < #limit#ms"}) {
    SCOPED_TRACE(line);
    const request::TAssertion a = request::ParseAssertion(Gbk(line), "--expect");
    EXPECT_TRUE(a.HasConstants);
    EXPECT_EQ(a.Text, Gbk(line));
  }
  EXPECT_FALSE(request::ParseAssertion("body contains #", "--expect").HasConstants);
  EXPECT_FALSE(request::ParseAssertion("body contains ##", "--expect").HasConstants);
  try {
    request::ParseAssertion("status = #code#", "--expect");
    ADD_FAILURE() << "taken";
  } catch (const request::EAssertionSyntax& error) {
    EXPECT_EQ(text::AnsiToUtf8(error.what()), "--expect“status = #code#”：比较相等应写 ==");
  }
}

TEST(Assertions, TheFieldIsReadLineByLineAndARefusalNamesItsLine) {
  const std::vector<request::TAssertion> read =
      request::ParseAssertions(Gbk("status == 200\r\n\r\n  \n json $.a exists\rtime < 1s"));
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].Text, "status == 200");
  EXPECT_EQ(read[1].Text, "json $.a exists");
  EXPECT_EQ(read[2].Text, "time < 1s");
  EXPECT_TRUE(request::ParseAssertions("").empty());
  try {
    request::ParseAssertions(Gbk("status == 200\r\n\r\nbody has 成功"));
    ADD_FAILURE() << "taken";
  } catch (const request::EAssertionSyntax& error) {
    EXPECT_EQ(error.Line(), 3u);
    EXPECT_EQ(text::AnsiToUtf8(error.what()),
              "断言第 3 行“body has 成功”：应为 ==、!=、<、<=、>、>=、contains、matches、exists 或 in");
  }
}

// One answer, as the log shows it: a GBK body holding JSON.
class AnswerChecks : public ::testing::Test {
 protected:
  AnswerChecks() {
    facts_.Status = 404;
    facts_.ElapsedMs = 612.4;
    facts_.BodyBytes = 2048;
    facts_.Text = body_;
    facts_.Headers = &headers_;
    facts_.Cookie = [](std::string_view name) -> std::optional<std::string> {
      if (name == "sid") return std::string("abc123");
      if (name == Gbk("名")) return Gbk("值");
      return std::nullopt;
    };
  }

  request::TAssertionResult Check(const std::string& line) {
    const std::vector<request::TAssertionResult> results =
        request::CheckAnswer({request::ParseAssertion(Gbk(line), "--expect")}, facts_);
    return results.at(0);
  }

  std::string body_ =
      Gbk(R"({"code":0,"id":9007199254740993,"msg":"成功","ok":true,"error":null,"price":12.5,"zero":"0",)"
          R"("data":{"items":[1,2,3],"name":"测试用户名"},"tags":["a",3],"empty":[],"long":")" +
          std::string(80, 'x') + R"("})");
  std::vector<std::string> headers_ = {"Content-Type: application/json; charset=GBK", "X-Total: 42", "Set-Cookie: a=1",
                                       "set-cookie: b=2"};
  request::TAnswerFacts facts_;
};

TEST_F(AnswerChecks, EachTestOnTheAnswer) {
  struct Case {
    std::string line;
    bool ok;
    std::string actual;  // UTF-8
  };
  const std::string longShown = "\"" + std::string(59, 'x') + "…";
  const Case cases[] = {
      {"status == 404", true, "404"},
      {"status == 200", false, "404"},
      {"status != 200", true, "404"},
      {"status in 200..299", false, "404"},
      {"status in 400..499", true, "404"},
      {"status >= 404", true, "404"},
      {"status > 404", false, "404"},
      {"time < 500ms", false, "612 ms"},
      {"time < 1s", true, "612 ms"},
      {"time in 600..700", true, "612 ms"},
      {"size <= 2KB", true, "2048 字节"},
      {"size < 2KB", false, "2048 字节"},
      {"body contains 成功", true, ""},
      {"body contains 失败", false, ""},
      {"body matches \"code\":\\d+,", true, ""},
      {"body matches ^成功", false, ""},
      {"body matches 测试.{3}\"", true, ""},
      {"body == x", false, ""},
      {"json $.code == 0", true, "0"},
      {"json $.code == 1", false, "0"},
      {"json $.code == \"0\"", false, "0"},
      {"json $.zero == \"0\"", true, "\"0\""},
      {"json $.zero == 0", false, "\"0\""},
      {"json $.id == 9007199254740993", true, "9007199254740993"},
      {"json $.id == 9007199254740992", false, "9007199254740993"},
      {"json $.msg == 成功", true, "\"成功\""},
      {"json $.msg != 成功", false, "\"成功\""},
      {"json $.msg contains 成", true, "\"成功\""},
      {"json $.msg matches ^成", true, "\"成功\""},
      {"json $.ok == true", true, "true"},
      {"json $.ok == false", false, "true"},
      {"json $.error == null", true, "null"},
      {"json $.error exists", true, "null"},
      {"json $.missing exists", false, "不存在"},
      {"json $.missing != 1", false, "不存在"},
      {"json $.price < 12.5", false, "12.5"},
      {"json $.price in 10..13", true, "12.5"},
      {"json $.msg > 1", false, "\"成功\""},
      {"json $.data.items length > 0", true, "3"},
      {"json $.data.items length == 2", false, "3"},
      {"json $.empty length > 0", false, "0"},
      {"json $.data length == 2", true, "2"},
      {"json $.data.name length == 5", true, "5"},
      {"json $.code length > 0", false, "没有长度：0"},
      {"json $.data.items[-1] == 3", true, "3"},
      {"json $.tags contains 3", true, "[\"a\",3]"},
      {"json $.tags contains a", true, "[\"a\",3]"},
      {"json $.tags contains b", false, "[\"a\",3]"},
      {"json $.data contains items", true, "{\"items\":[1,2,3],\"name\":\"测试用户名\"}"},
      {"json $.long exists", true, longShown},
      {"header Content-Type contains json", true, "application/json; charset=GBK"},
      {"header content-type == application/json", false, "application/json; charset=GBK"},
      {"header X-Total >= 42", true, "42"},
      {"header X-Total < 42", false, "42"},
      {"header Content-Type < 1", false, "application/json; charset=GBK"},
      {"header Set-Cookie == a=1, b=2", true, "a=1, b=2"},
      {"header X-Missing exists", false, "不存在"},
      {"header X-Missing != x", false, "不存在"},
      {"cookie sid exists", true, "abc123"},
      {"cookie sid == abc123", true, "abc123"},
      {"cookie sid matches ^abc\\d+$", true, "abc123"},
      {"cookie 名 == 值", true, "值"},
      {"cookie token exists", false, "不存在"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const request::TAssertionResult result = Check(c.line);
    EXPECT_EQ(result.Text, Gbk(c.line));
    EXPECT_EQ(result.Ok, c.ok);
    // The body's actual is its start, checked below.
    if (!c.line.starts_with("body")) {
      EXPECT_EQ(text::AnsiToUtf8(result.Actual), c.actual);
    }
  }
  EXPECT_EQ(text::AnsiToUtf8(Check("body contains 失败").Actual),
            R"({"code":0,"id":9007199254740993,"msg":"成功","ok":true,"error"…)");
}

TEST_F(AnswerChecks, ABodyThatIsNoJsonFailsEveryJsonTestAndAnEmptyBodyShowsSo) {
  const std::string text = Gbk("<html>成功</html>");
  facts_.Text = text;
  EXPECT_EQ(Check("json $.code exists"), (request::TAssertionResult{"json $.code exists", false, Gbk("不是 JSON")}));
  EXPECT_TRUE(Check("body contains 成功").Ok);
  facts_.Text = {};
  EXPECT_EQ(Check("body == x"), (request::TAssertionResult{"body == x", false, Gbk("空")}));
  // No jar: no cookie.
  facts_.Cookie = nullptr;
  EXPECT_EQ(Check("cookie sid exists"), (request::TAssertionResult{"cookie sid exists", false, Gbk("不存在")}));
}

TEST_F(AnswerChecks, APatternThatBacktracksWithoutEndFailsInsteadOfRunningOn) {
  const std::string text = std::string(40, 'a') + "!";
  facts_.Text = text;
  const request::TAssertionResult result = Check("body matches ^(a+)+$");
  EXPECT_FALSE(result.Ok);
  EXPECT_EQ(text::AnsiToUtf8(result.Actual), "正则匹配超出限制");
}

TEST(Assertions, TheLogLinesAndTheCauseOfAFailedSend) {
  const request::TAssertionResult pass{"status == 200", true, "200"};
  const request::TAssertionResult fail{"json $.code == 0", false, "1"};
  const request::TAssertionResult fail2{"time < 5ms", false, "6 ms"};
  EXPECT_EQ(text::AnsiToUtf8(request::AssertionLine(pass)), "✔ status == 200");
  EXPECT_EQ(text::AnsiToUtf8(request::AssertionLine(fail)), "✘ json $.code == 0（实际 1）");
  EXPECT_EQ(request::AssertionFailureCause({pass}), "");
  EXPECT_EQ(text::AnsiToUtf8(request::AssertionFailureCause({pass, fail})), "断言失败：json $.code == 0（实际 1）");
  EXPECT_EQ(text::AnsiToUtf8(request::AssertionFailureCause({fail, pass, fail2})),
            "断言失败：json $.code == 0（实际 1）等 2 项");
}

}  // namespace
