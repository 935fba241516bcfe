/*
 * Checks a run's assertions against an answer and reports the outcome as a log entry, as the cause
 * that fails the send, and as results kept for a later caller. AfterAnswer gathers the facts of
 * the send, has LinesNow put the constants' current values into the lines, hands both to
 * CheckAnswer and formats what comes back. assertions_, refusals_ and results_ share one index, so
 * a line that no longer reads replaces its own result. results_ stays until TakeResults empties it
 * or the next answer overwrites it.
 */
#include "core/request/AssertionStep.h"

#include <algorithm>

#include "core/request/CookieJar.h"
#include "core/request/DveThread.h"
#include "core/request/Expansion.h"
#include "core/request/MyQQ.h"
#include "core/request/SessionValues.h"
#include "core/request/Url.h"
#include "core/text/AnsiText.h"
#include "core/text/Trim.h"

namespace quillmox::request {
namespace {

// A line with its constants' values in it stays short of this.
constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;

// The value of the cookie of that name in a Cookie header value ("a=1; b=2").
std::optional<std::string> CookieValue(std::string_view header, std::string_view name) {
  // In "a=1; b=2" the first pair ends at 3 and the next starts at 5; the last pair ends at the
  // header's size, which pushes start past it and ends the loop. A pair without '=' is all name
  // and has an empty value. The first pair of that name wins.
  for (std::size_t start = 0; start < header.size();) {
    std::size_t end = header.find("; ", start);
    if (end == std::string_view::npos) end = header.size();
    const std::string_view pair = header.substr(start, end - start);
    const std::size_t equals = pair.find('=');
    if (pair.substr(0, equals) == name) {
      return std::string(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
    }
    start = end + 2;
  }
  return std::nullopt;
}

}  // namespace

TAssertionValues ContextValues(const TRequestContext& context) {
  return [config = context.Config, store = context.SessionValues.Store] {
    // LinesNow replaces in this order, so a session value takes a name before a Config.ini
    // constant of the same name can.
    std::vector<records::Constant> values = store ? store->Values() : std::vector<records::Constant>();
    if (config != nullptr) {
      std::vector<records::Constant> table = records::ReadConstants(*config);
      values.insert(values.end(), std::make_move_iterator(table.begin()), std::make_move_iterator(table.end()));
    }
    return values;
  };
}

TAssertionStep::TAssertionStep(std::vector<TAssertion> assertions, const TCookieJar* jar, TAssertionValues values)
    : assertions_(std::move(assertions)), jar_(jar), values_(std::move(values)) {
  checksStatus_ = std::any_of(assertions_.begin(), assertions_.end(),
                              [](const TAssertion& assertion) { return assertion.Subject == TAssertSubject::Status; });
}

std::string TAssertionStep::AfterAnswer(const TAnswer& answer, IRequestLog& log) {
  const TSendResult& result = answer.Session.LastResult();
  TAnswerFacts facts;
  facts.Status = result.Status;
  facts.ElapsedMs = result.ElapsedMs;
  facts.BodyBytes = result.BodyBytes;
  facts.Text = answer.Text;
  facts.Headers = &answer.Session.LastResponseHeaders();
  // Without a jar facts.Cookie stays empty, and with a URL that does not parse it finds nothing; a
  // cookie assertion then sees a missing cookie.
  if (jar_ != nullptr) {
    const std::optional<TUrl> url = ParseUrl(answer.Url);
    facts.Cookie = [this, url](std::string_view name) -> std::optional<std::string> {
      if (!url) return std::nullopt;
      return CookieValue(jar_->CookieHeader(*url), name);
    };
  }
  results_ = CheckAnswer(LinesNow(), facts);
  for (std::size_t i = 0; i < results_.size(); ++i) {
    if (refusals_[i]) results_[i] = std::move(*refusals_[i]);
  }
  std::string lines;
  for (const TAssertionResult& checked : results_) {
    if (!lines.empty()) lines += "\r\n";
    lines += AssertionLine(checked);
  }
  if (!lines.empty()) log.Append(lines);
  return AssertionFailureCause(results_);
}

std::vector<TAssertion> TAssertionStep::LinesNow() {
  // Sized before the early return below, since AfterAnswer indexes refusals_ for every result.
  refusals_.assign(assertions_.size(), std::nullopt);
  const bool anyConstants =
      std::any_of(assertions_.begin(), assertions_.end(), [](const TAssertion& a) { return a.HasConstants; });
  if (!anyConstants) return assertions_;
  const std::vector<records::Constant> values = values_ ? values_() : std::vector<records::Constant>();
  std::vector<TAssertion> now = assertions_;
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (!now[i].HasConstants) continue;
    std::string line = now[i].Text;
    for (const records::Constant& value : values) line = ReplaceAllNoCase(line, value.Name, value.Value, kMaxLineBytes);
    try {
      // Read as written, so that a '#' brought in by a value is not taken for a placeholder. On a
      // refusal now[i] keeps its earlier reading, whose result AfterAnswer replaces with the
      // refusal.
      now[i] = ParseAssertionAsWritten(line, {});
    } catch (const EAssertionSyntax& error) {
      // A value made the line unreadable: it fails, saying why.
      refusals_[i] = TAssertionResult{text::TrimControlsAndSpaces(line), false, error.what()};
    } catch (const std::length_error&) {
      refusals_[i] = TAssertionResult{now[i].Text, false, text::Gbk("常量的值过长")};
    }
  }
  return now;
}

std::vector<TAssertionResult> TAssertionStep::TakeResults() { return std::exchange(results_, {}); }

std::string AssertionLine(const TAssertionResult& result) {
  // Code page 936 has neither mark; the log carries them as their GB18030 four-byte forms.
  static const std::string passed = text::UnicodeToAnsiKeepingAll(u"\u2714 ");
  static const std::string failed = text::UnicodeToAnsiKeepingAll(u"\u2718 ");
  if (result.Ok) return passed + result.Text;
  return failed + result.Text + text::Gbk("（实际 ") + result.Actual + text::Gbk("）");
}

std::string AssertionFailureCause(const std::vector<TAssertionResult>& results) {
  const auto first = std::find_if(results.begin(), results.end(), [](const TAssertionResult& r) { return !r.Ok; });
  if (first == results.end()) return {};
  std::string cause = text::Gbk("断言失败：") + first->Text + text::Gbk("（实际 ") + first->Actual + text::Gbk("）");
  // One failure is named alone; with three, the first is named and "等 3 项" follows, the count
  // including the first.
  const auto failed = std::count_if(results.begin(), results.end(), [](const TAssertionResult& r) { return !r.Ok; });
  if (failed > 1) cause += text::Gbk("等 ") + std::to_string(failed) + text::Gbk(" 项");
  return cause;
}

}  // namespace quillmox::request
