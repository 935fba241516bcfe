#pragma once
// An Ed25519 key pair made with openssl for one test, and signatures made with the project's own
// signing script.
#include <filesystem>
#include <string>
#include <string_view>

#include "support/TempDir.h"

namespace quillmox::testing {

class TSigningKey {
 public:
  TSigningKey();
  // 64 hex digits of the raw public key, the form of the build setting.
  const std::string& PublicKeyHex() const { return publicKeyHex_; }
  // The detached signature (64 bytes) of these bytes, made by scripts/sign-update.
  std::string Sign(std::string_view bytes) const;

 private:
  TempDir dir_;
  std::filesystem::path privateKey_;
  std::string publicKeyHex_;
};

}  // namespace quillmox::testing
