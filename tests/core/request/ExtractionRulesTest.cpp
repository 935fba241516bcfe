// The 提取 rules: reading them (each kind, each malformed line with its number), what each takes from
// real answers of a local server, and the values reaching the following sends of a run and of the
// session against a real PHP application.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/app/IniFile.h"
#include "core/records/Constants.h"
#include "core/request/CookieJar.h"
#include "core/request/DveThread.h"
#include "core/request/ExtractionRules.h"
#include "core/request/SendReport.h"
#include "core/request/SessionValues.h"
#include "core/text/AnsiText.h"
#include "support/GbkText.h"
#include "support/LocalHttpServer.h"
#include "support/PhpServer.h"
#include "support/TempDir.h"

using namespace quillmox;
using quillmox::testing::Gbk;
using request::TExtractionKind;
using request::TResultMode;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

class TRecordingFront : public request::IRequestForm, public request::IRequestLog {
 public:
  explicit TRecordingFront(TResultMode mode = TResultMode::Raw, std::string method = "GET")
      : mode_(mode), method_(std::move(method)) {}
  TResultMode ResultMode() override { return mode_; }
  std::string Method() override { return method_; }
  std::string UploadPath() override { return {}; }
  bool ShowResponse() override { return false; }
  void RunEnded() noexcept override {}
  void Append(std::string_view entry) override {
    const std::lock_guard lock(mutex_);
    entries_.emplace_back(entry);
  }
  void Sent(const request::TSendRecord& send) override {
    const std::lock_guard lock(mutex_);
    statuses_.push_back(send.Status);
  }
  std::vector<std::string> Entries() const {
    const std::lock_guard lock(mutex_);
    return entries_;
  }
  // The entries that start with the mark (ANSI), without it.
  std::vector<std::string> Marked(const std::string& markUtf8) const {
    std::vector<std::string> found;
    const std::string mark = Gbk(markUtf8);
    for (const std::string& entry : Entries()) {
      if (entry.starts_with(mark)) found.push_back(entry.substr(mark.size()));
    }
    return found;
  }
  // What each request entry sent as parameters (and headers), past its 【参数】 mark.
  std::vector<std::string> SentParams() const {
    std::vector<std::string> found;
    const std::string mark = "\r\n" + request::TDveThread::ParamsMark();
    for (const std::string& entry : Entries()) {
      if (entry.starts_with(request::TDveThread::UrlMark()))
        found.push_back(entry.substr(entry.find(mark) + mark.size()));
    }
    return found;
  }
  std::vector<std::string> Statuses() const {
    const std::lock_guard lock(mutex_);
    return statuses_;
  }

 private:
  TResultMode mode_;
  std::string method_;
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
  std::vector<std::string> statuses_;
};

// What one run of a front end holds: the jar, the session's values, the constants of Config.ini.
struct TSession {
  quillmox::testing::TempDir Dir;
  app::TIniFile Config{Dir / "Config.ini"};
  request::TCookieJar Jar;
  std::shared_ptr<request::TSessionValues> Values = std::make_shared<request::TSessionValues>();

  // Runs the start with these rules, as the front ends do: the rules' step first, their names live.
  request::TRunSummary Run(const request::TRequestStart& start, std::string_view rulesUtf8, TRecordingFront& front) {
    const std::vector<request::TExtractionRule> rules = request::ParseExtractionRules(Gbk(rulesUtf8));
    request::TRequestContext context;
    context.CookieJar = &Jar;
    context.Config = &Config;
    context.SessionValues = {Values, request::ExtractedNames(rules)};
    if (!rules.empty()) context.AnswerSteps.push_back(std::make_shared<request::TExtractionStep>(rules, Values, &Jar));
    return request::TDveThread::Run(start, front, front, context);
  }
};

request::TRequestStart StartOf(std::string url, std::string params = "", std::string repeat = "1",
                               std::string headers = "") {
  request::TRequestStart start;
  start.Url = std::move(url);
  start.Params = std::move(params);
  start.RepeatCount = std::move(repeat);
  start.Headers = std::move(headers);
  return start;
}

