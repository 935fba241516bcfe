/*
 * Computes MD5 incrementally over a context that the caller owns. MD5Init sets the starting state,
 * MD5Update gathers input into 64-byte blocks and passes each full one to Transform, and MD5Final
 * adds the padding and the bit length before it writes out the state. The calls must come in that
 * order, and a finished context needs MD5Init again because it has been wiped. MD5String runs the
 * whole sequence for bytes in memory.
 */
#include "core/crypto/md5.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/text/Hex.h"

namespace quillmox::crypto {
namespace {

// The byte swaps below know only the two plain byte orders; a mixed-endian target is refused at
// compile time.
static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);

// memcpy instead of a pointer cast, because the input may have any alignment: Transform reads
// straight from the caller's bytes.
inline std::uint32_t LoadLittle(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

inline void StoreLittle(std::uint8_t* p, std::uint32_t v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

// The four auxiliary functions in forms that need fewer operations than the textbook ones:
// F = (x & y) | (~x & z), G = (x & z) | (y & ~z) with the two halves added (they never share a bit),
// H = x ^ y ^ z, I = y ^ (x | ~z).
#define MD5_STEP_F(a, b, c, d, k, s, t)                  \
  (a) += ((d) ^ ((b) & ((c) ^ (d)))) + block[(k)] + (t); \
  (a) = std::rotl((a), (s)) + (b);
// The steps expand to several bare statements and use the local array named block, so they work
// only inside Transform and not as the single statement of an if. Here the halves ~d & c and d & b
// go into a one after the other.
#define MD5_STEP_G(a, b, c, d, k, s, t)   \
  (a) += (~(d) & (c)) + block[(k)] + (t); \
  (a) += ((d) & (b));                     \
  (a) = std::rotl((a), (s)) + (b);
#define MD5_STEP_H(a, b, c, d, k, s, t)        \
  (a) += ((b) ^ (c) ^ (d)) + block[(k)] + (t); \
  (a) = std::rotl((a), (s)) + (b);
#define MD5_STEP_I(a, b, c, d, k, s, t)           \
  (a) += ((c) ^ ((b) | ~(d))) + block[(k)] + (t); \
  (a) = std::rotl((a), (s)) + (b);

// Digests `blocks` whole 64-byte blocks, keeping the state in registers between them.
void Transform(std::uint32_t state[4], const std::uint8_t* input, std::size_t blocks) {
  // The state is written back only after the last block, so a call with no blocks leaves it
  // unchanged; MD5Update relies on that when less than a whole block remains.
  std::uint32_t a0 = state[0], b0 = state[1], c0 = state[2], d0 = state[3];
  for (; blocks > 0; --blocks, input += 64) {
    std::uint32_t block[16];
    for (std::size_t i = 0; i < 16; ++i) block[i] = LoadLittle(input + 4 * i);
    // a0 to d0 keep the state from before this block, since it is added to the result of the 64
    // steps.
    std::uint32_t a = a0, b = b0, c = c0, d = d0;

    // Each step changes only its first argument, so the four names shift by one place per step
    // instead of the values being moved. The word order differs by round: in turn from 0, then
    // from 1 in steps of 5, from 5 in steps of 3 and from 0 in steps of 7, all modulo 16.
    MD5_STEP_F(a, b, c, d, 0, 7, 0xd76aa478u)
    MD5_STEP_F(d, a, b, c, 1, 12, 0xe8c7b756u)
    MD5_STEP_F(c, d, a, b, 2, 17, 0x242070dbu)
    MD5_STEP_F(b, c, d, a, 3, 22, 0xc1bdceeeu)
    MD5_STEP_F(a, b, c, d, 4, 7, 0xf57c0fafu)
    MD5_STEP_F(d, a, b, c, 5, 12, 0x4787c62au)
    MD5_STEP_F(c, d, a, b, 6, 17, 0xa8304613u)
    MD5_STEP_F(b, c, d, a, 7, 22, 0xfd469501u)
    MD5_STEP_F(a, b, c, d, 8, 7, 0x698098d8u)
    MD5_STEP_F(d, a, b, c, 9, 12, 0x8b44f7afu)
    MD5_STEP_F(c, d, a, b, 10, 17, 0xffff5bb1u)
    MD5_STEP_F(b, c, d, a, 11, 22, 0x895cd7beu)
    MD5_STEP_F(a, b, c, d, 12, 7, 0x6b901122u)
    MD5_STEP_F(d, a, b, c, 13, 12, 0xfd987193u)
    MD5_STEP_F(c, d, a, b, 14, 17, 0xa679438eu)
    MD5_STEP_F(b, c, d, a, 15, 22, 0x49b40821u)

    MD5_STEP_G(a, b, c, d, 1, 5, 0xf61e2562u)
    MD5_STEP_G(d, a, b, c, 6, 9, 0xc040b340u)
    MD5_STEP_G(c, d, a, b, 11, 14, 0x265e5a51u)
    MD5_STEP_G(b, c, d, a, 0, 20, 0xe9b6c7aau)
    MD5_STEP_G(a, b, c, d, 5, 5, 0xd62f105du)
    MD5_STEP_G(d, a, b, c, 10, 9, 0x02441453u)
    MD5_STEP_G(c, d, a, b, 15, 14, 0xd8a1e681u)
    MD5_STEP_G(b, c, d, a, 4, 20, 0xe7d3fbc8u)
    MD5_STEP_G(a, b, c, d, 9, 5, 0x21e1cde6u)
    MD5_STEP_G(d, a, b, c, 14, 9, 0xc33707d6u)
    MD5_STEP_G(c, d, a, b, 3, 14, 0xf4d50d87u)
    MD5_STEP_G(b, c, d, a, 8, 20, 0x455a14edu)
    MD5_STEP_G(a, b, c, d, 13, 5, 0xa9e3e905u)
    MD5_STEP_G(d, a, b, c, 2, 9, 0xfcefa3f8u)
    MD5_STEP_G(c, d, a, b, 7, 14, 0x676f02d9u)
    MD5_STEP_G(b, c, d, a, 12, 20, 0x8d2a4c8au)

    MD5_STEP_H(a, b, c, d, 5, 4, 0xfffa3942u)
    MD5_STEP_H(d, a, b, c, 8, 11, 0x8771f681u)
    MD5_STEP_H(c, d, a, b, 11, 16, 0x6d9d6122u)
    MD5_STEP_H(b, c, d, a, 14, 23, 0xfde5380cu)
    MD5_STEP_H(a, b, c, d, 1, 4, 0xa4beea44u)
    MD5_STEP_H(d, a, b, c, 4, 11, 0x4bdecfa9u)
    MD5_STEP_H(c, d, a, b, 7, 16, 0xf6bb4b60u)
    MD5_STEP_H(b, c, d, a, 10, 23, 0xbebfbc70u)
    MD5_STEP_H(a, b, c, d, 13, 4, 0x289b7ec6u)
    MD5_STEP_H(d, a, b, c, 0, 11, 0xeaa127fau)
    MD5_STEP_H(c, d, a, b, 3, 16, 0xd4ef3085u)
    MD5_STEP_H(b, c, d, a, 6, 23, 0x04881d05u)
    MD5_STEP_H(a, b, c, d, 9, 4, 0xd9d4d039u)
    MD5_STEP_H(d, a, b, c, 12, 11, 0xe6db99e5u)
    MD5_STEP_H(c, d, a, b, 15, 16, 0x1fa27cf8u)
    MD5_STEP_H(b, c, d, a, 2, 23, 0xc4ac5665u)

    MD5_STEP_I(a, b, c, d, 0, 6, 0xf4292244u)
    MD5_STEP_I(d, a, b, c, 7, 10, 0x432aff97u)
    MD5_STEP_I(c, d, a, b, 14, 15, 0xab9423a7u)
    MD5_STEP_I(b, c, d, a, 5, 21, 0xfc93a039u)
    MD5_STEP_I(a, b, c, d, 12, 6, 0x655b59c3u)
    MD5_STEP_I(d, a, b, c, 3, 10, 0x8f0ccc92u)
    MD5_STEP_I(c, d, a, b, 10, 15, 0xffeff47du)
    MD5_STEP_I(b, c, d, a, 1, 21, 0x85845dd1u)
    MD5_STEP_I(a, b, c, d, 8, 6, 0x6fa87e4fu)
    MD5_STEP_I(d, a, b, c, 15, 10, 0xfe2ce6e0u)
    MD5_STEP_I(c, d, a, b, 6, 15, 0xa3014314u)
    MD5_STEP_I(b, c, d, a, 13, 21, 0x4e0811a1u)
    MD5_STEP_I(a, b, c, d, 4, 6, 0xf7537e82u)
    MD5_STEP_I(d, a, b, c, 11, 10, 0xbd3af235u)
    MD5_STEP_I(c, d, a, b, 2, 15, 0x2ad7d2bbu)
    MD5_STEP_I(b, c, d, a, 9, 21, 0xeb86d391u)

    a0 += a;
    b0 += b;
    c0 += c;
    d0 += d;
  }
  state[0] = a0;
  state[1] = b0;
  state[2] = c0;
  state[3] = d0;
}

#undef MD5_STEP_F
#undef MD5_STEP_G
#undef MD5_STEP_H
#undef MD5_STEP_I

}  // namespace

void MD5Init(TMD5Context& context) {
  context.state[0] = 0x67452301u;
  context.state[1] = 0xefcdab89u;
  context.state[2] = 0x98badcfeu;
  context.state[3] = 0x10325476u;
  context.count[0] = 0;
  context.count[1] = 0;
  std::memset(context.buffer, 0, sizeof context.buffer);
}

void MD5Update(TMD5Context& context, const void* input, std::uint32_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(input);
  // The bytes waiting in the buffer, derived from the bit count: after 100 bytes count[0] is 800,
  // 800 >> 3 is 100 and 100 & 63 is 36. A wrap of count[0] does no harm, as 2^32 bits are a whole
  // number of blocks.
  const std::uint32_t index = (context.count[0] >> 3) & 63;
  const std::uint32_t bits = count << 3;
  context.count[0] += bits;
  // A sum smaller than what was added has wrapped, so one is carried into the high word.
  if (context.count[0] < bits) ++context.count[1];
  // The three top bits that count << 3 lost: for 2^30 bytes the low part is 0 and this adds 2,
  // which makes 2^33 bits.
  context.count[1] += count >> 29;
  const std::uint32_t space = 64 - index;

  std::uint32_t used = 0;
  // A block that is exactly filled is digested at once, so the buffer holds at most 63 bytes
  // between calls. With 36 waiting and 200 new bytes, 28 complete the buffer, 128 go directly from
  // the input as two blocks and 44 are kept.
  if (count >= space) {
    std::memcpy(context.buffer + index, bytes, space);
    Transform(context.state, context.buffer, 1);
    used = space;
    const std::uint32_t whole = (count - used) / 64;
    Transform(context.state, bytes + used, whole);
    used += whole * 64;
    std::memcpy(context.buffer, bytes + used, count - used);
  } else {
    std::memcpy(context.buffer + index, bytes, count);
  }
}

TMD5Digest MD5Final(TMD5Context& context) {
  static constexpr std::uint8_t kPadding[64] = {0x80};
  std::uint8_t bitCount[8];
  // The length must be saved before the padding, because MD5Update counts the padding bytes too.
  StoreLittle(bitCount, context.count[0]);
  StoreLittle(bitCount + 4, context.count[1]);
  const std::uint32_t index = (context.count[0] >> 3) & 63;
  // Pads to 56 bytes modulo 64, with at least the 0x80 byte: 55 waiting bytes take 1, 56 take 64.
  // The 8 length bytes then complete the last block, so nothing is left in the buffer.
  MD5Update(context, kPadding, index < 56 ? 56 - index : 120 - index);
  MD5Update(context, bitCount, 8);
  TMD5Digest digest;
  for (std::size_t i = 0; i < 4; ++i) StoreLittle(digest.data() + 4 * i, context.state[i]);
  // The context must not leak the message; a plain memset may be dropped as a dead store.
  volatile std::uint8_t* wipe = reinterpret_cast<volatile std::uint8_t*>(&context);
  for (std::size_t i = 0; i < sizeof context; ++i) wipe[i] = 0;
  return digest;
}

TMD5Digest MD5String(std::string_view bytes) {
  TMD5Context context;
  MD5Init(context);
  // MD5Update takes 32-bit counts; longer texts go in pieces.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  // Empty input skips the loop, and the digest then comes from the padding alone.
  for (std::size_t done = 0; done < bytes.size(); done += kPiece) {
    const std::size_t n = std::min(kPiece, bytes.size() - done);
    MD5Update(context, bytes.data() + done, static_cast<std::uint32_t>(n));
  }
  return MD5Final(context);
}

std::string DigestToLowerHex(const TMD5Digest& digest) {
  return text::LowerHex(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::string MD5TextHex(std::string_view text) { return DigestToLowerHex(MD5String(text)); }

}  // namespace quillmox::crypto
