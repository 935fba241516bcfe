/*
 * Walks each row of the codec table to prove that its names are unique, then asks the two lookup
 * functions for those names and expects that very row back. A second test runs the AES rows with a
 * filled TCodecKey and compares the cipher text with a direct AESEncryptText call.
 */
#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "core/crypto/CodecTable.h"

namespace quillmox::crypto {
namespace {

// A name used twice would hide a row from the command line or from the menu.
TEST(CodecTable, EveryNameOnceAndEveryRowFoundByItsNames) {
  std::set<std::string_view> names, cliNames, menuItems;
  for (const TCodec& codec : CodecTable()) {
    EXPECT_TRUE(names.insert(codec.Name).second) << codec.Name;
    EXPECT_TRUE(cliNames.insert(codec.CliName).second) << codec.CliName;
    EXPECT_FALSE(codec.CliName.empty()) << codec.Name;
    EXPECT_FALSE(codec.CliSummary.empty()) << codec.Name;
    EXPECT_EQ(codec.MenuItem.empty(), codec.MenuCaption.empty()) << codec.Name;
    EXPECT_NE(codec.Run, nullptr) << codec.Name;
    // Compares addresses, so the loop must bind codec by reference; a copy could not equal the
    // returned pointer.
    EXPECT_EQ(FindCodecByCliName(codec.CliName), &codec);
    // A row without a menu item stops here: a second empty name would fail the insert, and the
    // lookup gives null for it.
    if (codec.MenuItem.empty()) continue;
    EXPECT_TRUE(menuItems.insert(codec.MenuItem).second) << codec.MenuItem;
    EXPECT_EQ(FindCodecByMenuItem(codec.MenuItem), &codec);
  }
  EXPECT_EQ(FindCodecByCliName("rot13"), nullptr);
  EXPECT_EQ(FindCodecByMenuItem(""), nullptr);
}

TEST(CodecTable, TheKeyReachesTheRowsThatNeedOne) {
  const TCodec* encrypt = FindCodecByCliName("aes-encrypt");
  const TCodec* decrypt = FindCodecByCliName("aes-decrypt");
  ASSERT_NE(encrypt, nullptr);
  ASSERT_NE(decrypt, nullptr);
  TCodecKey key;
  key.KeyText = "k";
  key.Iv = IVFromText("0123456789abcdef");
  key.Size = aks256;
  key.Encoding = aeHex;
  const std::string cipher = encrypt->Run("plain", key);
  EXPECT_EQ(cipher, AESEncryptText("plain", "k", key.Iv, aeHex, aks256));
  EXPECT_EQ(decrypt->Run(cipher, key), "plain");
  EXPECT_TRUE(encrypt->NeedsKey && decrypt->NeedsKey);
}

}  // namespace
}  // namespace quillmox::crypto
