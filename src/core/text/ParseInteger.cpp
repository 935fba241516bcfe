/*
 * Reads signed 32-bit and 64-bit integers in decimal or hexadecimal with one shared template.
 * Leading spaces, then a sign, then a prefix "$", "x" or "0x" are accepted in that order, and the
 * digits must run to the end of the text. The Try forms return nothing on failure, and the others
 * throw with the text quoted.
 */
#include "core/text/ParseInteger.h"

#include <stdexcept>
#include <string>

#include "core/text/Hex.h"

namespace quillmox::text {
namespace {

// Bits is 32 or 64. The hexadecimal form may use up to Bits/4 significant digits; the decimal form
// must fit the signed range.
template <typename Int, int Bits>
std::optional<Int> Parse(std::string_view text) {
  using Unsigned = std::make_unsigned_t<Int>;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // Empty text, or a sign or prefix with no digits after it, is not a number.
  if (i == text.size()) return std::nullopt;

  Unsigned magnitude = 0;
  if (hex) {
    int significant = 0;
    for (; i < text.size(); ++i) {
      const int digit = HexDigitValue(text[i]);
      if (digit < 0) return std::nullopt;
      // Leading zeros do not count toward the digit limit.
      if (significant > 0 || digit != 0) ++significant;
      if (significant > Bits / 4) return std::nullopt;
      magnitude = static_cast<Unsigned>((magnitude << 4) | static_cast<Unsigned>(digit));
    }
    // Hex digits give the bit pattern, so "$FFFFFFFF" reads as -1 in 32 bits, and so does "-$1".
    Unsigned pattern = negative ? static_cast<Unsigned>(Unsigned{0} - magnitude) : magnitude;
    return static_cast<Int>(pattern);
  }
  // Largest magnitude allowed: 2^(Bits-1) for a negative value, 2^(Bits-1) - 1 otherwise.
  const Unsigned limit = (Unsigned{1} << (Bits - 1)) - (negative ? 0 : 1);
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<Unsigned>(c - '0');
    // Tests before multiplying, so magnitude cannot overflow: after 214748364 a 7 passes, as
    // (2147483647 - 7) / 10 is 214748364, but an 8 gives 214748363 and fails.
    if (magnitude > (limit - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  // Negating as unsigned also works for the lowest value, whose magnitude has no positive signed
  // form.
  return negative ? static_cast<Int>(Unsigned{0} - magnitude) : static_cast<Int>(magnitude);
}

[[noreturn]] void NotAnInteger(std::string_view text) {
  throw std::invalid_argument("'" + std::string(text) + "' is not a valid integer value");
}

}  // namespace

std::optional<std::int32_t> TryParseInteger(std::string_view text) { return Parse<std::int32_t, 32>(text); }
std::optional<std::int64_t> TryParseInteger64(std::string_view text) { return Parse<std::int64_t, 64>(text); }

std::int32_t ParseInteger(std::string_view text) {
  if (auto value = TryParseInteger(text)) return *value;
  NotAnInteger(text);
}

std::int64_t ParseInteger64(std::string_view text) {
  if (auto value = TryParseInteger64(text)) return *value;
  NotAnInteger(text);
}

}  // namespace quillmox::text
