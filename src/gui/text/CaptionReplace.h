#pragma once
// Replace-all over ANSI text with ASCII letters compared regardless of case, matching only where a
// code page 936 character begins (a trail byte never starts a match nor is folded). The menu's arrow
// captions are switched with it.
#include <string>
#include <string_view>

#include "text/AsciiCase.h"

namespace quillmox::gui {

inline std::string ReplaceAllNoCase(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.size() - i >= from.size() && text::EqualsNoCase(text.substr(i, from.size()), from)) {
      out += to;
      i += from.size();
      continue;
    }
    const std::size_t step = (text::IsGbkLeadByte(text[i]) && i + 1 < text.size()) ? 2 : 1;
    out.append(text.substr(i, step));
    i += step;
  }
  return out;
}

}  // namespace quillmox::gui
