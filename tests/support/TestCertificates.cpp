/*
 * Builds the certificates with a series of openssl commands whose order matters: the CA comes
 * first, then a server key and signing request, then two certificates signed from that one
 * request, and last an independent self-signed one. Any command that fails throws, so a finished
 * object has all its files. They vanish with the directory member.
 */
#include "support/TestCertificates.h"

#include <cstdlib>
#include <stdexcept>

namespace quillmox::testing {
namespace {

void Run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
    throw std::runtime_error("test certificates: failed: " + command);
  }
}

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

}  // namespace

// These paths are built from dir_, which must therefore stay declared before them.
TTestCertificates::TTestCertificates()
    : caCertificate_(dir_ / "ca.pem"),
      caKey_(dir_ / "ca.key"),
      serverCertificate_(dir_ / "server.pem"),
      serverKey_(dir_ / "server.key"),
      selfSignedCertificate_(dir_ / "self.pem"),
      selfSignedKey_(dir_ / "self.key"),
      otherNameCertificate_(dir_ / "other.pem") {
  // -nodes leaves the keys unencrypted, so no command stops to ask for a passphrase.
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  Run("openssl req -x509" + ec + " -keyout " + Quoted(caKey_) + " -out " + Quoted(caCertificate_) +
      " -days 2 -subj '/CN=Quillmox Test CA' -addext 'basicConstraints=critical,CA:TRUE'"
      " -addext 'keyUsage=critical,keyCertSign,cRLSign'");
  const std::filesystem::path request = dir_ / "server.csr";
  const std::filesystem::path extensions = dir_ / "server.ext";
  WriteFileBytes(extensions,
                 "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                 "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
  Run("openssl req" + ec + " -keyout " + Quoted(serverKey_) + " -out " + Quoted(request) + " -subj '/CN=127.0.0.1'");
  Run("openssl x509 -req -in " + Quoted(request) + " -CA " + Quoted(caCertificate_) + " -CAkey " + Quoted(caKey_) +
      " -CAcreateserial -days 2 -out " + Quoted(serverCertificate_) + " -extfile " + Quoted(extensions));
  const std::filesystem::path otherExtensions = dir_ / "other.ext";
  WriteFileBytes(otherExtensions,
                 "subjectAltName=DNS:elsewhere.test\nbasicConstraints=CA:FALSE\n"
                 "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n");
  // Signs the same request again with other extensions. Both certificates thus hold the same
  // public key, which is why OtherNameKey() can return the server key.
  Run("openssl x509 -req -in " + Quoted(request) + " -CA " + Quoted(caCertificate_) + " -CAkey " + Quoted(caKey_) +
      " -CAcreateserial -days 2 -out " + Quoted(otherNameCertificate_) + " -extfile " + Quoted(otherExtensions));
  // With -x509 and no CA given, the new key signs its own certificate, so the test CA does not
  // vouch for it.
  Run("openssl req -x509" + ec + " -keyout " + Quoted(selfSignedKey_) + " -out " + Quoted(selfSignedCertificate_) +
      " -days 2 -subj '/CN=127.0.0.1' -addext 'subjectAltName=IP:127.0.0.1'");
}

std::string TTestCertificates::CaPem() const { return ReadFileBytes(caCertificate_); }

}  // namespace quillmox::testing
