/*
 * Reads assertion lines such as "time < 2s" or "json $.code == 0" into TAssertion values and
 * checks them against the facts of an answer. TAssertionReader works in UTF-8 from left to right,
 * subject, operator, value, and throws EAssertionSyntax at the first thing it cannot accept.
 * CheckAnswer sends each assertion through Check to the comparison for its subject, with one
 * TAnswerTexts shared by them all, so the body is converted and parsed at most once per answer.
 * Lines, refusals and results are ANSI outside, so text is converted on the way in and out.
 */
#include "core/request/Assertions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <span>

#include "core/request/SendReport.h"
#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"
#include "core/text/Trim.h"

namespace quillmox::request {
namespace {

using TKind = TAssertValue::TKind;

constexpr std::string_view kOperators = "==、!=、<、<=、>、>=、contains、matches、exists 或 in";

// What the number of a subject is read as.
enum class TNumberKind { Plain, Status, Time, Size };

// A number as from_chars reads it, the whole text; none otherwise.
std::optional<double> PlainNumber(std::string_view text) {
  // The number must fill the text: "12a" stops at the a and gives none, and so do a leading '+', a
  // blank, and a value out of range. from_chars also accepts "inf" and "nan", which the isfinite
  // test turns away.
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc{} || stop != end || text.empty() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The number and its unit for time and size, the bare number for the others.
std::optional<double> NumberOf(std::string_view text, TNumberKind kind) {
  text = text::TrimSpacesAndTabs(text);
  if (kind == TNumberKind::Plain) return PlainNumber(text);
  if (kind == TNumberKind::Status) {
    const std::optional<double> status = PlainNumber(text);
    // A status must be whole and not negative, so 200.5 is refused; no upper bound is set.
    if (!status || *status < 0 || *status != std::floor(*status)) return std::nullopt;
    return status;
  }
  // Digits and points form the number, the remainder the unit: "10KB" splits at 2 into 10 and KB
  // and gives 10240, "1.5s" gives 1500 ms. Blanks between the two are trimmed. A minus sign counts
  // as the start of the unit, which leaves no number, so negative times and sizes are refused.
  const std::size_t unitStart = text.find_first_not_of("0123456789.");
  const std::string_view unit =
      text::TrimSpacesAndTabs(unitStart == std::string_view::npos ? "" : text.substr(unitStart));
  const std::optional<double> number = PlainNumber(text.substr(0, std::min(unitStart, text.size())));
  if (!number) return std::nullopt;
  struct TUnit {
    std::string_view Name;
    double Factor;
  };
  static constexpr TUnit kTimeUnits[] = {{"", 1}, {"ms", 1}, {"s", 1000}};
  static constexpr TUnit kSizeUnits[] = {
      {"", 1}, {"B", 1}, {"KB", 1024}, {"MB", 1024.0 * 1024}, {"GB", 1024.0 * 1024 * 1024}};
  const std::span<const TUnit> units =
      kind == TNumberKind::Time ? std::span<const TUnit>(kTimeUnits) : std::span<const TUnit>(kSizeUnits);
  // Units match without regard to case, and the empty name stands for a bare number, taken as
  // milliseconds or bytes. An unknown unit falls through to none.
  for (const TUnit& known : units) {
    if (text::EqualsNoCase(unit, known.Name)) return *number * known.Factor;
  }
  return std::nullopt;
}

std::string_view NumberExpected(TNumberKind kind) {
  switch (kind) {
    case TNumberKind::Status:
      return "应为状态码，如 200";
    case TNumberKind::Time:
      return "应为时间，如 500ms 或 2s";
    case TNumberKind::Size:
      return "应为大小，如 512、10KB 或 1MB";
    case TNumberKind::Plain:
      break;
  }
  return "应为数字";
}

// Reads one line (UTF-8) into an assertion; every refusal names what was expected.
class TAssertionReader {
 public:
  // `shown` is the line as a refusal names it (the one written, when `line` holds placeholders).
  TAssertionReader(std::string_view line, std::string_view where, std::size_t number, std::string_view shown)
      : ansi_(text::TrimControlsAndSpaces(std::string(line))),
        shown_(text::TrimControlsAndSpaces(std::string(shown))),
        utf8_(text::AnsiToUtf8(ansi_)),
        where_(where),
        number_(number) {}

  // The order is fixed: ReadOperator needs Subject and Length to know which operators fit, and
  // ReadValue needs the operator as well to choose how the rest is read.
  TAssertion Read() {
    TAssertion assertion;
    assertion.Text = ansi_;
    ReadSubject(assertion);
    ReadOperator(assertion);
    ReadValue(assertion);
    return assertion;
  }

 private:
  // Messages are written in UTF-8 here and converted as they are thrown, while where_ and shown_
  // are ANSI already. Being noreturn, it lets callers use a lookup's result right after the check
  // that calls it.
  [[noreturn]] void Fail(std::string_view what) const {
    throw EAssertionSyntax(std::string(where_) + text::Gbk("“") + shown_ + text::Gbk("”：") + text::Gbk(what), number_);
  }

  void SkipBlanks() {
    while (pos_ < utf8_.size() && text::IsSpaceOrTab(utf8_[pos_])) ++pos_;
  }

  // Up to the next blank; inside a JSON path, blanks between quotes of a bracket belong to it.
  std::string_view Word(bool path = false) {
    SkipBlanks();
    const std::size_t start = pos_;
    char quote = 0;
    for (; pos_ < utf8_.size(); ++pos_) {
      const char c = utf8_[pos_];
      if (quote != 0) {
        // A backslash takes the next character with it, so an escaped quote does not close the
        // quoted part. At the very end of the line this moves pos_ one past the size, which is why
        // the length below is clamped.
        if (c == '\\')
          ++pos_;
        else if (c == quote)
          quote = 0;
      } else if (path && (c == '\'' || c == '"')) {
        quote = c;
      } else if (text::IsSpaceOrTab(c)) {
        break;
      }
    }
    return std::string_view(utf8_).substr(start, std::min(pos_, utf8_.size()) - start);
  }

  // Leaves pos_ before the value, as nothing is read after it. The view points into utf8_ and
  // lives as long as the reader.
  std::string_view Rest() {
    SkipBlanks();
    return text::TrimSpacesAndTabs(std::string_view(utf8_).substr(pos_));
  }

  void ReadSubject(TAssertion& assertion) {
    // The word runs to the next blank, so "status==200" is refused as an unknown subject while
    // "status ==200" reads.
    const std::string_view word = Word();
    struct TName {
      std::string_view Word;
      TAssertSubject Subject;
    };
    static constexpr TName kSubjects[] = {{"status", TAssertSubject::Status}, {"time", TAssertSubject::Time},
                                          {"size", TAssertSubject::Size},     {"body", TAssertSubject::Body},
                                          {"header", TAssertSubject::Header}, {"cookie", TAssertSubject::Cookie},
                                          {"json", TAssertSubject::Json}};
    const auto found = std::find_if(std::begin(kSubjects), std::end(kSubjects),
                                    [&](const TName& name) { return text::EqualsNoCase(word, name.Word); });
    if (found == std::end(kSubjects)) Fail("应以 status、time、size、body、header、cookie 或 json 开头");
    assertion.Subject = found->Subject;
    if (assertion.Subject == TAssertSubject::Header || assertion.Subject == TAssertSubject::Cookie) {
      assertion.Name = Word();
      if (assertion.Name.empty())
        Fail(assertion.Subject == TAssertSubject::Header ? "header 之后应为头的名称" : "cookie 之后应为 Cookie 的名称");
    } else if (assertion.Subject == TAssertSubject::Json) {
      ReadPath(assertion);
    }
  }

  void ReadPath(TAssertion& assertion) {
    const std::string_view path = Word(true);
    if (path.empty()) Fail("json 之后应为以 $ 开头的路径，如 $.data.id");
    try {
      assertion.Path = text::TJsonPath::Parse(path);
    } catch (const text::EJsonPathSyntax& error) {
      Fail(std::string("JSON 路径有误：") + error.what());
    }
    // The word after a path may be "length" or already the operator. In "json $.items length == 3"
    // it is consumed; in "json $.id == 7" the word read is "==", and pos_ goes back so that
    // ReadOperator finds it.
    const std::size_t afterPath = pos_;
    if (text::EqualsNoCase(Word(), "length")) {
      assertion.Length = true;
    } else {
      pos_ = afterPath;
    }
  }

  void ReadOperator(TAssertion& assertion) {
    SkipBlanks();
    const std::size_t start = pos_;
    while (pos_ < utf8_.size() && std::string_view("=!<>").find(utf8_[pos_]) != std::string_view::npos) ++pos_;
    // A run of symbols ends by itself, so ">=200" splits into ">=" and "200" without a blank;
    // operators spelled as words need one. The whole run has to match, so "===" is refused rather
    // than read as "==".
    const std::string_view op = pos_ > start ? std::string_view(utf8_).substr(start, pos_ - start) : Word();
    struct TName {
      std::string_view Word;
      TAssertOperator Operator;
    };
    static constexpr TName kNames[] = {{"==", TAssertOperator::Equal},
                                       {"!=", TAssertOperator::NotEqual},
                                       {"<", TAssertOperator::Less},
                                       {"<=", TAssertOperator::LessOrEqual},
                                       {">", TAssertOperator::Greater},
                                       {">=", TAssertOperator::GreaterOrEqual},
                                       {"contains", TAssertOperator::Contains},
                                       {"matches", TAssertOperator::Matches},
                                       {"exists", TAssertOperator::Exists},
                                       {"in", TAssertOperator::In}};
    const auto found = std::find_if(std::begin(kNames), std::end(kNames),
                                    [&](const TName& name) { return text::EqualsNoCase(op, name.Word); });
    if (op.empty()) Fail(std::string("缺少比较，应为 ") + std::string(kOperators));
    // A single '=' gets its own message, ahead of the general one that lists the operators.
    if (op == "=") Fail("比较相等应写 ==");
    if (found == std::end(kNames)) Fail(std::string("应为 ") + std::string(kOperators));
    assertion.Operator = found->Operator;
    if (!Allowed(assertion)) Fail(AllowedText(assertion));
  }

  // These subjects give a number whatever the answer holds, or, for length, a count. Allowed,
  // ReadValue and the refusal text all rest on this test.
  static bool Numeric(const TAssertion& assertion) {
    return assertion.Subject == TAssertSubject::Status || assertion.Subject == TAssertSubject::Time ||
           assertion.Subject == TAssertSubject::Size || assertion.Length;
  }

  // Numbers take the comparisons and in; the body takes ==, !=, contains and matches; headers,
  // cookies and JSON values take every operator. Compare and CheckText rely on other pairs being
  // refused here.
  static bool Allowed(const TAssertion& assertion) {
    const TAssertOperator op = assertion.Operator;
    const bool textual = op == TAssertOperator::Contains || op == TAssertOperator::Matches;
    if (Numeric(assertion)) return !textual && op != TAssertOperator::Exists;
    if (assertion.Subject == TAssertSubject::Body) {
      return textual || op == TAssertOperator::Equal || op == TAssertOperator::NotEqual;
    }
    return true;
  }

  std::string AllowedText(const TAssertion& assertion) const {
    const std::string subject =
        assertion.Length ? "json … length" : std::string(text::TrimSpacesAndTabs(utf8_.substr(0, utf8_.find(' '))));
    if (Numeric(assertion)) return subject + " 只能用 ==、!=、<、<=、>、>= 或 in";
    return subject + " 只能用 ==、!=、contains 或 matches";
  }

  TNumberKind NumberKind(const TAssertion& assertion) const {
    // Length comes first because its subject is Json and its value is a count without a unit.
    if (assertion.Length) return TNumberKind::Plain;
    switch (assertion.Subject) {
      case TAssertSubject::Status:
        return TNumberKind::Status;
      case TAssertSubject::Time:
        return TNumberKind::Time;
      case TAssertSubject::Size:
        return TNumberKind::Size;
      default:
        return TNumberKind::Plain;
    }
  }

  void ReadValue(TAssertion& assertion) {
    const std::string_view rest = Rest();
    const std::string_view op = OperatorWord(assertion.Operator);
    switch (assertion.Operator) {
      case TAssertOperator::Exists:
        if (!rest.empty()) Fail("exists 之后不应再有文字");
        return;
      case TAssertOperator::Matches:
        ReadPattern(assertion, rest);
        return;
      case TAssertOperator::In:
        ReadRange(assertion, rest);
        return;
      default:
        break;
    }
    if (rest.empty()) Fail(std::string(op) + " 之后应为要比较的值");
    // matches, exists and in have returned by now, so ordering means <, <=, > or >=. These need a
    // number even for a header or a cookie: "header X-Count > 5" reads, "header X-Count > five" is
    // refused.
    const bool ordering = assertion.Operator != TAssertOperator::Equal &&
                          assertion.Operator != TAssertOperator::NotEqual &&
                          assertion.Operator != TAssertOperator::Contains;
    if (Numeric(assertion) || ordering) {
      const std::optional<double> number = NumberOf(rest, NumberKind(assertion));
      if (!number) Fail(NumberExpected(NumberKind(assertion)));
      // "2s" for a time is kept as the number 2000, with "2s" beside it as the text written.
      assertion.Value = {TKind::Number, *number, std::string(rest)};
      return;
    }
    assertion.Value = Literal(rest, assertion.Subject == TAssertSubject::Json);
  }

  static std::string_view OperatorWord(TAssertOperator op) {
    static constexpr std::string_view kWords[] = {"==", "!=",       "<",       "<=",     ">",
                                                  ">=", "contains", "matches", "exists", "in"};
    // Indexed by the enumerator's value, so the words must stay in the order of TAssertOperator;
    // an operator added there needs its word at the same place here.
    return kWords[static_cast<std::size_t>(op)];
  }

  void ReadPattern(TAssertion& assertion, std::string_view rest) {
    if (rest.empty()) Fail("matches 之后应为正则表达式");
    try {
      // Compiled while the line is read, so a bad expression is refused before any answer is
      // checked, and copies of the assertion share the one compiled pattern. The rest goes in as
      // it stands: quotes around it are part of the expression.
      assertion.Pattern = std::make_shared<const text::TRegex>(rest);
    } catch (const text::ERegexSyntax& error) {
      Fail(std::string("正则表达式有误：") + error.what());
    }
  }

  void ReadRange(TAssertion& assertion, std::string_view rest) {
    // "200..299" splits at 3 into 200 and 299. Both ends are read separately with their own units,
    // so "100ms..2s" gives 100 to 2000, while "1..2s" begins at 1 ms and not at 1 s.
    const std::size_t dots = rest.find("..");
    const TNumberKind kind = NumberKind(assertion);
    const std::optional<double> low =
        dots == std::string_view::npos ? std::nullopt : NumberOf(rest.substr(0, dots), kind);
    const std::optional<double> high =
        dots == std::string_view::npos ? std::nullopt : NumberOf(rest.substr(dots + 2), kind);
    if (!low || !high)
      Fail(kind == TNumberKind::Time ? "in 之后应为范围，如 100ms..2s" : "in 之后应为范围，如 200..299");
    if (*low > *high) Fail("范围的起点大于终点");
    // The low end goes into Value and the high end into High, where Compare looks for them; equal
    // ends are accepted and match that one number.
    assertion.Value = {TKind::Number, *low, std::string(rest)};
    assertion.High = *high;
  }

  // A quoted text, or the bare rest; for json also a number, true, false or null.
  TAssertValue Literal(std::string_view rest, bool json) const {
    TAssertValue value;
    value.Kind = TKind::Text;
    // ReadValue has refused an empty rest, which front() depends on. Quotes keep blanks at the
    // ends and make a text of what would read as a number: for json, "200" in quotes equals the
    // string and not the number 200.
    if (rest.front() == '"') {
      std::size_t i = 1;
      for (; i < rest.size() && rest[i] != '"'; ++i) {
        // The character after a backslash is taken as it is: \" gives a quote and \n gives the
        // letter n, not a line break.
        if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
        value.Text += rest[i];
      }
      if (i >= rest.size()) Fail("引号没有结束");
      if (i + 1 != rest.size()) Fail("引号之后不应再有文字");
      return value;
    }
    value.Text = std::string(rest);
    if (!json) return value;
    // Text keeps the number as written beside its double. JsonEquals reads it again for an exact
    // integer comparison, and CheckJsonContains searches strings and object keys for it.
    if (const std::optional<double> number = PlainNumber(rest)) {
      value.Kind = TKind::Number;
      value.Number = *number;
    } else if (rest == "true" || rest == "false") {
      value.Kind = TKind::Boolean;
      value.Boolean = rest == "true";
    } else if (rest == "null") {
      value.Kind = TKind::Null;
    }
    return value;
  }

  // The members are initialised in the order declared here, and utf8_ is converted from ansi_, so
  // ansi_ has to stand before it.
  std::string ansi_;
  std::string shown_;
  std::string utf8_;
  std::string_view where_;
  std::size_t number_;
  std::size_t pos_ = 0;
};

// ---- checking ----

constexpr std::size_t kShownActualCharacters = 60;

// At most 60 characters of a UTF-8 text, "…" where it was cut.
std::string Shown(std::string_view utf8) {
  std::size_t end = 0;
  for (std::size_t characters = 0; end < utf8.size() && characters < kShownActualCharacters; ++characters) {
    // Steps over one lead byte and then its continuation bytes (10xxxxxx), so the cut falls
    // between characters. A text of exactly 60 characters reaches the end and gets no "…".
    ++end;
    while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
  }
  if (end >= utf8.size()) return utf8.empty() ? "空" : std::string(utf8);
  return std::string(utf8.substr(0, end)) + "…";
}

std::string NumberText(double value) {
  // Whole values go through an integer to lose the ".0" that the JSON form of a double would show:
  // 10240 rather than 10240.0.
  if (value == std::floor(value) && std::fabs(value) < 1e15) return std::to_string(static_cast<std::int64_t>(value));
  return nlohmann::json(value).dump();
}

bool Compare(TAssertOperator op, double actual, const TAssertion& assertion) {
  const double expected = assertion.Value.Number;
  switch (op) {
    case TAssertOperator::Equal:
      return actual == expected;
    case TAssertOperator::NotEqual:
      return actual != expected;
    case TAssertOperator::Less:
      return actual < expected;
    case TAssertOperator::LessOrEqual:
      return actual <= expected;
    case TAssertOperator::Greater:
      return actual > expected;
    case TAssertOperator::GreaterOrEqual:
      return actual >= expected;
    case TAssertOperator::In:
      // Both ends belong to the range: 200..299 passes 200 and 299.
      return actual >= expected && actual <= assertion.High;
    default:
      return false;
  }
}

struct TOutcome {
  bool Ok = false;
  std::string Actual;  // UTF-8
};

constexpr std::string_view kMissing = "不存在";

// The answer's texts as the checks read them, converted once when a check first needs them.
class TAnswerTexts {
 public:
  explicit TAnswerTexts(const TAnswerFacts& facts) : facts_(facts) {}

  const TAnswerFacts& Facts() const { return facts_; }

  const std::string& Body() {
    if (!body_) body_ = text::AnsiToUtf8(facts_.Text);
    return *body_;
  }

  // Null when the body is no JSON.
  const nlohmann::json* Json() {
    // Parsing without exceptions leaves a discarded value for a body that is no JSON. That value
    // is stored too, so a bad body is not parsed again for the next assertion.
    if (!json_) json_ = nlohmann::json::parse(Body(), nullptr, false);
    return json_->is_discarded() ? nullptr : &*json_;
  }

  // Lines of the same name are joined in their order: "X-A: 1" and "X-A: 2" give "1, 2". Lines
  // without a colon, such as a status line, are passed over. A header with an empty value gives an
  // empty text, which exists accepts, unlike a header that is absent.
  std::optional<std::string> Header(std::string_view name) const {
    std::optional<std::string> joined;
    if (facts_.Headers == nullptr) return joined;
    for (const std::string& line : *facts_.Headers) {
      const std::size_t colon = line.find(':');
      if (colon == std::string::npos ||
          !text::EqualsNoCase(text::TrimSpacesAndTabs(std::string_view(line).substr(0, colon)), name)) {
        continue;
      }
      const std::string value = text::AnsiToUtf8(text::TrimSpacesAndTabs(std::string_view(line).substr(colon + 1)));
      joined = joined ? *joined + ", " + value : value;
    }
    return joined;
  }

  std::optional<std::string> Cookie(std::string_view name) const {
    if (!facts_.Cookie) return std::nullopt;
    const std::optional<std::string> value = facts_.Cookie(text::Utf8ToAnsi(name));
    if (!value) return std::nullopt;
    return text::AnsiToUtf8(*value);
  }

 private:
  const TAnswerFacts& facts_;
  std::optional<std::string> body_;
  std::optional<nlohmann::json> json_;
};

bool Matches(const text::TRegex& pattern, std::string_view subject, std::string& actual) {
  try {
    return pattern.Search(subject).has_value();
  } catch (const text::ERegexLimit&) {
    // A search that exceeds the matcher's limits fails the assertion, and the reason takes the
    // place of the value shown.
    actual = "正则匹配超出限制";
    return false;
  }
}

// A test of a text: the body, a header's or a cookie's value.
// `value` is null when the answer has no such header or cookie.
TOutcome CheckText(const TAssertion& assertion, const std::string* value) {
  if (assertion.Operator == TAssertOperator::Exists)
    return {value != nullptr, value ? Shown(*value) : std::string(kMissing)};
  // A missing header or cookie fails the other operators too, != among them.
  if (!value) return {false, std::string(kMissing)};
  TOutcome outcome{false, Shown(*value)};
  const std::string& expected = assertion.Value.Text;
  switch (assertion.Operator) {
    case TAssertOperator::Equal:
      outcome.Ok = *value == expected;
      break;
    case TAssertOperator::NotEqual:
      outcome.Ok = *value != expected;
      break;
    case TAssertOperator::Contains:
      outcome.Ok = value->find(expected) != std::string::npos;
      break;
    case TAssertOperator::Matches:
      outcome.Ok = Matches(*assertion.Pattern, *value, outcome.Actual);
      break;
    default:
      // What is left is ordering and in. The text must be a number as a whole, blanks around it
      // aside; for any other text Ok stays false and the text is shown.
      if (const std::optional<double> number = PlainNumber(text::TrimSpacesAndTabs(*value))) {
        outcome.Ok = Compare(assertion.Operator, *number, assertion);
      }
      break;
  }
  return outcome;
}

// JSON numbers compare as numbers; integers written without a point compare exactly.
bool JsonEquals(const nlohmann::json& value, const TAssertValue& expected) {
  switch (expected.Kind) {
    case TKind::Number: {
      if (!value.is_number()) return false;
      // Doubles cannot tell neighbouring integers apart above 2^53: 9007199254740993 would equal
      // 9007199254740992. So an expected text that is an integer in full is compared as an
      // integer. "1.0" stops at the point and goes to the double comparison below, as does a JSON
      // value with a fraction or exponent.
      std::int64_t whole = 0;
      const auto [end, error] =
          std::from_chars(expected.Text.data(), expected.Text.data() + expected.Text.size(), whole);
      if (error == std::errc{} && end == expected.Text.data() + expected.Text.size()) {
        // The unsigned form is tested first because is_number_integer is true for it as well.
        // Without whole >= 0 an expected -1 would turn into the largest 64-bit value in the cast.
        if (value.is_number_unsigned())
          return whole >= 0 && value.get<std::uint64_t>() == static_cast<std::uint64_t>(whole);
        if (value.is_number_integer()) return value.get<std::int64_t>() == whole;
      }
      return value.get<double>() == expected.Number;
    }
    case TKind::Boolean:
      return value.is_boolean() && value.get<bool>() == expected.Boolean;
    case TKind::Null:
      return value.is_null();
    case TKind::Text:
      return value.is_string() && value.get<std::string>() == expected.Text;
    case TKind::None:
      break;
  }
  return false;
}

std::string JsonShown(const nlohmann::json& value) {
  // The JSON form keeps the quotes of a string, so a failure shows whether the answer held "1" or
  // 1. The replace handler keeps dump from throwing on invalid UTF-8.
  return Shown(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// The characters of a UTF-8 text.
std::size_t CharacterCount(std::string_view utf8) {
  // Counts the bytes that are not continuation bytes: "编码" is 6 bytes and 2 characters.
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// An array counts its elements, an object its members, a string its characters. Numbers, booleans
// and null have no length and fail with every operator, != included.
TOutcome CheckJsonLength(const TAssertion& assertion, const nlohmann::json& value) {
  std::size_t length = 0;
  if (value.is_array() || value.is_object()) {
    length = value.size();
  } else if (value.is_string()) {
    length = CharacterCount(value.get_ref<const std::string&>());
  } else {
    return {false, "没有长度：" + JsonShown(value)};
  }
  return {Compare(assertion.Operator, static_cast<double>(length), assertion), std::to_string(length)};
}

TOutcome CheckJsonContains(const TAssertion& assertion, const nlohmann::json& value) {
  TOutcome outcome{false, JsonShown(value)};
  if (value.is_string()) {
    // A string is searched for the text as written, so contains 12 finds "a12b". An array compares
    // elements with their types: [1,2] contains 2 but not "2". For an object the text is a key.
    // Other values fail.
    outcome.Ok = value.get_ref<const std::string&>().find(assertion.Value.Text) != std::string::npos;
  } else if (value.is_array()) {
    outcome.Ok = std::any_of(value.begin(), value.end(),
                             [&](const nlohmann::json& element) { return JsonEquals(element, assertion.Value); });
  } else if (value.is_object()) {
    outcome.Ok = value.contains(assertion.Value.Text);
  }
  return outcome;
}

TOutcome CheckJson(const TAssertion& assertion, TAnswerTexts& answer) {
  const nlohmann::json* document = answer.Json();
  // A body that is no JSON fails every json assertion, exists and != included.
  if (document == nullptr) return {false, "不是 JSON"};
  const nlohmann::json* value = assertion.Path->Find(*document);
  if (assertion.Operator == TAssertOperator::Exists) {
    return {value != nullptr, value != nullptr ? JsonShown(*value) : std::string(kMissing)};
  }
  if (value == nullptr) return {false, std::string(kMissing)};
  if (assertion.Length) return CheckJsonLength(assertion, *value);
  TOutcome outcome{false, JsonShown(*value)};
  switch (assertion.Operator) {
    case TAssertOperator::Equal:
      outcome.Ok = JsonEquals(*value, assertion.Value);
      break;
    case TAssertOperator::NotEqual:
      // A different type counts as not equal, so != "1" passes for the number 1.
      outcome.Ok = !JsonEquals(*value, assertion.Value);
      break;
    case TAssertOperator::Contains:
      return CheckJsonContains(assertion, *value);
    case TAssertOperator::Matches:
      outcome.Ok = Matches(*assertion.Pattern, text::JsonValueText(*value), outcome.Actual);
      break;
    default:
      // Here a string that looks like a number is not converted, unlike a header's text: "5" in
      // quotes fails > 3.
      outcome.Ok = value->is_number() && Compare(assertion.Operator, value->get<double>(), assertion);
      break;
  }
  return outcome;
}

TOutcome Check(const TAssertion& assertion, TAnswerTexts& answer) {
  const TAnswerFacts& facts = answer.Facts();
  switch (assertion.Subject) {
    case TAssertSubject::Status:
      return {Compare(assertion.Operator, static_cast<double>(facts.Status), assertion), std::to_string(facts.Status)};
    case TAssertSubject::Time:
      return {Compare(assertion.Operator, facts.ElapsedMs, assertion), text::AnsiToUtf8(DurationText(facts.ElapsedMs))};
    case TAssertSubject::Size:
      return {Compare(assertion.Operator, static_cast<double>(facts.BodyBytes), assertion),
              NumberText(static_cast<double>(facts.BodyBytes)) + " 字节"};
    case TAssertSubject::Body:
      return CheckText(assertion, &answer.Body());
    case TAssertSubject::Header: {
      // The value stays in this local while CheckText reads it through the pointer; a null pointer
      // tells CheckText that the header is absent.
      const std::optional<std::string> value = answer.Header(assertion.Name);
      return CheckText(assertion, value ? &*value : nullptr);
    }
    case TAssertSubject::Cookie: {
      const std::optional<std::string> value = answer.Cookie(assertion.Name);
      return CheckText(assertion, value ? &*value : nullptr);
    }
    case TAssertSubject::Json:
      return CheckJson(assertion, answer);
  }
  return {};
}

// The line with 0 for each #name# in it, the form in which a line with constants is checked before
// their values are known; none when it holds no constant.
std::optional<std::string> WithPlaceholders(std::string_view line) {
  std::string out;
  bool replaced = false;
  for (std::size_t i = 0; i < line.size();) {
    // A pair of '#' with text between becomes 0: "time < #limit#ms" is checked as "time < 0ms", so
    // the unit and the operator are verified early. A '#' without a partner is copied with the
    // rest, so "body contains #fff" holds no constant.
    const std::size_t open = line.find('#', i);
    const std::size_t close = open == std::string_view::npos ? open : line.find('#', open + 1);
    if (close == std::string_view::npos || close == open + 1) {
      out += line.substr(i);
      break;
    }
    out += line.substr(i, open - i);
    out += '0';
    replaced = true;
    i = close + 1;
  }
  if (!replaced) return std::nullopt;
  return out;
}

TAssertion ReadLine(std::string_view line, std::string_view where, std::size_t number) {
  const std::optional<std::string> placeheld = WithPlaceholders(line);
  if (!placeheld) return TAssertionReader(line, where, number, line).Read();
  TAssertion assertion = TAssertionReader(*placeheld, where, number, line).Read();
  // The reader saw the line with zeros, so the written one is put back for results and for filling
  // in the values. HasConstants tells TAssertionStep to read the line again at each answer.
  assertion.Text = text::TrimControlsAndSpaces(line);
  assertion.HasConstants = true;
  return assertion;
}

}  // namespace

TAssertion ParseAssertion(std::string_view line, std::string_view where) { return ReadLine(line, where, 0); }

TAssertion ParseAssertionAsWritten(std::string_view line, std::string_view where) {
  // For a line whose constants have been filled in: no placeholder is looked for, so text between
  // two '#' stays as it is.
  return TAssertionReader(line, where, 0, line).Read();
}

std::vector<TAssertion> ParseAssertions(std::string_view text) {
  std::vector<TAssertion> assertions;
  std::size_t number = 0;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    ++number;
    const std::string_view line = text.substr(start, end - start);
    if (!text::TrimSpacesAndTabs(line).empty()) {
      const std::string where = text::Gbk("断言第 ") + std::to_string(number) + text::Gbk(" 行");
      assertions.push_back(ReadLine(line, where, number));
    }
    // Takes "\r\n" as one break; otherwise the numbers in refusals would run ahead of the lines.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return assertions;
}

std::vector<TAssertionResult> CheckAnswer(const std::vector<TAssertion>& assertions, const TAnswerFacts& facts) {
  TAnswerTexts answer(facts);
  std::vector<TAssertionResult> results;
  results.reserve(assertions.size());
  // A failure does not stop the loop: there is one result per assertion, in the same order, which
  // TAssertionStep depends on to put refusals in by index.
  for (const TAssertion& assertion : assertions) {
    TOutcome outcome = Check(assertion, answer);
    results.push_back({assertion.Text, outcome.Ok, text::Utf8ToAnsi(outcome.Actual)});
  }
  return results;
}

}  // namespace quillmox::request
