#pragma once
// The stored form of a text that a profile-file value cannot hold as it is.
#include <string>
#include <string_view>

namespace quillmox::records {

// Marks a value in the escaped form.
inline constexpr std::string_view kEscapedTextPrefix = "\\:";

// A text that reads back unchanged from a value line is stored as it is. Any other text (a line
// break or another control character, a blank at either end, enclosing quotes, or the prefix
// itself at the start) is stored as the prefix "\:" followed by the text with "\\" for a
// backslash, "\r", "\n", "\t" and "\xHH" for control characters, and "\x20" for a blank at
// either end. Double-byte characters are copied whole.
std::string EncodeStoredText(std::string_view text);

// The inverse: a value without the prefix is the text itself; an unknown or cut-off escape is
// kept as it stands.
std::string DecodeStoredText(std::string_view stored);

}  // namespace quillmox::records
