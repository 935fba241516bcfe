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

// The second and fourth byte of a GB18030 four-byte sequence: an ASCII digit.
constexpr bool IsGbFourByteDigit(char c) { return c >= '0' && c <= '9'; }

// A GB18030 four-byte sequence starts at `at`: a lead byte, a digit, a lead byte, a digit. Code page
// 936 has no such character (a lead byte before a digit is no pair of its), so the program's text
// carries one for a character of an answer that code page 936 lacks.
constexpr bool IsGbFourByteSequence(std::string_view text, std::size_t at) {
  return at + 4 <= text.size() && IsGbkLeadByte(text[at]) && IsGbFourByteDigit(text[at + 1]) &&
         IsGbkLeadByte(text[at + 2]) && IsGbFourByteDigit(text[at + 3]);
}

// The length of the character that starts at `at`: four for a four-byte sequence, two for a lead
// byte with a byte after it (whatever that is), one otherwise.
constexpr std::size_t GbkCharacterLength(std::string_view text, std::size_t at) {
  if (!IsGbkLeadByte(text[at]) || at + 1 >= text.size()) return 1;
  return IsGbFourByteSequence(text, at) ? 4 : 2;
}

// The first character boundary at or after `position`, walking from `from` (a character's start)
// by GbkCharacterLength. Never past the end.
constexpr std::size_t GbkBoundaryAtOrAfter(std::string_view text, std::size_t from, std::size_t position) {
  std::size_t at = from;
  while (at < position && at < text.size()) at += GbkCharacterLength(text, at);
  return at;
}

}  // namespace quillmox::text
