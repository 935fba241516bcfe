#pragma once
#include <string>
#include <string_view>

#include "core/text/GbkBytes.h"

namespace quillmox::text {

constexpr char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// GBK trail bytes include the ASCII letters, so case folding steps over whole characters and never
// folds a trail byte.

// Equality of two code page 936 texts with ASCII letters compared regardless of case.
constexpr bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (IsGbkLeadByte(a[i]) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
    } else if (AsciiLower(a[i]) != AsciiLower(b[i])) {
      return false;
    }
  }
  return true;
}

// The text with ASCII letters lower-cased, stepping over the two bytes of a GBK character.
inline std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (IsGbkLeadByte(out[i]) && i + 1 < out.size()) {
      ++i;
    } else {
      out[i] = AsciiLower(out[i]);
    }
  }
  return out;
}

}  // namespace quillmox::text
