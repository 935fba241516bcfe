#include "core/request/StatusTone.h"

#include <string>

#include "core/request/SendReport.h"
#include "core/text/AnsiText.h"

namespace quillmox::request {
namespace {

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

// The classes of a status code; anything else says nothing.
TStatusTone ToneOfCode(int code) {
  if (code >= 200 && code < 300) return TStatusTone::Success;
  if (code >= 300 && code < 400) return TStatusTone::Redirect;
  if (code >= 400 && code < 500) return TStatusTone::ClientError;
  if (code >= 500 && code < 600) return TStatusTone::ServerError;
  return TStatusTone::None;
}

}  // namespace

TStatusTone ToneOfStatusLine(std::string_view line) {
  if (!StartsWith(line, StatusMark())) return TStatusTone::None;
  static const std::string separator = text::Gbk(" · ");
  static const std::string failed = text::Gbk("失败：");
  static const std::string failedAfterStatus = text::Gbk("，失败：");
  // The causes the answer steps add as parts of their own (ExtractionRules.cpp, AssertionStep.cpp).
  static const std::string stepFailures[] = {text::Gbk("提取失败："), text::Gbk("断言失败：")};
  std::string_view rest = line.substr(StatusMark().size());
  // A space never stands inside a GBK character, so each part starts where a character does.
  std::size_t end = rest.find(separator);
  const std::string_view first = rest.substr(0, end);
  const std::size_t space = first.find(' ');
  if (space == std::string_view::npos) return TStatusTone::None;
  const std::string_view outcome = first.substr(space + 1);
  if (StartsWith(outcome, failed) || outcome.find(failedAfterStatus) != std::string_view::npos) {
    return TStatusTone::Failure;
  }
  while (end != std::string_view::npos) {
    rest = rest.substr(end + separator.size());
    for (const std::string& step : stepFailures) {
      if (StartsWith(rest, step)) return TStatusTone::Failure;
    }
    end = rest.find(separator);
  }
  int code = 0;
  std::size_t digits = 0;
  while (digits < outcome.size() && digits < 3 && outcome[digits] >= '0' && outcome[digits] <= '9') {
    code = code * 10 + (outcome[digits] - '0');
    ++digits;
  }
  if (digits != 3 || (outcome.size() > 3 && outcome[3] != ' ')) return TStatusTone::None;
  return ToneOfCode(code);
}

}  // namespace quillmox::request
