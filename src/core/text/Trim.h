#pragma once
// The program's trims, each named by the bytes it takes off the ends of a text. Different texts
// are trimmed of different sets (a header value keeps a control byte that a form field loses), so
// every trim says its set. None of the sets holds a byte of a code page 936 double-byte character
// (trail bytes start at 0x40), so no character is ever cut.
#include <string>
#include <string_view>

namespace quillmox::text {

// Bytes 0x00-0x20: the controls and the space (DEL and bytes from 0x80 up are not among them).
constexpr bool IsControlOrSpace(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// The space and the tab: HTTP's optional white space.
constexpr bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

// The space, tab, vertical tab, form feed and CR: C's white space less the line feed, which ends a
// line of a profile file before any trim sees it.
constexpr bool IsWhiteSpaceExceptLineFeed(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

namespace trim_detail {

template <bool (*Taken)(char)>
constexpr std::string_view TrimFront(std::string_view text) {
  while (!text.empty() && Taken(text.front())) text.remove_prefix(1);
  return text;
}

template <bool (*Taken)(char)>
constexpr std::string_view TrimBothEnds(std::string_view text) {
  text = TrimFront<Taken>(text);
  while (!text.empty() && Taken(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace trim_detail

// IsControlOrSpace bytes off both ends: how form fields, record names, the proxy server and
// unescaped HTML are trimmed.
inline std::string TrimControlsAndSpaces(std::string_view text) {
  return std::string(trim_detail::TrimBothEnds<IsControlOrSpace>(text));
}

// Spaces and tabs off both ends: header names and values, cookie attributes and the words of a
// curl command, where a control byte is part of the text.
constexpr std::string_view TrimSpacesAndTabs(std::string_view text) {
  return trim_detail::TrimBothEnds<IsSpaceOrTab>(text);
}

// Spaces and tabs off the front only.
constexpr std::string_view TrimLeadingSpacesAndTabs(std::string_view text) {
  return trim_detail::TrimFront<IsSpaceOrTab>(text);
}

// IsWhiteSpaceExceptLineFeed bytes off both ends: the section names, keys and values of the
// profile files.
constexpr std::string_view TrimWhiteSpaceExceptLineFeed(std::string_view text) {
  return trim_detail::TrimBothEnds<IsWhiteSpaceExceptLineFeed>(text);
}

}  // namespace quillmox::text
