#include "core/request/ExtractionRules.h"

#include <algorithm>
#include <utility>

#include "core/request/CookieJar.h"
#include "core/request/DveThread.h"
#include "core/request/MyQQ.h"
#include "core/request/SessionValues.h"
#include "core/request/Url.h"
#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"
#include "core/text/GbkBytes.h"
#include "core/text/Trim.h"

namespace quillmox::request {
namespace {

using text::Gbk;

const std::string& ExpectedForm() {
  static const std::string text = Gbk("每行应为「名称=种类:参数」，种类为 json、header、cookie、regex 或 status");
  return text;
}

bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool HasControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// "#token#=…": a constant's whole name where the bare name belongs.
bool LooksLikeHashedName(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return false;
  const std::string_view name = text::TrimSpacesAndTabs(line.substr(0, equals));
  return name.size() > 2 && name.front() == '#' && name.back() == '#' &&
         name.substr(1, name.size() - 2).find_first_of("# \t") == std::string_view::npos;
}

// What comes before the first ':' of the rule's right-hand side, and after it; no ':' gives the
// whole text as the kind and no argument.
struct TKindAndArgument {
  std::string_view Kind;
  std::optional<std::string_view> Argument;
};
TKindAndArgument SplitKind(std::string_view right) {
  const std::size_t colon = right.find(':');
  if (colon == std::string_view::npos) return {text::TrimSpacesAndTabs(right), std::nullopt};
  return {text::TrimSpacesAndTabs(right.substr(0, colon)), right.substr(colon + 1)};
}

TExtractionRule ReadRule(std::string_view line, std::size_t number) {
  const auto fail = [number](const std::string& reason) { return EExtractionRule(number, reason); };
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) {
    throw fail(Gbk("“") + std::string(text::TrimSpacesAndTabs(line)) + Gbk("”缺少“=”：") + ExpectedForm());
  }
  TExtractionRule rule;
  rule.Line = number;
  const std::string name(text::TrimSpacesAndTabs(line.substr(0, equals)));
  if (name.empty()) throw fail(Gbk("缺少名称：") + ExpectedForm());
  if (name.find('#') != std::string::npos || HasControl(name)) {
    throw fail(Gbk("名称“") + name + Gbk("”不能含有 # 或控制字符：名称写作 token，设定的常量即 #token#"));
  }
  rule.Name = "#" + name + "#";
  const TKindAndArgument split = SplitKind(line.substr(equals + 1));
  const std::string_view kind = split.Kind;
  const std::optional<std::string_view> argument = split.Argument;
  const std::string trimmed = argument ? std::string(text::TrimSpacesAndTabs(*argument)) : std::string();
  const auto need = [&](const char* what, const char* example) {
    if (trimmed.empty()) throw fail(std::string(kind) + Gbk(" 缺少") + Gbk(what) + Gbk("：应为如 ") + Gbk(example));
  };
  if (text::EqualsNoCase(kind, "status")) {
    if (!trimmed.empty()) throw fail(Gbk("status 不带参数：应为「名称=status」"));
    rule.Kind = TExtractionKind::Status;
  } else if (text::EqualsNoCase(kind, "json")) {
    need("路径", "json:$.data.token");
    rule.Kind = TExtractionKind::Json;
    rule.Argument = trimmed;
    try {
      rule.Path = text::TJsonPath::Parse(text::AnsiToUtf8(trimmed));
    } catch (const text::EJsonPathSyntax& error) {
      throw fail(Gbk("JSON 路径“") + trimmed + Gbk("”无法读取（") + error.what() +
                 Gbk("）：应为如 $.data.token、$.list[0]、$['名称']"));
    }
  } else if (text::EqualsNoCase(kind, "header")) {
    need("响应头名称", "header:X-Token");
    if (!std::all_of(trimmed.begin(), trimmed.end(), IsTokenChar)) {
      throw fail(Gbk("“") + trimmed + Gbk("”不是合法的响应头名称：应为如 header:X-Token"));
    }
    rule.Kind = TExtractionKind::Header;
    rule.Argument = trimmed;
  } else if (text::EqualsNoCase(kind, "cookie")) {
    need(" Cookie 名称", "cookie:sid");
    if (trimmed.find_first_of(";=, \t") != std::string::npos || HasControl(trimmed)) {
      throw fail(Gbk("“") + trimmed + Gbk("”不是合法的 Cookie 名称：应为如 cookie:sid"));
    }
    rule.Kind = TExtractionKind::Cookie;
    rule.Argument = trimmed;
  } else if (text::EqualsNoCase(kind, "regex")) {
    // The pattern is all that follows "regex:": a blank may be part of it.
    const std::string pattern(argument.value_or(std::string_view()));
    if (pattern.empty()) throw fail(std::string(kind) + Gbk(" 缺少正则表达式：应为如 regex:token=\"([^\"]+)\""));
    rule.Kind = TExtractionKind::Regex;
    rule.Argument = pattern;
    try {
      rule.Regex = std::make_shared<const text::TRegex>(text::AnsiToUtf8(pattern));
    } catch (const text::ERegexSyntax& error) {
      throw fail(Gbk("正则表达式“") + pattern + Gbk("”无法编译（") + error.what() + Gbk("）"));
    }
  } else {
    throw fail(Gbk("种类“") + std::string(kind) + Gbk("”不认识：应为 json、header、cookie、regex 或 status"));
  }
  return rule;
}

std::string NotFound(std::string_view what) { return Gbk("提取失败：") + std::string(what) + Gbk(" 不存在"); }

// The value of the first header line of that name, blanks at its ends removed.
std::optional<std::string> HeaderValue(const std::vector<std::string>& lines, std::string_view name) {
  for (const std::string& line : lines) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    if (text::EqualsNoCase(text::TrimSpacesAndTabs(std::string_view(line).substr(0, colon)), name)) {
      return std::string(text::TrimSpacesAndTabs(std::string_view(line).substr(colon + 1)));
    }
  }
  return std::nullopt;
}