TEST(ExtractionRules, ReadsEachKindSkippingBlankLinesAndComments) {
  const auto rules =
      request::ParseExtractionRules(Gbk("token=json:$.data.token\r\n"
                                        "\r\n"
                                        "  # a comment, and one that reads like a rule: # sid=cookie:x\n"
                                        " 令牌 = HEADER: X-Token \n"
                                        "sid=cookie:PHPSESSID\r"
                                        "code=status\n"
                                        "re=regex: token=\"([^\"]+)\" \n"
                                        "all=Regex:\\d+"));
  struct Expected {
    std::size_t Line;
    std::string Name;
    TExtractionKind Kind;
    std::string Argument;
  };
  const std::vector<Expected> expected = {
      {1, "#token#", TExtractionKind::Json, "$.data.token"},
      {4, Gbk("#令牌#"), TExtractionKind::Header, "X-Token"},
      {5, "#sid#", TExtractionKind::Cookie, "PHPSESSID"},
      {6, "#code#", TExtractionKind::Status, ""},
      // A pattern is everything after "regex:", its blanks too.
      {7, "#re#", TExtractionKind::Regex, " token=\"([^\"]+)\" "},
      {8, "#all#", TExtractionKind::Regex, "\\d+"},
  };
  ASSERT_EQ(rules.size(), expected.size());
  for (std::size_t i = 0; i < rules.size(); ++i) {
    SCOPED_TRACE(expected[i].Name);
    EXPECT_EQ(rules[i].Line, expected[i].Line);
    EXPECT_EQ(rules[i].Name, expected[i].Name);
    EXPECT_EQ(rules[i].Kind, expected[i].Kind);
    EXPECT_EQ(rules[i].Argument, expected[i].Argument);
    EXPECT_EQ(rules[i].Path.has_value(), expected[i].Kind == TExtractionKind::Json);
    EXPECT_EQ(rules[i].Regex != nullptr, expected[i].Kind == TExtractionKind::Regex);
  }
  EXPECT_EQ(rules[0].Path->Steps().size(), 2U);
  EXPECT_EQ(rules[4].Regex->GroupCount(), 1U);
  EXPECT_TRUE(request::ParseExtractionRules("\r\n  \n# only comments\n").empty());
  EXPECT_EQ(request::ExtractedNames(request::ParseExtractionRules("a=status\nb=status\nA=json:$.x")),
            (std::vector<std::string>{"#a#", "#b#"}));
}

