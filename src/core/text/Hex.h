#pragma once
// Hexadecimal digits: written upper-case, as every "%XX", "=XX" and "\xXX" escape, the AES hex text
// and the file digests are, or lower-case, as the MD5 token is; read in either case.
#include <string>
#include <string_view>

namespace quillmox::text {

inline constexpr char kUpperHexDigits[] = "0123456789ABCDEF";
inline constexpr char kLowerHexDigits[] = "0123456789abcdef";

// Appends the byte as two upper-case hex digits.
inline void AppendUpperHex(std::string& out, unsigned char byte) {
  out += kUpperHexDigits[byte >> 4];
  out += kUpperHexDigits[byte & 0x0F];
}

// Every byte as two hex digits taken from `digits`.
inline std::string HexWithDigits(std::string_view bytes, const char (&digits)[17]) {
  std::string out(bytes.size() * 2, '0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    out[2 * i] = digits[byte >> 4];
    out[2 * i + 1] = digits[byte & 0x0F];
  }
  return out;
}

inline std::string UpperHex(std::string_view bytes) { return HexWithDigits(bytes, kUpperHexDigits); }
inline std::string LowerHex(std::string_view bytes) { return HexWithDigits(bytes, kLowerHexDigits); }

// The value of a hex digit of either case, -1 for any other byte.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace quillmox::text
