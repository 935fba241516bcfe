#pragma once
// The program's one whole-number reader: leading spaces, one sign, decimal digits or a hexadecimal
// value after "$", "x", "X", "0x" or "0X" (taken as a two's-complement bit pattern), nothing after.
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillmox::text {

std::optional<std::int32_t> TryParseInteger(std::string_view text);
std::optional<std::int64_t> TryParseInteger64(std::string_view text);

// As above; on failure throws std::invalid_argument "'<text>' is not a valid integer value".
std::int32_t ParseInteger(std::string_view text);
std::int64_t ParseInteger64(std::string_view text);

}  // namespace quillmox::text
