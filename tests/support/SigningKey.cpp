/*
 * Drives openssl and the signing script through the shell, with files in one temporary directory.
 * The constructor makes the key pair and keeps the public half as hex; Sign() uses the private key
 * file left there.
 */
#include "support/SigningKey.h"

#include <cstdlib>
#include <stdexcept>

#include "core/text/Hex.h"

namespace quillmox::testing {
namespace {

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Output is discarded; a non-zero status becomes an exception that carries the command.
void Run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
    throw std::runtime_error("signing key: failed: " + command);
  }
}

}  // namespace

TSigningKey::TSigningKey() : privateKey_(dir_ / "update.key") {
  Run("openssl genpkey -algorithm ed25519 -out " + Quoted(privateKey_));
  const std::filesystem::path publicDer = dir_ / "update.pub.der";
  Run("openssl pkey -in " + Quoted(privateKey_) + " -pubout -outform DER -out " + Quoted(publicDer));
  // The DER form ends with the 32 raw key bytes.
  const std::string der = ReadFileBytes(publicDer);
  if (der.size() < 32) throw std::runtime_error("signing key: short public key");
  // An Ed25519 public key in DER is 44 bytes, so this skips the first 12.
  publicKeyHex_ = text::LowerHex(std::string_view(der).substr(der.size() - 32));
}

std::string TSigningKey::Sign(std::string_view bytes) const {
  const std::filesystem::path file = dir_ / "to-sign";
  // Each call overwrites the same input file.
  WriteFileBytes(file, bytes);
  Run(std::string("'") + QUILLMOX_TEST_SIGN_SCRIPT + "' " + Quoted(file) + " " + Quoted(privateKey_));
  return ReadFileBytes(file.string() + ".sig");
}

}  // namespace quillmox::testing
