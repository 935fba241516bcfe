#pragma once
// Checks on an answer, one a line of the 断言 field, in a small closed language:
//
//   line     := subject test
//   subject  := status | time | size | body | header NAME | cookie NAME | json PATH [length]
//   test     := exists | OP value | contains value | matches REGEX | in NUMBER..NUMBER
//   OP       := == | != | < | <= | > | >=
//   value    := a number | "quoted text" (\" and \\ inside) | bare text up to the line's end
//               | true | false | null (json only)
//
// status is the final status; time the whole send in ms (a number may end in ms or s); size the
// body's bytes once its Content-Encoding is undone (B, KB, MB, GB of 1024); body the answer's text
// as the log shows it; header the values of the last answer's header of that name (joined with
// ", "); cookie the value the jar sends to the send's URL after the answer; json the value the path
// finds in the body read as JSON, with length the size of an array, an object or a string.
// Keywords and header names are ASCII-case-blind. A header, cookie or path that finds nothing
// fails every test but exists. All texts are compared as UTF-8 made from the log's text.
//
// A constant (#name#) may stand anywhere in a line: the line is read with 0 in its place to find
// its mistakes before anything is sent, and read again after every answer with the run's values
// in it (TAssertionStep).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/JsonPath.h"
#include "core/text/Regex.h"

namespace quillmox::request {

enum class TAssertSubject { Status, Time, Size, Body, Header, Cookie, Json };
enum class TAssertOperator {
  Equal,
  NotEqual,
  Less,
  LessOrEqual,
  Greater,
  GreaterOrEqual,
  Contains,
  Matches,
  Exists,
  In
};

// The value a test compares with. Text holds the value as written (UTF-8, quotes removed), also for
// a number, which the header, cookie and body tests compare as text.
struct TAssertValue {
  enum class TKind { None, Number, Text, Boolean, Null };
  TKind Kind = TKind::None;
  double Number = 0;  // time in ms, size in bytes
  std::string Text;
  bool Boolean = false;
};

struct TAssertion {
  std::string Text;  // the line as written (ANSI), blanks at its ends removed
  TAssertSubject Subject = TAssertSubject::Status;
  std::string Name;  // of a header or a cookie, UTF-8
  std::optional<text::TJsonPath> Path;
  bool Length = false;  // json PATH length
  TAssertOperator Operator = TAssertOperator::Exists;
  TAssertValue Value;  // the value of OP and contains; the low end of in
  double High = 0;     // the high end of in
  std::shared_ptr<const text::TRegex> Pattern;
  bool HasConstants = false;  // a #name# stands in the line: checked as read again with its values
};

// A line that is no assertion; what() (ANSI) names where it stands, the line, and what was
// expected: 断言第 2 行“status = 200”：应为 ==、!=、<、<=、>、>=、contains、matches、exists 或 in.
class EAssertionSyntax : public std::invalid_argument {
 public:
  EAssertionSyntax(const std::string& message, std::size_t line) : std::invalid_argument(message), line_(line) {}
  std::size_t Line() const { return line_; }  // from 1; 0 for a single line

 private:
  std::size_t line_;
};

// One assertion (ANSI text); `where` (ANSI) begins the message of a refusal ("--expect").
TAssertion ParseAssertion(std::string_view line, std::string_view where);
// The line as it stands, a # a character like any other: a line with constants once their values
// are in it.
TAssertion ParseAssertionAsWritten(std::string_view line, std::string_view where);
// The lines of the 断言 field (CR LF, CR or LF end a line; blank lines are skipped); a refusal
// names the line by its number.
std::vector<TAssertion> ParseAssertions(std::string_view text);

// What the checks read of one answer.
struct TAnswerFacts {
  long Status = 0;
  double ElapsedMs = 0;
  std::uint64_t BodyBytes = 0;
  std::string_view Text;                              // the answer as the log shows it (ANSI)
  const std::vector<std::string>* Headers = nullptr;  // "Name: value" lines as received
  // The value of the cookie of that name (ANSI), none when the jar sends no such cookie.
  std::function<std::optional<std::string>(std::string_view name)> Cookie;
};

struct TAssertionResult {
  std::string Text;  // the assertion as written (ANSI)
  bool Ok = false;
  std::string Actual;  // what the answer had (ANSI): "404", "612 ms", "\"0\"", 不存在, 不是 JSON
  bool operator==(const TAssertionResult&) const = default;
};

// Every assertion checked on one answer, in order. The body is converted and read as JSON once.
std::vector<TAssertionResult> CheckAnswer(const std::vector<TAssertion>& assertions, const TAnswerFacts& facts);

}  // namespace quillmox::request
