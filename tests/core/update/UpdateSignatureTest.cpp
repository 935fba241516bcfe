/*
 * Checks Ed25519 verification on bytes in memory and then on a file, where the outcome also tells
 * why a check failed. Each test makes its own signing key, signs with it and hands over the public
 * half as hex. The first two tests accept an intact signature before they alter one input at a
 * time, so each refusal can be put down to that change.
 */
#include <gtest/gtest.h>

#include "core/update/UpdateInfo.h"
#include "core/update/UpdateSignature.h"
#include "support/SigningKey.h"
#include "support/TempDir.h"

namespace quillmox::update {
namespace {

using testing::TempDir;
using testing::TSigningKey;

TEST(VerifyEd25519, AcceptsOnlyTheSignedBytesUnderTheirKey) {
  const TSigningKey key;
  const TSigningKey otherKey;
  // The length is given because the text holds a zero byte: 12 + 1 + 1 + 6 = 20.
  const std::string message("update file \x00\xff bytes", 20);
  const std::string signature = key.Sign(message);
  // Must hold before going on, since the changes below index into the signature and cut it to 63
  // bytes.
  ASSERT_EQ(signature.size(), 64u);
  EXPECT_TRUE(VerifyEd25519(message, signature, key.PublicKeyHex()));

  std::string changedMessage = message;
  changedMessage[3] ^= 1;
  std::string changedSignature = signature;
  changedSignature[10] ^= 1;
  std::string upperKey = key.PublicKeyHex();
  for (char& c : upperKey) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(VerifyEd25519(message, signature, upperKey));
  EXPECT_FALSE(VerifyEd25519(changedMessage, signature, key.PublicKeyHex()));
  EXPECT_FALSE(VerifyEd25519(message, changedSignature, key.PublicKeyHex()));
  EXPECT_FALSE(VerifyEd25519(message, signature, otherKey.PublicKeyHex()));
  EXPECT_FALSE(VerifyEd25519(message, signature.substr(0, 63), key.PublicKeyHex()));
  EXPECT_FALSE(VerifyEd25519(message, signature + "x", key.PublicKeyHex()));
  // 62 digits make only 31 bytes. The next case has the right length but starts with two
  // characters that are not hex.
  EXPECT_FALSE(VerifyEd25519(message, signature, key.PublicKeyHex().substr(0, 62)));
  EXPECT_FALSE(VerifyEd25519(message, signature, "zz" + key.PublicKeyHex().substr(2)));
}

TEST(CheckFileSignature, ChecksTheFileAsItLiesOnDisk) {
  const TSigningKey key;
  const TempDir dir;
  const auto file = dir / "Quillmox.bin";
  testing::WriteFileBytes(file, "release bytes");
  const std::string signature = key.Sign("release bytes");
  EXPECT_EQ(CheckFileSignature(file, signature, key.PublicKeyHex()), TSignatureCheck::Valid);
  EXPECT_EQ(CheckFileSignature(file, "", key.PublicKeyHex()), TSignatureCheck::NoSignature);
  // "1234" is proper hex but only two bytes long, so it is reported as a bad key, not as a
  // mismatch.
  EXPECT_EQ(CheckFileSignature(file, signature, "1234"), TSignatureCheck::BadKey);
  EXPECT_EQ(CheckFileSignature(dir / "missing", signature, key.PublicKeyHex()), TSignatureCheck::Unreadable);
  // Same path and signature, new content: the result has to come from the bytes now on disk.
  testing::WriteFileBytes(file, "release bytes, changed");
  EXPECT_EQ(CheckFileSignature(file, signature, key.PublicKeyHex()), TSignatureCheck::Mismatch);
}

TEST(CheckFileSignature, TheDefaultKeyIsAUsableKeyNobodyHereSignsWith) {
  const TSigningKey key;
  const TempDir dir;
  const auto file = dir / "f";
  testing::WriteFileBytes(file, "x");
  // Mismatch, not BadKey, shows that the built-in key can be used and that the fresh key is not
  // its counterpart.
  EXPECT_EQ(CheckFileSignature(file, key.Sign("x"), BuildUpdateSettings().PublicKeyHex), TSignatureCheck::Mismatch);
}

}  // namespace
}  // namespace quillmox::update
