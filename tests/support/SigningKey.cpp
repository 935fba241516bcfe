#include "support/SigningKey.h"

#include <cstdlib>
#include <stdexcept>

#include "core/text/AnsiText.h"
#include "core/text/Hex.h"

namespace quillmox::testing {
namespace {

// One word for the shell, whatever it holds.
std::string Quoted(std::string_view word) {
  std::string quoted = "'";
  for (const char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Output is discarded; a non-zero status becomes an exception that carries the command.
void Run(const std::string& command) {
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
    throw std::runtime_error("signing key: failed: " + command);
  }
}

}  // namespace

TSigningKey::TSigningKey() : privateKey_(dir_ / "update.key") {
  Run("openssl genpkey -algorithm ed25519 -out " + Quoted(privateKey_.string()));
  const std::filesystem::path publicDer = dir_ / "update.pub.der";
  Run("openssl pkey -in " + Quoted(privateKey_.string()) + " -pubout -outform DER -out " + Quoted(publicDer.string()));
  // The DER form ends with the 32 raw key bytes.
  const std::string der = ReadFileBytes(publicDer);
  if (der.size() < 32) throw std::runtime_error("signing key: short public key");
  publicKeyHex_ = text::LowerHex(std::string_view(der).substr(der.size() - 32));
}

std::string TSigningKey::Sign(std::string_view bytes, std::string_view versionAnsi,
                              std::string_view fileNameAnsi) const {
  // The script takes the name from the file it signs, so the file gets it, in a folder of its own.
  const TempDir folder;
  const std::filesystem::path file = folder / text::AnsiToUtf8(fileNameAnsi);
  WriteFileBytes(file, bytes);
  Run(Quoted(QUILLMOX_TEST_SIGN_SCRIPT) + " " + Quoted(file.string()) + " " + Quoted(text::AnsiToUtf8(versionAnsi)) +
      " " + Quoted(privateKey_.string()));
  return ReadFileBytes(file.string() + ".sig");
}

}  // namespace quillmox::testing
