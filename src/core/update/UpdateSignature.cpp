/*
 * Checks Ed25519 signatures over bytes in memory or over a file, using OpenSSL. Both entry points
 * build the key from its hex text and end in the same verification; the file check first reads the
 * whole file and tells the causes of failure apart, where the other gives only true or false. Keys
 * and contexts are freed by their owning pointers on every path.
 */
#include "core/update/UpdateSignature.h"

#include <openssl/evp.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/app/RegularFile.h"
#include "core/text/Hex.h"

namespace quillmox::update {
namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kSignatureBytes = 64;

// Two digits make one byte, so "3f" gives 3 << 4 | 15 = 63. Empty text decodes to no bytes, which
// the key length check then refuses.
std::optional<std::vector<unsigned char>> DecodeHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<unsigned char> bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = text::HexDigitValue(hex[i]);
    const int low = text::HexDigitValue(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<unsigned char>(high << 4 | low));
  }
  return bytes;
}

struct TKeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct TContextFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

std::unique_ptr<EVP_PKEY, TKeyFree> PublicKey(std::string_view publicKeyHex) {
  const auto raw = DecodeHex(publicKeyHex);
  if (!raw || raw->size() != kKeyBytes) return nullptr;
  return std::unique_ptr<EVP_PKEY, TKeyFree>(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw->data(), raw->size()));
}

bool Verify(EVP_PKEY* key, std::string_view message, std::string_view signature) {
  if (signature.size() != kSignatureBytes) return false;
  std::unique_ptr<EVP_MD_CTX, TContextFree> context(EVP_MD_CTX_new());
  // The digest stays null because Ed25519 does its own hashing; it also takes the message only in
  // one piece.
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key) != 1) return false;
  // OpenSSL can return a negative value on error, so only exactly 1 counts as verified.
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

}  // namespace

bool VerifyEd25519(std::string_view message, std::string_view signature, std::string_view publicKeyHex) {
  const auto key = PublicKey(publicKeyHex);
  return key && Verify(key.get(), message, signature);
}

TSignatureCheck CheckFileSignature(const std::filesystem::path& file, std::string_view signature,
                                   std::string_view publicKeyHex, std::uint64_t maxBytes) {
  if (signature.empty()) return TSignatureCheck::NoSignature;
  const auto key = PublicKey(publicKeyHex);
  if (!key) return TSignatureCheck::BadKey;
  std::string bytes;
  // An exception while reading, such as running out of memory, becomes a result instead of
  // reaching the caller.
  try {
    if (!app::ReadRegularFile(file, maxBytes, bytes)) return TSignatureCheck::Unreadable;
  } catch (...) {
    return TSignatureCheck::Unreadable;
  }
  // A signature of the wrong length also ends as Mismatch.
  return Verify(key.get(), bytes, signature) ? TSignatureCheck::Valid : TSignatureCheck::Mismatch;
}

}  // namespace quillmox::update
