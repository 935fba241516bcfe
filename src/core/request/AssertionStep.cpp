#include "core/request/AssertionStep.h"

#include <algorithm>

#include "core/request/CookieJar.h"
#include "core/request/DveThread.h"
#include "core/request/MyQQ.h"
#include "core/request/Url.h"
#include "core/text/AnsiText.h"

namespace quillmox::request {
namespace {

// The value of the cookie of that name in a Cookie header value ("a=1; b=2").
std::optional<std::string> CookieValue(std::string_view header, std::string_view name) {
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

TAssertionStep::TAssertionStep(std::vector<TAssertion> assertions, const TCookieJar* jar)
    : assertions_(std::move(assertions)), jar_(jar) {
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
  if (jar_ != nullptr) {
    const std::optional<TUrl> url = ParseUrl(answer.Url);
    facts.Cookie = [this, url](std::string_view name) -> std::optional<std::string> {
      if (!url) return std::nullopt;
      return CookieValue(jar_->CookieHeader(*url), name);
    };
  }
  results_ = CheckAnswer(assertions_, facts);
  std::string lines;
  for (const TAssertionResult& checked : results_) {
    if (!lines.empty()) lines += "\r\n";
    lines += AssertionLine(checked);
  }
  if (!lines.empty()) log.Append(lines);
  return AssertionFailureCause(results_);
}

std::vector<TAssertionResult> TAssertionStep::TakeResults() { return std::exchange(results_, {}); }

std::string AssertionLine(const TAssertionResult& result) {
  static const std::string passed = text::Gbk("√ ");
  static const std::string failed = text::Gbk("× ");
  if (result.Ok) return passed + result.Text;
  return failed + result.Text + text::Gbk("（实际 ") + result.Actual + text::Gbk("）");
}

std::string AssertionFailureCause(const std::vector<TAssertionResult>& results) {
  const auto first = std::find_if(results.begin(), results.end(), [](const TAssertionResult& r) { return !r.Ok; });
  if (first == results.end()) return {};
  std::string cause = text::Gbk("断言失败：") + first->Text + text::Gbk("（实际 ") + first->Actual + text::Gbk("）");
  const auto failed = std::count_if(results.begin(), results.end(), [](const TAssertionResult& r) { return !r.Ok; });
  if (failed > 1) cause += text::Gbk("等 ") + std::to_string(failed) + text::Gbk(" 项");
  return cause;
}

}  // namespace quillmox::request
