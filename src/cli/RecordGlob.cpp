#include "cli/RecordGlob.h"

#include <string>

#include "core/text/AnsiText.h"

namespace quillmox::cli {
namespace {

char16_t Folded(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// The set at pattern[at] (just past "["): whether `c` is in it, and where the pattern goes on. A
// "[" without its "]" stands for itself.
bool InSet(std::u16string_view pattern, std::size_t& at, char16_t c, bool& isSet) {
  std::size_t i = at;
  const bool negated = i < pattern.size() && (pattern[i] == u'!' || pattern[i] == u'^');
  if (negated) ++i;
  bool found = false;
  for (bool first = true; i < pattern.size() && (first || pattern[i] != u']'); first = false) {
    char16_t low = pattern[i++];
    if (low == u'\\' && i < pattern.size()) low = pattern[i++];
    char16_t high = low;
    if (i + 1 < pattern.size() && pattern[i] == u'-' && pattern[i + 1] != u']') {
      high = pattern[i + 1];
      i += 2;
    }
    if (Folded(c) >= Folded(low) && Folded(c) <= Folded(high)) found = true;
  }
  isSet = i < pattern.size();
  if (!isSet) return c == u'[';
  at = i + 1;
  return found != negated;
}

// Backtracking over the last star only: linear in the name for each star.
bool Matches(std::u16string_view pattern, std::u16string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starP = std::u16string_view::npos;
  std::size_t starN = 0;
  while (n < name.size()) {
    bool step = false;
    std::size_t next = p + 1;
    if (p < pattern.size()) {
      const char16_t c = pattern[p];
      if (c == u'*') {
        starP = p++;
        starN = n;
        continue;
      }
      if (c == u'?') {
        step = true;
      } else if (c == u'[') {
        bool isSet = false;
        std::size_t at = p + 1;
        step = InSet(pattern, at, name[n], isSet);
        if (isSet) next = at;
      } else if (c == u'\\' && p + 1 < pattern.size()) {
        step = Folded(pattern[p + 1]) == Folded(name[n]);
        next = p + 2;
      } else {
        step = Folded(c) == Folded(name[n]);
      }
    }
    if (step) {
      p = next;
      ++n;
    } else if (starP != std::u16string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

}  // namespace

bool GlobMatches(std::string_view pattern, std::string_view name) {
  std::u16string p;
  std::u16string n;
  if (!text::DecodeUtf8(pattern, p) || !text::DecodeUtf8(name, n)) return false;
  return Matches(p, n);
}

}  // namespace quillmox::cli
