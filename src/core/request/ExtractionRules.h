#pragma once
// The 提取 rules of a record or of the command line: values taken from each answer into constants
// for the sends that follow. One rule a line, "名称=种类:参数":
//   token=json:$.data.token     a value of a JSON answer (JsonPath.h)
//   token=header:X-Token        a header of the answer, its name in any letter case
//   sid=cookie:PHPSESSID        the cookie the answer set, else the jar's for the send's URL
//   token=regex:token="([^"]+)" the first group of the first match, the whole match without groups
//   code=status                 the final status
// The name is written bare and sets the constant "#名称#". Blank lines are skipped, and a line
// whose first character (past blanks) is '#' is a comment; one that reads "#名称#=…" is refused,
// since it would otherwise be read as a comment. The kind matches in any letter case; the
// argument loses the blanks at its ends, except a regex's, which is everything after "regex:".
// All texts are ANSI text.
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/request/AnswerSteps.h"
#include "core/text/JsonPath.h"
#include "core/text/Regex.h"

namespace quillmox::request {

class TCookieJar;
class TSessionValues;

enum class TExtractionKind { Json, Header, Cookie, Regex, Status };

struct TExtractionRule {
  std::size_t Line = 0;  // in the text the rule came from, from 1
  std::string Name;      // the constant it sets, "#token#"
  TExtractionKind Kind = TExtractionKind::Status;
  std::string Argument;  // the path, header name, cookie name or pattern, as written
  std::optional<text::TJsonPath> Path;
  std::shared_ptr<const text::TRegex> Regex;  // shared: a compiled pattern is not copied
};

// A line that is no rule. what() names the line and says what was expected; Reason() is the same
// without the line ("缺少“=”…"), for a rule given alone (quillmox-cli --extract).
class EExtractionRule : public std::invalid_argument {
 public:
  EExtractionRule(std::size_t line, const std::string& reason);
  std::size_t Line() const { return line_; }
  const std::string& Reason() const { return reason_; }

 private:
  std::size_t line_;
  std::string reason_;
};

// Every rule of the text (CR LF, CR or LF end a line), each checked whole: a JSON path that cannot
// be read and a pattern that does not compile are refused here, before anything is sent. Throws
// EExtractionRule for the first line that is no rule.
std::vector<TExtractionRule> ParseExtractionRules(std::string_view text);

// The constants the rules set, in rule order, each name once.
std::vector<std::string> ExtractedNames(const std::vector<TExtractionRule>& rules);

// What a rule took from an answer: the value (ANSI), or why it took nothing.
struct TExtraction {
  std::optional<std::string> Value;
  std::string Failure;  // "提取失败：$.data.token 不存在"; empty when there is a value
};

// The answer's text as JSON and regex rules read it, made once for all the rules of a send.
class TAnswerReading {
 public:
  explicit TAnswerReading(const TAnswer& answer) : answer_(answer) {}
  const TAnswer& Answer() const { return answer_; }
  const std::string& Utf8();                                               // the log's text turned into UTF-8
  const nlohmann::json* Json();                                            // null when the text is no JSON
  std::optional<std::string> CookieOfAnswer(std::string_view name) const;  // the answer's own Set-Cookie of it

 private:
  const TAnswer& answer_;
  std::optional<std::string> utf8_;
  std::optional<nlohmann::json> json_;
};

// The rule applied to one answer. `jar` is where a cookie rule looks when the answer set no cookie
// of the name; it may be absent.
TExtraction Extract(const TExtractionRule& rule, TAnswerReading& answer, const TCookieJar* jar);

// The answer step of a run's rules: after every answer each rule in turn, each value it takes set
// in the session's values and logged (【提取】token = …, cut after 200 characters); a rule that
// takes nothing fails the send with its cause, the first such cause naming it.
class TExtractionStep : public IAnswerStep {
 public:
  TExtractionStep(std::vector<TExtractionRule> rules, std::shared_ptr<TSessionValues> values, const TCookieJar* jar);
  std::string AfterAnswer(const TAnswer& answer, IRequestLog& log) override;

 private:
  std::vector<TExtractionRule> rules_;
  std::shared_ptr<TSessionValues> values_;
  const TCookieJar* jar_;
};

// The log line of a value taken: "【提取】token = value", the value cut after `maxCharacters`
// characters with "…" and its line breaks and tabs written as \r, \n and \t.
std::string ExtractionLogLine(std::string_view name, std::string_view value, std::size_t maxCharacters = 200);

}  // namespace quillmox::request
