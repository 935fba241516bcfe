#pragma once
// AES (FIPS-197) for 128-, 192- and 256-bit keys, and CBC over byte streams. Table-driven: one
// 256-word table per direction combines SubBytes with MixColumns (or their inverses); the other
// three byte positions use its entries rotated. Decryption runs the equivalent inverse cipher.
// Nothing here keeps state between calls.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "core/app/Stream.h"

namespace quillmox::crypto {

enum TAESKeySize : int { aks128 = 0, aks192 = 1, aks256 = 2 };

using TAESBlock = std::array<std::uint8_t, 16>;

// The round keys as 32-bit words, first key byte in the most significant byte of word 0:
// 44, 52 or 60 words for 10, 12 or 14 rounds.
struct TAESExpandedKey {
  std::array<std::uint32_t, 60> words{};
  int rounds = 0;
};

class EAESError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// 16, 24 or 32.
std::size_t AESKeyLength(TAESKeySize size);

// `key` must hold exactly AESKeyLength(size) bytes (std::invalid_argument otherwise).
TAESExpandedKey ExpandEncryptionKey(std::string_view key, TAESKeySize size);
// The encryption schedule with InvMixColumns applied to every round key but the first and the last.
TAESExpandedKey ExpandDecryptionKey(std::string_view key, TAESKeySize size);
TAESExpandedKey DecryptionKeyFromEncryptionKey(const TAESExpandedKey& encryption);

// `in` and `out` may be the same 16 bytes.
void EncryptBlock(const std::uint8_t* in, std::uint8_t* out, const TAESExpandedKey& key);
void DecryptBlock(const std::uint8_t* in, std::uint8_t* out, const TAESExpandedKey& key);
TAESBlock EncryptBlock(const TAESBlock& in, const TAESExpandedKey& key);
TAESBlock DecryptBlock(const TAESBlock& in, const TAESExpandedKey& key);

// CBC from `source` into `destination`. A count of 0 means the whole source (it is sought to its
// start first); any other count is cut to what lies between the source's position and its end.
// A last partial block is filled with zero bytes. Short transfers raise app::EReadError
// "Stream read error" / app::EWriteError "Stream write error".
void CbcEncryptStream(app::TStream& source, std::int64_t count, std::string_view key, TAESKeySize size,
                      const TAESBlock& iv, app::TStream& destination);
// As above; a count that is not a multiple of 16 raises EAESError "Invalid buffer size for
// decryption" before anything is read.
void CbcDecryptStream(app::TStream& source, std::int64_t count, std::string_view key, TAESKeySize size,
                      const TAESBlock& iv, app::TStream& destination);

}  // namespace quillmox::crypto
