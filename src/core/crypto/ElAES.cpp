/*
 * Encrypts and decrypts 16-byte AES blocks and chains them in CBC over streams. The substitution
 * boxes and round tables are worked out by the compiler, so nothing is set up at run time. A
 * stream call expands the key once, settles how many bytes to take, then works piece by piece in
 * one buffer, carrying the last cipher block over as the next chain value. Encryption and
 * decryption need different schedules: the block decryptor works only with one made by the
 * decryption key functions.
 */
#include "core/crypto/ElAES.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace quillmox::crypto {
namespace {

// ---- Tables, computed at compile time from the field arithmetic of GF(2^8) ----

constexpr std::uint8_t XTime(std::uint8_t x) { return static_cast<std::uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

// Multiplies bit by bit: a is doubled in the field at each step and added (XOR) where b has a set
// bit. For b = 3 the result is a ^ XTime(a).
constexpr std::uint8_t Mul(std::uint8_t a, std::uint8_t b) {
  std::uint8_t product = 0;
  while (b != 0) {
    if (b & 1) product ^= a;
    a = XTime(a);
    b >>= 1;
  }
  return product;
}

struct SBoxes {
  std::array<std::uint8_t, 256> forward{};
  std::array<std::uint8_t, 256> inverse{};
};

constexpr SBoxes MakeSBoxes() {
  // Powers of the generator 3 give every non-zero element; the inverse of 3^i is 3^(255-i).
  std::array<std::uint8_t, 256> power{};
  std::array<std::uint8_t, 256> log{};
  std::uint8_t p = 1;
  // 255 steps visit each non-zero element once. log[0] is never set, which is why zero is handled
  // separately below.
  for (int i = 0; i < 255; ++i) {
    power[i] = p;
    log[p] = static_cast<std::uint8_t>(i);
    p = static_cast<std::uint8_t>(p ^ XTime(p));  // p * 3
  }
  SBoxes boxes;
  // For x = 1 the log is 0, and the modulo turns index 255 into 0; power[255] is never filled.
  for (int x = 0; x < 256; ++x) {
    // Multiplicative inverse (0 for 0), then the affine transformation.
    const std::uint8_t inv = x == 0 ? 0 : power[(255 - log[x]) % 255];
    std::uint8_t s = inv;
    // XORs in the inverse rotated left by 1 to 4 bits. For x = 1 this gives 0x1F, and adding 0x63
    // makes S[1] = 0x7C.
    for (int shift = 1; shift <= 4; ++shift) s ^= static_cast<std::uint8_t>((inv << shift) | (inv >> (8 - shift)));
    s ^= 0x63;
    boxes.forward[x] = s;
    boxes.inverse[s] = static_cast<std::uint8_t>(x);
  }
  return boxes;
}

constexpr SBoxes kBoxes = MakeSBoxes();
constexpr const auto& kS = kBoxes.forward;
constexpr const auto& kSi = kBoxes.inverse;

// b0 becomes the most significant byte, the same order as Load: Word(1, 2, 3, 4) is 0x01020304.
constexpr std::uint32_t Word(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  return (std::uint32_t{b0} << 24) | (std::uint32_t{b1} << 16) | (std::uint32_t{b2} << 8) | b3;
}

// Te[x]: the column MixColumns makes of S[x] in the first row (2S, S, S, 3S); Td[x]: the column
// InvMixColumns makes of Si[x] (14Si, 9Si, 13Si, 11Si).
constexpr std::array<std::uint32_t, 256> MakeTe() {
  std::array<std::uint32_t, 256> table{};
  for (int x = 0; x < 256; ++x) {
    const std::uint8_t s = kS[x];
    // For x = 0, s is 0x63, so the entry is 0xC66363A5.
    table[x] = Word(Mul(s, 2), s, s, Mul(s, 3));
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> MakeTd() {
  std::array<std::uint32_t, 256> table{};
  for (int x = 0; x < 256; ++x) {
    const std::uint8_t s = kSi[x];
    table[x] = Word(Mul(s, 14), Mul(s, 9), Mul(s, 13), Mul(s, 11));
  }
  return table;
}

// Rotating right moves a column's bytes down by one row per 8 bits, which suits the entry to a
// byte from a lower row: 0xC66363A5 becomes 0xA5C66363.
constexpr std::array<std::uint32_t, 256> Rotated(const std::array<std::uint32_t, 256>& table, int bits) {
  std::array<std::uint32_t, 256> rotated{};
  for (int x = 0; x < 256; ++x) rotated[x] = std::rotr(table[x], bits);
  return rotated;
}

// Four rotated copies per direction: one load per byte and no rotate in the rounds (4 KiB a
// direction, which stays in the first-level cache).
alignas(64) constexpr std::array<std::uint32_t, 256> kTe = MakeTe();
alignas(64) constexpr std::array<std::uint32_t, 256> kTe1 = Rotated(kTe, 8);
alignas(64) constexpr std::array<std::uint32_t, 256> kTe2 = Rotated(kTe, 16);
alignas(64) constexpr std::array<std::uint32_t, 256> kTe3 = Rotated(kTe, 24);
alignas(64) constexpr std::array<std::uint32_t, 256> kTd = MakeTd();
alignas(64) constexpr std::array<std::uint32_t, 256> kTd1 = Rotated(kTd, 8);
alignas(64) constexpr std::array<std::uint32_t, 256> kTd2 = Rotated(kTd, 16);
alignas(64) constexpr std::array<std::uint32_t, 256> kTd3 = Rotated(kTd, 24);

// The copy through memcpy works at any alignment, and the swap puts the first byte on top on
// little-endian machines, as the B0 to B3 helpers expect.
inline std::uint32_t Load(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
  return v;
}
inline void Store(std::uint8_t* p, std::uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

inline std::uint32_t B0(std::uint32_t w) { return w >> 24; }
inline std::uint32_t B1(std::uint32_t w) { return (w >> 16) & 0xFF; }
inline std::uint32_t B2(std::uint32_t w) { return (w >> 8) & 0xFF; }
inline std::uint32_t B3(std::uint32_t w) { return w & 0xFF; }

// One full encryption round: ShiftRows picks the bytes, the table does SubBytes and MixColumns.
#define AES_ENC_COLUMN(a, b, c, d, k) (kTe[B0(a)] ^ kTe1[B1(b)] ^ kTe2[B2(c)] ^ kTe3[B3(d)] ^ (k))
// The same shape for decryption; the caller passes the columns in the opposite order to undo
// ShiftRows.
#define AES_DEC_COLUMN(a, b, c, d, k) (kTd[B0(a)] ^ kTd1[B1(b)] ^ kTd2[B2(c)] ^ kTd3[B3(d)] ^ (k))

std::uint32_t SubWord(std::uint32_t w) { return Word(kS[B0(w)], kS[B1(w)], kS[B2(w)], kS[B3(w)]); }

std::uint32_t InvMixColumn(std::uint32_t w) {
  // Td holds InvMixColumns of Si[x]; feeding it S[x] leaves InvMixColumns of x itself.
  return kTd[kS[B0(w)]] ^ std::rotr(kTd[kS[B1(w)]], 8) ^ std::rotr(kTd[kS[B2(w)]], 16) ^ std::rotr(kTd[kS[B3(w)]], 24);
}

}  // namespace

std::size_t AESKeyLength(TAESKeySize size) {
  switch (size) {
    case aks128:
      return 16;
    case aks192:
      return 24;
    case aks256:
      return 32;
  }
  // Reached only by a value that is none of the three enumerators.
  throw std::invalid_argument("Unknown AES key size");
}

TAESExpandedKey ExpandEncryptionKey(std::string_view key, TAESKeySize size) {
  const std::size_t nk = AESKeyLength(size) / 4;
  // The loop below loads exactly nk words, so a shorter key would be read past its end.
  if (key.size() != nk * 4) throw std::invalid_argument("AES key of the wrong length");
  TAESExpandedKey expanded;
  // nk is 4, 6 or 8, giving 10, 12 or 14 rounds; one extra round key is added before the first
  // round, so 10 rounds take 4 * 11 = 44 words.
  expanded.rounds = static_cast<int>(nk) + 6;
  const std::size_t total = 4 * (static_cast<std::size_t>(expanded.rounds) + 1);
  auto& w = expanded.words;
  for (std::size_t i = 0; i < nk; ++i) w[i] = Load(reinterpret_cast<const std::uint8_t*>(key.data()) + 4 * i);
  std::uint8_t rcon = 1;
  for (std::size_t i = nk; i < total; ++i) {
    std::uint32_t temp = w[i - 1];
    if (i % nk == 0) {
      temp = SubWord(std::rotl(temp, 8)) ^ (std::uint32_t{rcon} << 24);
      // The constant doubles in the field, not as an integer: after 0x80 comes 0x1B, which 128-bit
      // keys reach at word 36.
      rcon = XTime(rcon);
    } else if (nk > 6 && i % nk == 4) {
      // Only 256-bit keys (nk = 8) get here, first at word 12.
      temp = SubWord(temp);
    }
    w[i] = w[i - nk] ^ temp;
  }
  return expanded;
}

TAESExpandedKey DecryptionKeyFromEncryptionKey(const TAESExpandedKey& encryption) {
  TAESExpandedKey decryption = encryption;
  const int last = 4 * encryption.rounds;
  // The table rounds apply InvMixColumns before the round key is added, so these keys must be
  // transformed to match. With 10 rounds that is words 4 to 39; the first and last round keys are
  // added outside the table rounds and stay as they are.
  for (int i = 4; i < last; ++i) decryption.words[i] = InvMixColumn(encryption.words[i]);
  return decryption;
}

TAESExpandedKey ExpandDecryptionKey(std::string_view key, TAESKeySize size) {
  return DecryptionKeyFromEncryptionKey(ExpandEncryptionKey(key, size));
}

void EncryptBlock(const std::uint8_t* in, std::uint8_t* out, const TAESExpandedKey& key) {
  const std::uint32_t* rk = key.words.data();
  std::uint32_t s0 = Load(in) ^ rk[0], s1 = Load(in + 4) ^ rk[1], s2 = Load(in + 8) ^ rk[2], s3 = Load(in + 12) ^ rk[3];
  for (int round = 1; round < key.rounds; ++round) {
    rk += 4;
    // Each new column needs bytes of all four old ones, so the results wait in t0 to t3 until the
    // round is complete.
    const std::uint32_t t0 = AES_ENC_COLUMN(s0, s1, s2, s3, rk[0]);
    const std::uint32_t t1 = AES_ENC_COLUMN(s1, s2, s3, s0, rk[1]);
    const std::uint32_t t2 = AES_ENC_COLUMN(s2, s3, s0, s1, rk[2]);
    const std::uint32_t t3 = AES_ENC_COLUMN(s3, s0, s1, s2, rk[3]);
    s0 = t0, s1 = t1, s2 = t2, s3 = t3;
  }
  rk += 4;
  // The last round has no MixColumns, hence the plain S-box. All input was loaded before this
  // first store, which is what allows in and out to be the same block.
  Store(out, Word(kS[B0(s0)], kS[B1(s1)], kS[B2(s2)], kS[B3(s3)]) ^ rk[0]);
  Store(out + 4, Word(kS[B0(s1)], kS[B1(s2)], kS[B2(s3)], kS[B3(s0)]) ^ rk[1]);
  Store(out + 8, Word(kS[B0(s2)], kS[B1(s3)], kS[B2(s0)], kS[B3(s1)]) ^ rk[2]);
  Store(out + 12, Word(kS[B0(s3)], kS[B1(s0)], kS[B2(s1)], kS[B3(s2)]) ^ rk[3]);
}

// Key must come from ExpandDecryptionKey or DecryptionKeyFromEncryptionKey; an encryption schedule
// has the same type but gives wrong output.
void DecryptBlock(const std::uint8_t* in, std::uint8_t* out, const TAESExpandedKey& key) {
  // The schedule is used from its last round key back to its first.
  const std::uint32_t* rk = key.words.data() + std::ptrdiff_t{4} * key.rounds;
  std::uint32_t s0 = Load(in) ^ rk[0], s1 = Load(in + 4) ^ rk[1], s2 = Load(in + 8) ^ rk[2], s3 = Load(in + 12) ^ rk[3];
  for (int round = 1; round < key.rounds; ++round) {
    rk -= 4;
    const std::uint32_t t0 = AES_DEC_COLUMN(s0, s3, s2, s1, rk[0]);
    const std::uint32_t t1 = AES_DEC_COLUMN(s1, s0, s3, s2, rk[1]);
    const std::uint32_t t2 = AES_DEC_COLUMN(s2, s1, s0, s3, rk[2]);
    const std::uint32_t t3 = AES_DEC_COLUMN(s3, s2, s1, s0, rk[3]);
    s0 = t0, s1 = t1, s2 = t2, s3 = t3;
  }
  rk -= 4;
  Store(out, Word(kSi[B0(s0)], kSi[B1(s3)], kSi[B2(s2)], kSi[B3(s1)]) ^ rk[0]);
  Store(out + 4, Word(kSi[B0(s1)], kSi[B1(s0)], kSi[B2(s3)], kSi[B3(s2)]) ^ rk[1]);
  Store(out + 8, Word(kSi[B0(s2)], kSi[B1(s1)], kSi[B2(s0)], kSi[B3(s3)]) ^ rk[2]);
  Store(out + 12, Word(kSi[B0(s3)], kSi[B1(s2)], kSi[B2(s1)], kSi[B3(s0)]) ^ rk[3]);
}

#undef AES_ENC_COLUMN
#undef AES_DEC_COLUMN

TAESBlock EncryptBlock(const TAESBlock& in, const TAESExpandedKey& key) {
  TAESBlock out;
  EncryptBlock(in.data(), out.data(), key);
  return out;
}

TAESBlock DecryptBlock(const TAESBlock& in, const TAESExpandedKey& key) {
  TAESBlock out;
  DecryptBlock(in.data(), out.data(), key);
  return out;
}

namespace {

// Blocks move between the streams in pieces of this many bytes (a multiple of 16).
constexpr std::int64_t kPiece = std::int64_t{64} * 1024;

std::int64_t CountToProcess(app::TStream& source, std::int64_t count) {
  if (count == 0) {
    source.Seek(0, app::soFromBeginning);
    return source.Size();
  }
  // Can be zero or less at or past the end of the source; both callers then return without
  // writing.
  const std::int64_t available = source.Size() - source.Position();
  return std::min(count, available);
}

inline void XorBlock(std::uint8_t* target, const std::uint8_t* with) {
  for (int i = 0; i < 16; ++i) target[i] ^= with[i];
}

}  // namespace

void CbcEncryptStream(app::TStream& source, std::int64_t count, std::string_view key, TAESKeySize size,
                      const TAESBlock& iv, app::TStream& destination) {
  // Expanded before the count is looked at, so a key of the wrong length throws even for an empty
  // source.
  const TAESExpandedKey expanded = ExpandEncryptionKey(key, size);
  count = CountToProcess(source, count);
  if (count <= 0) return;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min(kPiece, (count + 15) / 16 * 16)));
  TAESBlock chain = iv;
  while (count >= 16) {
    // Takes whole blocks only: of 40 bytes, 32 go through here and 8 are left for the tail.
    const std::int64_t n = std::min(kPiece, count / 16 * 16);
    source.ReadBuffer(buffer.data(), n);
    for (std::int64_t at = 0; at < n; at += 16) {
      std::uint8_t* block = buffer.data() + at;
      XorBlock(block, chain.data());
      EncryptBlock(block, block, expanded);
      std::memcpy(chain.data(), block, 16);
    }
    destination.WriteBuffer(buffer.data(), n);
    count -= n;
  }
  // 20 bytes give 32 bytes of output, while 32 bytes gain no extra block. The true length is not
  // recorded, so decryption returns the zero fill as well.
  if (count > 0) {
    std::uint8_t block[16] = {};
    source.ReadBuffer(block, count);
    XorBlock(block, chain.data());
    EncryptBlock(block, block, expanded);
    destination.WriteBuffer(block, 16);
  }
}

void CbcDecryptStream(app::TStream& source, std::int64_t count, std::string_view key, TAESKeySize size,
                      const TAESBlock& iv, app::TStream& destination) {
  const TAESExpandedKey expanded = ExpandDecryptionKey(key, size);
  count = CountToProcess(source, count);
  if (count <= 0) return;
  // Tests the count after it was cut to the source: asking for 32 bytes with 20 left throws.
  if (count % 16 != 0) throw EAESError("Invalid buffer size for decryption");
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min(kPiece, count)));
  TAESBlock chain = iv;
  while (count > 0) {
    // Both values are multiples of 16, so a piece never splits a block.
    const std::int64_t n = std::min(kPiece, count);
    source.ReadBuffer(buffer.data(), n);
    for (std::int64_t at = 0; at < n; at += 16) {
      std::uint8_t* block = buffer.data() + at;
      std::uint8_t cipher[16];
      // Decryption overwrites the block in place, but its cipher bytes are still needed as the
      // chain value of the next one.
      std::memcpy(cipher, block, 16);
      DecryptBlock(block, block, expanded);
      XorBlock(block, chain.data());
      std::memcpy(chain.data(), cipher, 16);
    }
    // Pieces already written stay in the destination if a later read fails.
    destination.WriteBuffer(buffer.data(), n);
    count -= n;
  }
}

}  // namespace quillmox::crypto