// "name=value" of a Set-Cookie value or of a Cookie header's pair, blanks at the ends of both
// removed (RFC 6265 section 5.2); none when the name differs. Cookie names are compared exactly.
std::optional<std::string> PairValue(std::string_view pair, std::string_view name) {
  const std::size_t equals = pair.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  if (text::TrimSpacesAndTabs(pair.substr(0, equals)) != name) return std::nullopt;
  return std::string(text::TrimSpacesAndTabs(pair.substr(equals + 1)));
}

std::optional<std::string> JarCookie(const TCookieJar& jar, std::string_view url, std::string_view name) {
  const std::optional<TUrl> parsed = ParseUrl(url);
  if (!parsed) return std::nullopt;
  const std::string header = jar.CookieHeader(*parsed);
  // The jar puts the cookie of the longest path first, the one a server reads.
  for (std::size_t start = 0; start <= header.size();) {
    const std::size_t end = std::min(header.find(';', start), header.size());
    if (auto value = PairValue(std::string_view(header).substr(start, end - start), name)) return value;
    start = end + 1;
  }
  return std::nullopt;
}

TExtraction Taken(std::string value) { return {std::move(value), {}}; }
TExtraction Failed(std::string cause) { return {std::nullopt, std::move(cause)}; }

}  // namespace

EExtractionRule::EExtractionRule(std::size_t line, const std::string& reason)
    : std::invalid_argument(Gbk("提取规则第 ") + std::to_string(line) + Gbk(" 行：") + reason),
      line_(line),
      reason_(reason) {}

std::vector<TExtractionRule> ParseExtractionRules(std::string_view text) {
  std::vector<TExtractionRule> rules;
  std::size_t number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    const std::string_view line = text.substr(start, end - start);
    ++number;
    start = end + ((end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ? 2 : 1);
    const std::string_view content = text::TrimLeadingSpacesAndTabs(line);
    if (text::TrimSpacesAndTabs(content).empty()) continue;
    if (content.front() == '#') {
      if (!LooksLikeHashedName(content)) continue;
      const std::string_view name = text::TrimSpacesAndTabs(content.substr(0, content.find('=')));
      throw EExtractionRule(number, Gbk("名称不带 #：写作“") + std::string(name.substr(1, name.size() - 2)) +
                                        Gbk("=…”，设定的常量即 ") + std::string(name) + Gbk("（以 # 开头的行是注释）"));
    }
    rules.push_back(ReadRule(content, number));
  }
  return rules;
}

std::vector<std::string> ExtractedNames(const std::vector<TExtractionRule>& rules) {
  std::vector<std::string> names;
  for (const TExtractionRule& rule : rules) {
    const bool known = std::any_of(names.begin(), names.end(),
                                   [&rule](const std::string& name) { return text::EqualsNoCase(name, rule.Name); });
    if (!known) names.push_back(rule.Name);
  }
  return names;
}

const std::string& TAnswerReading::Utf8() {
  if (!utf8_) utf8_ = text::AnsiToUtf8(answer_.Text);
  return *utf8_;
}

const nlohmann::json* TAnswerReading::Json() {
  if (!json_) json_ = nlohmann::json::parse(Utf8(), nullptr, false);
  return json_->is_discarded() ? nullptr : &*json_;
}

