/*
 * Checks the Ed25519 signatures of update files through OpenSSL's EVP interface. The signature
 * covers not the file itself but the text SignedMessage builds from version, name and the file's
 * SHA-256. VerifyRelease serves a caller that already has the digest, while CheckFileSignature
 * reads and hashes the file first; both end in Verify. A bad key, a malformed signature or an
 * OpenSSL error while verifying comes out as a failed check, whereas a failure in TSha256 throws.
 */
#include "core/update/UpdateSignature.h"

#include <openssl/evp.h>

#include <optional>
#include <stdexcept>
#include <vector>

#include "core/app/RegularFile.h"
#include "core/text/AnsiText.h"
#include "core/text/Hex.h"

namespace quillmox::update {
namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kSignatureBytes = 64;

// Empty text gives an empty vector rather than nothing, so the caller has to check the length it
// needs, as PublicKey does.
std::optional<std::vector<unsigned char>> DecodeHex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<unsigned char> bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = text::HexDigitValue(hex[i]);
    const int low = text::HexDigitValue(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // "a3" gives 10 << 4 | 3, which is 163.
    bytes.push_back(static_cast<unsigned char>(high << 4 | low));
  }
  return bytes;
}

struct TKeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// Null when the text is not 64 hex digits and also when OpenSSL does not take the key, so callers
// test the result before using it.
std::unique_ptr<EVP_PKEY, TKeyFree> PublicKey(std::string_view publicKeyHex) {
  const auto raw = DecodeHex(publicKeyHex);
  if (!raw || raw->size() != kKeyBytes) return nullptr;
  return std::unique_ptr<EVP_PKEY, TKeyFree>(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw->data(), raw->size()));
}

bool Verify(EVP_PKEY* key, std::string_view message, std::string_view signature) {
  if (signature.size() != kSignatureBytes) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // The digest argument stays null because Ed25519 does its own hashing; for the same reason the
  // whole message goes into one EVP_DigestVerify call instead of being added in pieces.
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key) != 1) return false;
  // OpenSSL gives 0 for a mismatch and may give a negative value for other errors; comparing with
  // 1 keeps a negative result from counting as true.
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

}  // namespace

// For version "2.0" and file "q.zip" the context line is followed by "2.0", LF, "q.zip", LF and
// the digest, with no LF at the end. The signing side must build the same bytes: a single extra LF
// or upper-case digest digits make the signature fail.
std::string SignedMessage(const TAnnouncedRelease& release, std::string_view sha256Hex) {
  std::string message(kSignedMessageContext);
  message += text::AnsiToUtf8(release.Version);
  message += '\n';
  message += text::AnsiToUtf8(release.FileName);
  message += '\n';
  message += sha256Hex;
  return message;
}

void TSha256::TContextFree::operator()(evp_md_ctx_st* context) const { EVP_MD_CTX_free(context); }

TSha256::TSha256() : context_(EVP_MD_CTX_new()) {
  if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 unavailable");
  }
}

void TSha256::Add(std::string_view bytes) {
  if (EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) != 1) throw std::runtime_error("SHA-256 failed");
}

std::string TSha256::FinishHex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // A finished context takes no more data until it is initialised again, so the second call is
  // what lets the same object hash further input.
  if (EVP_DigestFinal_ex(context_.get(), digest, &size) != 1 ||
      EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  return text::LowerHex(std::string_view(reinterpret_cast<const char*>(digest), size));
}

bool VerifyEd25519(std::string_view message, std::string_view signature, std::string_view publicKeyHex) {
  const auto key = PublicKey(publicKeyHex);
  return key && Verify(key.get(), message, signature);
}

bool VerifyRelease(const TAnnouncedRelease& release, std::string_view sha256Hex, std::string_view signature,
                   std::string_view publicKeyHex) {
  return VerifyEd25519(SignedMessage(release, sha256Hex), signature, publicKeyHex);
}

TSignatureCheck CheckFileSignature(const std::filesystem::path& file, std::string_view signature,
                                   const TAnnouncedRelease& release, std::string_view publicKeyHex,
                                   std::uint64_t maxBytes) {
  // Tested before the key and the file, so a missing signature is reported as such even when the
  // key is bad too, and nothing is read from disk for it.
  if (signature.empty()) return TSignatureCheck::NoSignature;
  const auto key = PublicKey(publicKeyHex);
  if (!key) return TSignatureCheck::BadKey;
  std::string bytes;
  // An exception while reading, such as running out of memory for the bytes, becomes Unreadable;
  // the hashing below stands outside this block and can still throw.
  try {
    if (!app::ReadRegularFile(file, maxBytes, bytes)) return TSignatureCheck::Unreadable;
  } catch (...) {
    return TSignatureCheck::Unreadable;
  }
  TSha256 sha256;
  sha256.Add(bytes);
  return Verify(key.get(), SignedMessage(release, sha256.FinishHex()), signature) ? TSignatureCheck::Valid
                                                                                  : TSignatureCheck::Mismatch;
}

}  // namespace quillmox::update
