#pragma once
// A throw-away certificate authority and a server certificate it signed for 127.0.0.1 and
// localhost, one of it for another name, and a self-signed one, made with the openssl command in a temporary folder
// when the test runs.
#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace quillmox::testing {

class TTestCertificates {
 public:
  TTestCertificates();
  const std::filesystem::path& CaCertificate() const { return caCertificate_; }
  // The CA's key, for further certificates it signs (TestClientCertificates.h).
  const std::filesystem::path& CaKey() const { return caKey_; }
  const std::filesystem::path& ServerCertificate() const { return serverCertificate_; }
  const std::filesystem::path& ServerKey() const { return serverKey_; }
  std::string CaPem() const;
  // A server certificate for 127.0.0.1 that signs itself, trusted by nobody.
  const std::filesystem::path& SelfSignedCertificate() const { return selfSignedCertificate_; }
  const std::filesystem::path& SelfSignedKey() const { return selfSignedKey_; }
  // A certificate of the same CA for the name elsewhere.test only, so 127.0.0.1 does not match it.
  const std::filesystem::path& OtherNameCertificate() const { return otherNameCertificate_; }
  const std::filesystem::path& OtherNameKey() const { return serverKey_; }

 private:
  TempDir dir_;
  std::filesystem::path caCertificate_, caKey_, serverCertificate_, serverKey_;
  std::filesystem::path selfSignedCertificate_, selfSignedKey_, otherNameCertificate_;
};

}  // namespace quillmox::testing
