#include <gtest/gtest.h>

#include "core/text/AnsiText.h"
#include "core/update/UpdateInfo.h"
#include "core/update/UpdateSignature.h"
#include "support/SigningKey.h"
#include "support/TempDir.h"

namespace quillmox::update {
namespace {

using testing::TempDir;
using testing::TSigningKey;

std::string Sha256Hex(std::string_view bytes) {
  TSha256 sha256;
  sha256.Add(bytes);
  return sha256.FinishHex();
}

TEST(VerifyEd25519, AcceptsOnlyTheSignedBytesUnderTheirKey) {
  const TSigningKey key;
  const TSigningKey otherKey;
  const std::string bytes("update file \x00\xff bytes", 20);
  const std::string signature = key.Sign(bytes, "2.0.0", "Quillmox-2.0.0");
  const std::string message = SignedMessage({"2.0.0", "Quillmox-2.0.0"}, Sha256Hex(bytes));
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
  EXPECT_FALSE(VerifyEd25519(message, signature, key.PublicKeyHex().substr(0, 62)));
  EXPECT_FALSE(VerifyEd25519(message, signature, "zz" + key.PublicKeyHex().substr(2)));
  // The bare bytes, as signatures were once made, are not what is signed.
  EXPECT_FALSE(VerifyEd25519(bytes, signature, key.PublicKeyHex()));
}

// The program and the signing script build the same message: written out here, it is what the
// script's signature verifies against, GBK version and name arriving as UTF-8.
TEST(SignedMessage, IsWhatTheSigningScriptSigns) {
  const TSigningKey key;
  TSha256 sha256;
  sha256.Add("a");
  sha256.Add("bc");
  const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  EXPECT_EQ(sha256.FinishHex(), abc);
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

  const struct {
    std::string versionUtf8;
    std::string nameUtf8;
  } cases[] = {{"2.0.0", "Quillmox-2.0.0"}, {"2.3.0 测试版", "新版 Quillmox.bin"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nameUtf8);
    const TAnnouncedRelease release{text::Utf8ToAnsi(c.versionUtf8), text::Utf8ToAnsi(c.nameUtf8)};
    const std::string written = "quillmox-update-v1\n" + c.versionUtf8 + "\n" + c.nameUtf8 + "\n" + abc;
    EXPECT_EQ(SignedMessage(release, abc), written);
    const std::string signature = key.Sign("abc", release.Version, release.FileName);
    EXPECT_TRUE(VerifyEd25519(written, signature, key.PublicKeyHex()));
    EXPECT_TRUE(VerifyRelease(release, abc, signature, key.PublicKeyHex()));
  }
}

TEST(CheckFileSignature, ChecksTheFileAsItLiesOnDisk) {
  const TSigningKey key;
  const TempDir dir;
  const auto file = dir / "Quillmox.bin";
  const TAnnouncedRelease release{"2.2.0", "Quillmox.bin"};
  testing::WriteFileBytes(file, "release bytes");
  const std::string signature = key.Sign("release bytes", "2.2.0", "Quillmox.bin");
  EXPECT_EQ(CheckFileSignature(file, signature, release, key.PublicKeyHex()), TSignatureCheck::Valid);
  EXPECT_EQ(CheckFileSignature(file, "", release, key.PublicKeyHex()), TSignatureCheck::NoSignature);
  EXPECT_EQ(CheckFileSignature(file, signature, release, "1234"), TSignatureCheck::BadKey);
  EXPECT_EQ(CheckFileSignature(dir / "missing", signature, release, key.PublicKeyHex()), TSignatureCheck::Unreadable);
  EXPECT_EQ(CheckFileSignature(dir.path(), signature, release, key.PublicKeyHex()), TSignatureCheck::Unreadable);
  EXPECT_EQ(CheckFileSignature(file, signature, release, key.PublicKeyHex(), 5), TSignatureCheck::Unreadable);
  testing::WriteFileBytes(file, "release bytes, changed");
  EXPECT_EQ(CheckFileSignature(file, signature, release, key.PublicKeyHex()), TSignatureCheck::Mismatch);
}

// A signature made for version 2.0.0 under the name A holds for that pair only.
TEST(CheckFileSignature, HoldsOnlyForTheVersionAndNameSigned) {
  const TSigningKey key;
  const TempDir dir;
  const auto file = dir / "A";
  testing::WriteFileBytes(file, "program 2.0.0");
  const std::string signature = key.Sign("program 2.0.0", "2.0.0", "A");
  const struct {
    TAnnouncedRelease announced;
    TSignatureCheck expected;
  } cases[] = {
      {{"2.0.0", "A"}, TSignatureCheck::Valid},
      {{"2.3.0", "A"}, TSignatureCheck::Mismatch},    // offered as a newer version
      {{"2.0.0", "B"}, TSignatureCheck::Mismatch},    // under another name
      {{"2.3.0", "B"}, TSignatureCheck::Mismatch},    // both
      {{"2.0.0 ", "A"}, TSignatureCheck::Mismatch},   // a version that only looks the same
      {{"2.0.0\nA", ""}, TSignatureCheck::Mismatch},  // the line break moved between the two
      {{"", "A"}, TSignatureCheck::Mismatch},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.announced.Version + " as " + c.announced.FileName);
    EXPECT_EQ(CheckFileSignature(file, signature, c.announced, key.PublicKeyHex()), c.expected);
  }
}

TEST(CheckFileSignature, TheDefaultKeyIsAUsableKeyNobodyHereSignsWith) {
  const TSigningKey key;
  const TempDir dir;
  const auto file = dir / "f";
  testing::WriteFileBytes(file, "x");
  EXPECT_EQ(CheckFileSignature(file, key.Sign("x", "2.2.0", "f"), {"2.2.0", "f"}, BuildUpdateSettings().PublicKeyHex),
            TSignatureCheck::Mismatch);
}

}  // namespace
}  // namespace quillmox::update
