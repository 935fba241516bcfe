#define PCRE2_CODE_UNIT_WIDTH 8
#include "core/text/Regex.h"

#include <pcre2.h>

#include <array>

namespace quillmox::text {
namespace {

struct TCodeFree {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct TMatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct TMatchContextFree {
  void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};

std::string ErrorText(int code) {
  std::array<PCRE2_UCHAR, 256> buffer{};
  const int length = pcre2_get_error_message(code, buffer.data(), buffer.size());
  if (length < 0) return "error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(length));
}

}  // namespace

struct TRegex::TCompiled {
  std::unique_ptr<pcre2_code, TCodeFree> Code;
  std::unique_ptr<pcre2_match_context, TMatchContextFree> Context;
};

TRegex::TRegex(std::string_view pattern, TRegexLimits limits)
    : pattern_(pattern), limits_(limits), compiled_(std::make_unique<TCompiled>()) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  // MATCH_INVALID_UTF: answers are not always valid UTF-8, and PCRE2 would otherwise refuse them.
  compiled_->Code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(),
                                      PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr));
  if (!compiled_->Code) {
    throw ERegexSyntax("regular expression error at offset " + std::to_string(offset) + ": " + ErrorText(error),
                       offset);
  }
  std::uint32_t captures = 0;
  pcre2_pattern_info(compiled_->Code.get(), PCRE2_INFO_CAPTURECOUNT, &captures);
  groups_ = captures;
  compiled_->Context.reset(pcre2_match_context_create(nullptr));
  if (!compiled_->Context) throw std::bad_alloc();
  pcre2_set_match_limit(compiled_->Context.get(), limits_.MatchSteps);
  pcre2_set_depth_limit(compiled_->Context.get(), limits_.MatchSteps);
  pcre2_set_heap_limit(compiled_->Context.get(), limits_.HeapKiB);
}

TRegex::TRegex(TRegex&&) noexcept = default;
TRegex& TRegex::operator=(TRegex&&) noexcept = default;
TRegex::~TRegex() = default;

std::optional<TRegexMatch> TRegex::Search(std::string_view subject) const {
  const std::unique_ptr<pcre2_match_data, TMatchDataFree> data(
      pcre2_match_data_create_from_pattern(compiled_->Code.get(), nullptr));
  if (!data) throw std::bad_alloc();
  const int rc = pcre2_match(compiled_->Code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0,
                             data.get(), compiled_->Context.get());
  if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
  if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT) {
    throw ERegexLimit("the regular expression needs more work than allowed on this subject");
  }
  if (rc < 0) throw std::runtime_error("regular expression match failed: " + ErrorText(rc));
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
  const auto group = [&](std::size_t i) -> std::optional<std::string_view> {
    if (i >= static_cast<std::size_t>(rc) || ovector[2 * i] == PCRE2_UNSET) return std::nullopt;
    return subject.substr(ovector[2 * i], ovector[2 * i + 1] - ovector[2 * i]);
  };
  TRegexMatch match;
  match.Whole = group(0).value_or(std::string_view{});
  match.Groups.reserve(groups_);
  for (std::size_t i = 1; i <= groups_; ++i) match.Groups.push_back(group(i));
  return match;
}

}  // namespace quillmox::text
