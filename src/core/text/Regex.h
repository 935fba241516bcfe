#pragma once
// Regular expressions on answers (PCRE2, UTF-8). The patterns are the user's, the subjects come from
// servers: a match gives up past a bounded amount of work instead of running for minutes on a
// pattern that backtracks without end, and the error says so.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillmox::text {

// A pattern that does not compile; the text (ASCII) names the offset and what PCRE2 said.
class ERegexSyntax : public std::runtime_error {
 public:
  ERegexSyntax(const std::string& message, std::size_t offset) : std::runtime_error(message), offset_(offset) {}
  std::size_t Offset() const { return offset_; }

 private:
  std::size_t offset_;
};

// A match that was given up: the pattern needed more than the limits allow on this subject.
class ERegexLimit : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TRegexLimits {
  // PCRE2's match limit: calls of its internal match function, roughly the backtracking steps. A
  // well-behaved pattern needs a few per subject byte; ten million is about a second of work.
  std::uint32_t MatchSteps = 10'000'000;
  // Memory of the backtracking stack.
  std::uint32_t HeapKiB = 64 * 1024;
};

struct TRegexMatch {
  std::string_view Whole;
  // Group 1 and up; a group that took no part in the match is empty.
  std::vector<std::optional<std::string_view>> Groups;
};

class TRegex {
 public:
  // The pattern is UTF-8; a subject that is not valid UTF-8 is still searched (its bad bytes never
  // match). Throws ERegexSyntax.
  explicit TRegex(std::string_view pattern, TRegexLimits limits = {});
  TRegex(TRegex&&) noexcept;
  TRegex& operator=(TRegex&&) noexcept;
  ~TRegex();

  // The first match in the subject (views into it), none when there is no match. Throws ERegexLimit.
  std::optional<TRegexMatch> Search(std::string_view subject) const;
  std::size_t GroupCount() const { return groups_; }
  const std::string& Pattern() const { return pattern_; }

 private:
  struct TCompiled;
  std::string pattern_;
  TRegexLimits limits_;
  std::unique_ptr<TCompiled> compiled_;
  std::size_t groups_ = 0;
};

}  // namespace quillmox::text