std::optional<std::string> TAnswerReading::CookieOfAnswer(std::string_view name) const {
  std::optional<std::string> value;
  for (const std::string& line : answer_.Session.LastResponseHeaders()) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string_view field(line);
    if (!text::EqualsNoCase(text::TrimSpacesAndTabs(field.substr(0, colon)), "Set-Cookie")) continue;
    const std::string_view cookie = field.substr(colon + 1);
    // A later Set-Cookie of the name replaces an earlier one, as it does in the jar.
    if (auto pair = PairValue(cookie.substr(0, std::min(cookie.find(';'), cookie.size())), name)) value = pair;
  }
  return value;
}

TExtraction Extract(const TExtractionRule& rule, TAnswerReading& answer, const TCookieJar* jar) {
  switch (rule.Kind) {
    case TExtractionKind::Status:
      return Taken(std::to_string(answer.Answer().Session.LastResult().Status));
    case TExtractionKind::Json: {
      const nlohmann::json* document = answer.Json();
      if (document == nullptr) {
        return Failed(Gbk("提取失败：返回的不是 JSON，无法按 ") + rule.Argument + Gbk(" 提取"));
      }
      const nlohmann::json* value = rule.Path->Find(*document);
      if (value == nullptr) return Failed(NotFound(rule.Argument));
      return Taken(text::Utf8ToAnsi(text::JsonValueText(*value)));
    }
    case TExtractionKind::Header:
      if (auto value = HeaderValue(answer.Answer().Session.LastResponseHeaders(), rule.Argument)) {
        return Taken(std::move(*value));
      }
      return Failed(NotFound(Gbk("响应头 ") + rule.Argument));
    case TExtractionKind::Cookie:
      if (auto value = answer.CookieOfAnswer(rule.Argument)) return Taken(std::move(*value));
      if (jar != nullptr) {
        if (auto value = JarCookie(*jar, answer.Answer().Url, rule.Argument)) return Taken(std::move(*value));
      }
      return Failed(NotFound("Cookie " + rule.Argument));
    case TExtractionKind::Regex:
      try {
        const std::optional<text::TRegexMatch> match = rule.Regex->Search(answer.Utf8());
        if (!match) return Failed(Gbk("提取失败：正则 ") + rule.Argument + Gbk(" 无匹配"));
        const std::string_view found =
            match->Groups.empty() ? match->Whole : match->Groups.front().value_or(std::string_view());
        return Taken(text::Utf8ToAnsi(found));
      } catch (const text::ERegexLimit&) {
        return Failed(Gbk("提取失败：正则 ") + rule.Argument + Gbk(" 超出匹配的工作量限制，已放弃"));
      }
  }
  return Failed(NotFound(rule.Argument));
}

TExtractionStep::TExtractionStep(std::vector<TExtractionRule> rules, std::shared_ptr<TSessionValues> values,
                                 const TCookieJar* jar)
    : rules_(std::move(rules)), values_(std::move(values)), jar_(jar) {}

std::string TExtractionStep::AfterAnswer(const TAnswer& answer, IRequestLog& log) {
  TAnswerReading reading(answer);
  std::string failure;
  for (const TExtractionRule& rule : rules_) {
    TExtraction taken = Extract(rule, reading, jar_);
    if (!taken.Value) {
      if (failure.empty()) failure = std::move(taken.Failure);
      continue;
    }
    log.Append(ExtractionLogLine(rule.Name, *taken.Value));
    if (values_) values_->Set(rule.Name, std::move(*taken.Value));
  }
  return failure;
}

std::string ExtractionLogLine(std::string_view name, std::string_view value, std::size_t maxCharacters) {
  static const std::string mark = Gbk("【提取】");
  static const std::string ellipsis = Gbk("…");
  if (name.size() > 2 && name.front() == '#' && name.back() == '#') name = name.substr(1, name.size() - 2);
  std::string line = mark + std::string(name) + " = ";
  std::size_t characters = 0;
  for (std::size_t at = 0; at < value.size(); ++characters) {
    if (characters == maxCharacters) {
      line += ellipsis;
      break;
    }
    const std::size_t next = text::GbkBoundaryAtOrAfter(value, at, at + 1);
    switch (value[at]) {
      case '\r':
        line += "\\r";
        break;
      case '\n':
        line += "\\n";
        break;
      case '\t':
        line += "\\t";
        break;
      default:
        line.append(value.substr(at, next - at));
    }
    at = next;
  }
  return line;
}

}  // namespace quillmox::request