TEST(ExtractionRules, RefusesAMalformedLineNamingItAndWhatWasExpected) {
  struct Case {
    const char* Text;
    std::size_t Line;
    const char* Reason;  // the start of what follows "提取规则第 N 行："
  };
  const Case cases[] = {
      {"token json:$.a", 1, "“token json:$.a”缺少“=”：每行应为「名称=种类:参数」"},
      {"a=status\n\n=json:$.a", 3, "缺少名称："},
      {"a=xml:/a", 1, "种类“xml”不认识：应为 json、header、cookie、regex 或 status"},
      {"a=", 1, "种类“”不认识"},
      {"a=json", 1, "json 缺少路径：应为如 json:$.data.token"},
      {"a=json:  ", 1, "json 缺少路径"},
      {"a=json:data.token", 1, "JSON 路径“data.token”无法读取（JSON path error at offset 0: a path starts with $）"},
      {"a=json:$.a..b", 1, "JSON 路径“$.a..b”无法读取（JSON path error at offset 4"},
      {"a=json:$.a[x]", 1, "JSON 路径“$.a[x]”无法读取"},
      {"ok=status\nb=regex:ab(c", 2, "正则表达式“ab(c”无法编译（regular expression error at offset 4"},
      {"b=regex:", 1, "regex 缺少正则表达式"},
      {"h=header:", 1, "header 缺少响应头名称"},
      {"h=header:X Token", 1, "“X Token”不是合法的响应头名称"},
      {"c=cookie:a;b", 1, "“a;b”不是合法的 Cookie 名称"},
      {"s=status:200", 1, "status 不带参数：应为「名称=status」"},
      {"#token#=json:$.a", 1, "名称不带 #：写作“token=…”，设定的常量即 #token#"},
      {"a#b=status", 1, "名称“a#b”不能含有 # 或控制字符"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    try {
      request::ParseExtractionRules(Gbk(c.Text));
      ADD_FAILURE() << "read";
    } catch (const request::EExtractionRule& error) {
      EXPECT_EQ(error.Line(), c.Line);
      EXPECT_THAT(error.Reason(), StartsWith(Gbk(c.Reason))) << text::AnsiToUtf8(error.Reason());
      EXPECT_EQ(std::string(error.what()), Gbk("提取规则第 ") + std::to_string(c.Line) + Gbk(" 行：") + error.Reason());
    }
  }
}

TEST(ExtractionRules, TheLogLineCutsLongValuesAndShowsLineBreaks) {
  EXPECT_EQ(request::ExtractionLogLine("#token#", "abc"), Gbk("【提取】token = abc"));
  EXPECT_EQ(request::ExtractionLogLine("#t#", "a\r\nb\tc"), Gbk("【提取】t = a\\r\\nb\\tc"));
  // Characters, not bytes: a double-byte character is never cut in two.
  const std::string chinese = Gbk(std::string(250, 'x').replace(0, 1, "中"));
  EXPECT_EQ(request::ExtractionLogLine("#t#", chinese), Gbk("【提取】t = 中") + std::string(199, 'x') + Gbk("…"));
  EXPECT_EQ(request::ExtractionLogLine("#t#", std::string(200, 'y')), Gbk("【提取】t = ") + std::string(200, 'y'));
}

// One rule on one real answer of the local server.
struct TEvaluationCase {
  const char* Name;
  const char* Path;
  const char* Rule;               // UTF-8; the constant is always #v#
  const char* Value;              // UTF-8, or null when the rule takes nothing
  const char* Failure = nullptr;  // UTF-8: the end of the status line when it takes nothing
  TResultMode Mode = TResultMode::Raw;
};

class ExtractionEvaluation : public ::testing::TestWithParam<TEvaluationCase> {
 protected:
  static void SetUpTestSuite() {
    server_ = std::make_unique<quillmox::testing::TLocalHttpServer>();
    server_->SetBytes("json", R"({"code":0,"data":{"token":"abc","list":[1,{"x":"y"}]},"n":7})", "application/json");
    server_->SetBytes("text", R"(plain words token="t-1" id=42)", "text/plain");
    server_->SetBytes("gbkjson", Gbk(R"({"name":"张三"})"), "application/json; charset=gbk");
    server_->SetBytes("utf8html", R"(<meta http-equiv="Content-Type" content="text/html; charset=utf-8"><b>张三</b>)",
                      "text/html");
    server_->SetBytes("hostile", std::string(40, 'x') + "!", "text/plain");
    server_->SetBytes("bareutf8", R"({"name":"张三"})", "application/json");
  }
  static void TearDownTestSuite() { server_.reset(); }
  static std::unique_ptr<quillmox::testing::TLocalHttpServer> server_;
};
std::unique_ptr<quillmox::testing::TLocalHttpServer> ExtractionEvaluation::server_;

TEST_P(ExtractionEvaluation, TakesTheValueOrFailsTheSendSayingWhy) {
  const TEvaluationCase& c = GetParam();
  TSession session;
  TRecordingFront front(c.Mode);
  session.Run(StartOf(server_->Url(c.Path)), std::string("v=") + c.Rule, front);
  const std::vector<std::string> statuses = front.Statuses();
  ASSERT_EQ(statuses.size(), 1U);
  if (c.Value != nullptr) {
    EXPECT_EQ(session.Values->Find("#v#"), Gbk(c.Value));
    EXPECT_THAT(front.Marked("【提取】"), Contains("v = " + Gbk(c.Value)));
    EXPECT_THAT(statuses[0], Not(HasSubstr(Gbk("提取失败"))));
  } else {
    EXPECT_FALSE(session.Values->Find("#v#"));
    EXPECT_TRUE(front.Marked("【提取】").empty());
    EXPECT_THAT(statuses[0], ::testing::EndsWith(Gbk(" · ") + Gbk(c.Failure))) << text::AnsiToUtf8(statuses[0]);
  }
}

const TEvaluationCase kEvaluationCases[] = {
    {"JsonNested", "/bytes/json", "json:$.data.token", "abc"},
    {"JsonBracketNames", "/bytes/json", "json:$['data'][\"token\"]", "abc"},
    {"JsonArrayFromTheEnd", "/bytes/json", "json:$.data.list[-1].x", "y"},
    {"JsonObjectAsText", "/bytes/json", "json:$.data.list[1]", R"({"x":"y"})"},
    {"JsonNumber", "/bytes/json", "json:$.n", "7"},
    {"JsonMissingMember", "/bytes/json", "json:$.data.nope", nullptr, "提取失败：$.data.nope 不存在"},
    {"JsonIndexPastTheEnd", "/bytes/json", "json:$.data.list[5]", nullptr, "提取失败：$.data.list[5] 不存在"},
    {"JsonOfAnAnswerThatIsNot", "/bytes/text", "json:$.a", nullptr, "提取失败：返回的不是 JSON，无法按 $.a 提取"},
    {"HeaderInAnyCase", "/bytes/text", "header:content-TYPE", "text/plain"},
    {"HeaderMissing", "/bytes/text", "header:X-None", nullptr, "提取失败：响应头 X-None 不存在"},
    {"CookieTheAnswerSet", "/setcookie?sid=s-1", "cookie:sid", "s-1"},
    // Set on a redirect's hop, so not among the final answer's headers: the jar has it.
    {"CookieOfTheJar", "/chain/start", "cookie:hop302", "2"},
    {"CookieMissing", "/bytes/text", "cookie:sid", nullptr, "提取失败：Cookie sid 不存在"},
    {"RegexFirstGroup", "/bytes/text", R"re(regex:token="([^"]+)")re", "t-1"},
    {"RegexWholeMatchWithoutGroups", "/bytes/text", R"(regex:id=\d+)", "id=42"},
    {"RegexNoMatch", "/bytes/text", R"(regex:zzz(\d))", nullptr, R"(提取失败：正则 zzz(\d) 无匹配)"},
    // Backtracking without end is given up at the match limit, well before it would end by itself.
    {"RegexOverTheMatchLimit", "/bytes/hostile", "regex:^(x+)+$", nullptr,
     "提取失败：正则 ^(x+)+$ 超出匹配的工作量限制，已放弃"},
    {"RegexOfCharacters", "/bytes/gbkjson", R"re(regex:"name":"(.))re", "张"},
    {"StatusOfAnError", "/status/404", "status", "404"},
    {"StatusAfterRedirects", "/count/2", "status", "200"},
    // The answer as the log shows it: GBK as it came, a page that names charset=utf-8 converted, and
    // in the utf8 mode any answer converted.
    {"GbkAnswer", "/bytes/gbkjson", "json:$.name", "张三"},
    {"Utf8PageThatSaysSo", "/bytes/utf8html", "regex:<b>(.+)</b>", "张三"},
    {"Utf8AnswerInTheUtf8Mode", "/bytes/bareutf8", "json:$.name", "张三", nullptr, TResultMode::Converted},
    {"StreamMode", "/bytes/gbkjson", "json:$.name", "张三", nullptr, TResultMode::Stream},
};
INSTANTIATE_TEST_SUITE_P(Rules, ExtractionEvaluation, ::testing::ValuesIn(kEvaluationCases),
                         [](const ::testing::TestParamInfo<TEvaluationCase>& param) { return param.param.Name; });

// Every rule of a send runs; the first that takes nothing names the status line's cause, the values
// of the others are taken all the same.
TEST(ExtractionStep, EveryRuleRunsAndTheFirstFailureIsTheCause) {
  quillmox::testing::TLocalHttpServer server;
  server.SetBytes("json", R"({"a":"1","b":"2"})", "application/json");
  TSession session;
  TRecordingFront front;
  const request::TRunSummary summary =
      session.Run(StartOf(server.Url("/bytes/json")), "a=json:$.a\nx=json:$.x\nb=json:$.b\ny=header:X-Y", front);
  EXPECT_EQ(summary.FailedSends, 1U);
  EXPECT_EQ(front.Marked("【提取】"), (std::vector<std::string>{"a = 1", "b = 2"}));
  const std::vector<std::string> statuses = front.Statuses();
  ASSERT_EQ(statuses.size(), 1U);
  EXPECT_THAT(statuses[0], ::testing::EndsWith(Gbk(" · 提取失败：$.x 不存在")));
  EXPECT_EQ(session.Values->Values().size(), 2U);
  // The value lines come first, then the status line and the answer entry.
  const std::vector<std::string> entries = front.Entries();
  ASSERT_EQ(entries.size(), 6U);
  EXPECT_EQ(entries[1], Gbk("【提取】a = 1"));
  EXPECT_THAT(entries[3], StartsWith(request::StatusMark()));
  EXPECT_THAT(entries[4], StartsWith(request::TDveThread::AnswerMark()));
}

// Within one run the value taken after a send goes into the next send's URL, parameters and
// headers: with a repeat count and with a #xh loop. Before any answer the table's constant is used.
TEST(SessionValues, EachSendOfARunTakesTheValueOfTheAnswerBefore) {
  quillmox::testing::TPhpServer php(quillmox::testing::PhpSiteDirectory());
  TSession session;
  records::WriteConstant(session.Config, "#n#", "10");
  records::WriteConstant(session.Config, "#other#", "o");
  TRecordingFront front;
  session.Run(StartOf(php.Url("/next.php?"), "n=#n#&o=#other#", "3", "X-N: #n#"), "n=json:$.next", front);
  EXPECT_EQ(front.SentParams(), (std::vector<std::string>{"n=10&o=o\r\n" + Gbk("【请求头】X-N: 10"),
                                                          "n=11&o=o\r\n" + Gbk("【请求头】X-N: 11"),
                                                          "n=12&o=o\r\n" + Gbk("【请求头】X-N: 12")}));
  EXPECT_EQ(front.Marked("【提取】"), (std::vector<std::string>{"n = 11", "n = 12", "n = 13"}));
  EXPECT_EQ(session.Values->Find("#N#"), "13");

  // The next run goes on from the session's value, which wins over the table's, in a #xh loop too;
  // nothing of it reached Config.ini.
  TRecordingFront loop;
  session.Run(StartOf(php.Url("/next.php?"), "i=#xhs1##xhe2#&n=#n#"), "n=json:$.next", loop);
  EXPECT_EQ(loop.SentParams(), (std::vector<std::string>{"i=1&n=13", "i=2&n=14"}));
  EXPECT_EQ(records::ReadConstants(session.Config)[0].Value, "10");

  // A run without rules of its own takes the session's values too, once they are there.
  TRecordingFront plain;
  session.Run(StartOf(php.Url("/next.php?"), "n=#n#"), "", plain);
  EXPECT_EQ(plain.SentParams(), (std::vector<std::string>{"n=15"}));
}

// Log in, take the token, send it in a header of the next record's run: PHP's session cookie comes
// through the shared jar, the token through the session's values.
TEST(SessionValues, ALoginsTokenReachesTheNextRecordsRun) {
  quillmox::testing::TPhpServer php(quillmox::testing::PhpSiteDirectory());
  TSession session;
  TRecordingFront denied;
  session.Run(StartOf(php.Url("/profile.php"), "", "1", "X-Token: #token#"), "", denied);
  EXPECT_THAT(denied.Statuses().at(0), StartsWith("GET 401 "));

  TRecordingFront login;
  session.Run(StartOf(php.Url("/login.php?"), Gbk("user=张三")),
              "token=json:$.data.token\nsame=header:x-token\nsid=cookie:PHPSESSID\ncode=status", login);
  const std::optional<std::string> token = session.Values->Find("#token#");
  ASSERT_TRUE(token);
  EXPECT_EQ(token->size(), 32U);
  EXPECT_EQ(session.Values->Find("#same#"), token);
  EXPECT_FALSE(session.Values->Find("#sid#").value_or("").empty());
  EXPECT_EQ(session.Values->Find("#code#"), "200");

  TRecordingFront profile;
  const request::TRunSummary summary =
      session.Run(StartOf(php.Url("/profile.php"), "", "1", "X-Token: #token#"), "name=json:$.data.name", profile);
  EXPECT_EQ(summary.FailedSends, 0U) << text::AnsiToUtf8(profile.Statuses().at(0));
  EXPECT_EQ(session.Values->Find("#name#"), Gbk("张三"));
}

}  // namespace
