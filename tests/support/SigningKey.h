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
  // The detached signature (64 bytes) that scripts/sign-update makes of a file of these bytes
  // published as this version under this file name (ANSI text, as the update text gives them).
  std::string Sign(std::string_view bytes, std::string_view versionAnsi, std::string_view fileNameAnsi) const;

 private:
  TempDir dir_;
  std::filesystem::path privateKey_;
  std::string publicKeyHex_;
};

}  // namespace quillmox::testing
