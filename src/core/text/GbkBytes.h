#pragma once
// The bytes of code page 936 (GBK) text: which byte starts a double-byte character, which bytes
// may follow it, and where the characters counted from a known start reach a position. Every
// reader that steps over whole characters asks these.
#include <cstddef>
#include <string_view>

namespace quillmox::text {

// A lead byte of a double-byte character: 0x81-0xFE. Single bytes are 0x00-0x80 and 0xFF.
constexpr bool IsGbkLeadByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x81 && b <= 0xFE;
}

// A byte that completes a character after a lead byte: 0x40-0xFE. The ASCII letters, '\\', '['
// and ']' are among them, so a byte test that ignores the lead byte before them misreads text.
constexpr bool IsGbkTrailByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x40 && b <= 0xFE;
}

// The first character boundary at or after `position`, walking from `from` (a character's start):
// a lead byte takes the byte after it whatever that is, when there is one. Never past the end.
constexpr std::size_t GbkBoundaryAtOrAfter(std::string_view text, std::size_t from, std::size_t position) {
  std::size_t at = from;
  while (at < position && at < text.size()) at += IsGbkLeadByte(text[at]) && at + 1 < text.size() ? 2 : 1;
  return at;
}

}  // namespace quillmox::text
