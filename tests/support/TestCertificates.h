#pragma once
// A throw-away certificate authority and a server certificate it signed for 127.0.0.1 and
// localhost, made with the openssl command in a temporary folder when the test runs.
#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace quillmox::testing {

class TTestCertificates {
 public:
  TTestCertificates();
  const std::filesystem::path& CaCertificate() const { return caCertificate_; }
  const std::filesystem::path& ServerCertificate() const { return serverCertificate_; }
  const std::filesystem::path& ServerKey() const { return serverKey_; }
  std::string CaPem() const;

 private:
  TempDir dir_;
  std::filesystem::path caCertificate_, caKey_, serverCertificate_, serverKey_;
};

}  // namespace quillmox::testing
