/*
 * Makes a fresh P-256 key and a certificate request, has the given authority sign it, then derives
 * the password-protected forms from the same key. The openssl commands run in that order because
 * later ones read files that earlier ones wrote; the first to fail throws.
 */
#include "support/TestClientCertificates.h"

#include <cstdlib>
#include <stdexcept>

namespace quillmox::testing {
namespace {

void Run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
    throw std::runtime_error("test client certificates: failed: " + command);
  }
}

// Wraps without escaping, so a path must not hold a single quote.
std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

}  // namespace

TTestClientCertificates::TTestClientCertificates(const TTestCertificates& authority)
    : certificate_(dir_ / "client.pem"),
      key_(dir_ / "client.key"),
      encryptedKey_(dir_ / "client-encrypted.key"),
      pkcs12_(dir_ / "client.p12") {
  const std::filesystem::path request = dir_ / "client.csr";
  const std::filesystem::path extensions = dir_ / "client.ext";
  WriteFileBytes(extensions, "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=clientAuth\n");
  // -nodes leaves the key unencrypted, so later commands need no password to read it.
  Run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + Quoted(key_) + " -out " +
      Quoted(request) + " -subj '/CN=Quillmox Test Client'");
  Run("openssl x509 -req -in " + Quoted(request) + " -CA " + Quoted(authority.CaCertificate()) + " -CAkey " +
      Quoted(authority.CaKey()) + " -CAcreateserial -days 2 -out " + Quoted(certificate_) + " -extfile " +
      Quoted(extensions));
  // The leading space parts the value from -passout, which is joined on without one.
  const std::string password = " pass:" + Password();
  Run("openssl pkey -in " + Quoted(key_) + " -aes256 -passout" + password + " -out " + Quoted(encryptedKey_));
  Run("openssl pkcs12 -export -in " + Quoted(certificate_) + " -inkey " + Quoted(key_) + " -out " + Quoted(pkcs12_) +
      " -passout" + password);
}

}  // namespace quillmox::testing
