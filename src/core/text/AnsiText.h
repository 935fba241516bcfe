#pragma once
// The program's text is "ANSI text": std::string holding code page 936 (GBK) bytes. These are the
// only crossings between it and Unicode.
#include <cstddef>
#include <string>
#include <string_view>

namespace quillmox::text {

// Code page 936 to UTF-16 through the exact Windows table (0x80 is the euro sign). Bytes that form
// no character become U+FFFD. A GB18030 four-byte sequence (GbkBytes.h), which code page 936 never
// forms, is read as the character GB18030 gives it: the form UnicodeToAnsiKeepingAll writes for a
// character that code page 936 lacks. One that GB18030 leaves unassigned reads as before.
std::u16string AnsiToUnicode(std::string_view ansi);

// UTF-16 to code page 936; every character that GBK lacks (and any lone surrogate) becomes '?'.
std::string UnicodeToAnsi(std::u16string_view unicode);

// UTF-16 to ANSI text that loses no character: what UnicodeToAnsi gives for every character code
// page 936 has, the GB18030 four-byte sequence for one it lacks (hangul, the CJK extensions, emoji),
// '?' only for a lone surrogate and the few characters that GB18030 gives two bytes but code page
// 936 none. Appended to `ansi`.
void AppendUnicodeAsAnsiKeepingAll(std::u16string_view unicode, std::string& ansi);
std::string UnicodeToAnsiKeepingAll(std::u16string_view unicode);

// ANSI text to UTF-8, each character of AnsiToUnicode as its one to four UTF-8 bytes.
std::string AnsiToUtf8(std::string_view ansi);

// UTF-8 to ANSI text, '?' for what GBK lacks. Any ill-formed UTF-8 (a sequence cut short, a missing
// or stray continuation byte, an overlong form, an encoded surrogate, a value past U+10FFFF) makes
// the whole result empty. A character beyond U+FFFF becomes a single '?'.
std::string Utf8ToAnsi(std::string_view utf8);
// The text past `from` replaced by what Utf8ToAnsi makes of it, converted slice by slice in the
// room the text takes: no character's GBK form is longer than its UTF-8 form, so the converted
// bytes never overtake those still to be read, and a long text is never held twice. `sliceBytes`
// only sets how much is read at a time. On an exception the text past `from` is unspecified.
void Utf8ToAnsiInPlace(std::string& text, std::size_t from = 0, std::size_t sliceBytes = std::size_t{64} << 10);

// The program's own UTF-8 text, such as a message literal of its source, as ANSI text: what
// Utf8ToAnsi gives, named for what comes back.
inline std::string Gbk(std::string_view utf8) { return Utf8ToAnsi(utf8); }

// Strict UTF-8 to UTF-16 by the same rules; false on ill-formed input.
bool DecodeUtf8(std::string_view utf8, std::u16string& out);
// As DecodeUtf8, as far as the text is well-formed: the length of the longest start of it made of
// whole well-formed sequences (the whole length when all is well-formed), whose UTF-16 is `out`.
std::size_t DecodeUtf8Prefix(std::string_view utf8, std::u16string& out);

}  // namespace quillmox::text

namespace quillmox::text {

// A file-system name (UTF-8 on this platform) as ANSI text for messages; a name that is not valid
// UTF-8 is passed through unchanged.
std::string FileNameToAnsi(std::string_view utf8Name);

}  // namespace quillmox::text
