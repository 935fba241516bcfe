#pragma once
// The text codecs of the conversion menu, the token expansion and the AES text layer. Every function
// is pure and reentrant. Inputs and outputs are byte strings; "ANSI text" is code page 936.
//
// Searches for a marker compare bytes, but a replacement only ever happens where a code page 936
// character begins, so the trail byte of a double-byte character never starts a match. Every codec
// runs in one pass over its input (time linear in the input length).
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillmox::text {

// Raised by UrlDecode; its text is "Invalid hex digit in URL".
class EUrlDecodeError : public std::invalid_argument {
 public:
  EUrlDecodeError() : std::invalid_argument("Invalid hex digit in URL") {}
};

// "+" becomes a space, "%XX" (either case) the byte XX, every other byte is copied. A "%" without two
// hex digits after it fails the whole operation (EUrlDecodeError, no output).
std::string UrlDecode(std::string_view ansi);

// Every byte becomes "%XX" (upper-case hex).
std::string UrlEncodeAll(std::string_view bytes);

// A space becomes "+", "(", ")", digits and ASCII letters stay, every other byte becomes "%XX".
std::string UrlEncodeForm(std::string_view bytes);

// Decodes "\u" + four hex digits. Each "\u" found starts a chunk of six bytes (fewer at the end);
// a chunk that is not "\u" + four hex digits vanishes together with its bytes.
std::string UnicodeEscapeDecode(std::string_view ansi);

// Decodes "&#" number ";" with the number read by ParseInteger (so "&#x4E2D;" decodes too). A
// number of fewer than five bytes, or one that does not read, removes the reference. A number of n
// bytes gives its character n/5 times (rounded down). A value from 65536 to 0x10FFFF is a character
// GBK lacks and gives "?"; a negative value or one beyond 0x10FFFF gives nothing. An "&#" with no ";"
// after it stays in the result as it stands, with everything after it.
std::string CharRefDecode(std::string_view ansi);

// The character of one UTF-16 code unit as ANSI text; "?" when GBK lacks it (lone surrogates too).
std::string CodeUnitToAnsi(std::uint16_t unit);
// The same bytes appended to `out`, for the streaming decoders.
void AppendCodeUnitAnsi(std::string& out, std::uint16_t unit);

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string Base64Encode(std::string_view bytes);

// Lenient Base64 that never fails: up to two final "=" are dropped, every other character outside
// the alphabet counts as the value -1 (all bits set), a final single character is ignored.
std::string Base64Decode(std::string_view text);

// "&amp;", "&nbsp;", "&apos;", "&lt;", "&gt;", "&quot;" and the two characters "\n" replaced in that
// order (each step over the result of the one before), then bytes 0x00-0x20 trimmed at both ends.
std::string HtmlUnescape(std::string_view ansi);

// Every occurrence of `from` (non-empty) replaced by `to`, left to right, matching only where a code
// page 936 character of `text` begins; the search goes on after each replaced occurrence.
std::string ReplaceAllAtCharacters(std::string_view text, std::string_view from, std::string_view to);

}  // namespace quillmox::text
