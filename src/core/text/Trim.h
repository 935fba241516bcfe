#pragma once
#include <string>
#include <string_view>

namespace quillmox::text {

// The text without its leading and trailing bytes 0x00-0x20 (the controls and the space): how form
// fields, record names, the proxy server and unescaped HTML are trimmed. No byte of a code page 936
// double-byte character is among them (trail bytes start at 0x40), so no character is ever cut.
inline std::string TrimBlanks(std::string_view text) {
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace quillmox::text
