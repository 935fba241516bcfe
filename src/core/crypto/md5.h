#pragma once
// MD5 (RFC 1321) of bytes in memory. The context is the caller's; the functions read only constant
// tables, so any number of threads may digest at once.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillmox::crypto {

// The state words A, B, C, D, each little-endian.
using TMD5Digest = std::array<std::uint8_t, 16>;

struct TMD5Context {
  std::uint32_t state[4];   // A, B, C, D
  std::uint32_t count[2];   // bits fed so far, low word first
  std::uint8_t buffer[64];  // the current incomplete block
};

void MD5Init(TMD5Context& context);
void MD5Update(TMD5Context& context, const void* input, std::uint32_t count);
// Completes the digest and wipes the whole context.
TMD5Digest MD5Final(TMD5Context& context);

// The digest of the bytes exactly as they stand (no terminator, no conversion).
TMD5Digest MD5String(std::string_view bytes);

std::string DigestToLowerHex(const TMD5Digest& digest);

// DigestToLowerHex(MD5String(text)): the #md5 token's digest of ANSI text.
std::string MD5TextHex(std::string_view text);

}  // namespace quillmox::crypto
