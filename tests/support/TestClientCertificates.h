#pragma once
// A client certificate that the throw-away CA of TTestCertificates signed for TLS client
// authentication, in the forms a user brings one: PEM certificate and key apart, the key encrypted
// with a password, and PKCS#12 with the same password. Made with the openssl command when the test
// runs.
#include <filesystem>
#include <string>

#include "support/TempDir.h"
#include "support/TestCertificates.h"

namespace quillmox::testing {

class TTestClientCertificates {
 public:
  explicit TTestClientCertificates(const TTestCertificates& authority);
  const std::filesystem::path& Certificate() const { return certificate_; }
  const std::filesystem::path& Key() const { return key_; }
  const std::filesystem::path& EncryptedKey() const { return encryptedKey_; }
  const std::filesystem::path& Pkcs12() const { return pkcs12_; }
  // The password of EncryptedKey() and Pkcs12().
  static std::string Password() { return "p12-Secret"; }

 private:
  TempDir dir_;
  std::filesystem::path certificate_, key_, encryptedKey_, pkcs12_;
};

}  // namespace quillmox::testing
