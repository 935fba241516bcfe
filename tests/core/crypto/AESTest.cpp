/*
 * Checks AES in layers: single blocks and key schedules against published vectors, then CBC over
 * streams, then the text functions that add key filling, padding and hex or Base64. The stream
 * layer fills a last partial block with zeros, while the text layer pads so that the exact length
 * comes back; the tests keep these two rules apart. Fixed cipher texts pin the format, and round
 * trips cover further sizes and encodings. The tests share only constants.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/app/Stream.h"
#include "core/crypto/AES.h"
#include "core/crypto/ElAES.h"
#include "core/text/AnsiText.h"
#include "core/text/Codecs.h"

namespace quillmox::crypto {
namespace {

std::string FromHex(std::string_view hex) { return AESHexDecode(hex); }

// Bytes are held as hex text. The cipher must be in upper case because it is compared as text with
// what AESHexEncode returns; key and plain are decoded first, so their case is free. The name
// becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct BlockVector {
  const char* name;
  TAESKeySize size;
  const char* key;
  const char* plain;
  const char* cipher;
};

// FIPS-197, appendix C.
constexpr BlockVector kFips197[] = {
    {"C1_128", aks128, "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69C4E0D86A7B0430D8CDB78070B4C55A"},
    {"C2_192", aks192, "000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
     "DDA97CA4864CDFE06EAF70A0EC0D7191"},
    {"C3_256", aks256, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
     "00112233445566778899aabbccddeeff", "8EA2B7CA516745BFEAFC49904B496089"},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BlockVector. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const BlockVector& v, std::ostream* os) { *os << v.name << " key " << v.key; }

class Fips197 : public ::testing::TestWithParam<BlockVector> {};

TEST_P(Fips197, EncryptsAndDecryptsTheExampleBlock) {
  const auto& v = GetParam();
  const std::string key = FromHex(v.key);
  TAESBlock plain;
  const std::string plainBytes = FromHex(v.plain);
  // The copy has no bound of its own: a vector's plain text must be exactly 32 hex digits to fill
  // the 16-byte block.
  std::copy(plainBytes.begin(), plainBytes.end(), plain.begin());
  const TAESBlock cipher = EncryptBlock(plain, ExpandEncryptionKey(key, v.size));
  EXPECT_EQ(AESHexEncode(std::string(cipher.begin(), cipher.end())), v.cipher);
  const TAESBlock back = DecryptBlock(cipher, ExpandDecryptionKey(key, v.size));
  EXPECT_EQ(back, plain);
}

// The lambda replaces the default numeric suffix, so a case can be picked by name, as in a filter
// ending in C2_192.
INSTANTIATE_TEST_SUITE_P(AppendixC, Fips197, ::testing::ValuesIn(kFips197),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ElAES, KeySchedulesFollowFips197) {
  // Appendix A.1: the last word of the 128-bit schedule; the decryption schedule keeps the first and
  // last round keys and transforms the others.
  const std::string key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
  const TAESExpandedKey enc = ExpandEncryptionKey(key, aks128);
  EXPECT_EQ(enc.rounds, 10);
  // Words 0 to 3 are the key itself, so word 4 is the first derived one. Ten rounds need 4 * (10 +
  // 1) = 44 words, which makes word 43 the last.
  EXPECT_EQ(enc.words[4], 0xa0fafe17u);
  EXPECT_EQ(enc.words[43], 0xb6630ca6u);
  const TAESExpandedKey dec = ExpandDecryptionKey(key, aks128);
  EXPECT_EQ(dec.words[0], enc.words[0]);
  EXPECT_EQ(dec.words[43], enc.words[43]);
  EXPECT_NE(dec.words[4], enc.words[4]);
  // The number of rounds is the key length in 32-bit words plus 6: 24 bytes are 6 words and give
  // 12, 32 bytes are 8 words and give 14.
  EXPECT_EQ(ExpandEncryptionKey(std::string(24, '\0'), aks192).rounds, 12);
  EXPECT_EQ(ExpandEncryptionKey(std::string(32, '\0'), aks256).rounds, 14);
  // The key schedule wants the exact length; filling a short key with zeros is left to
  // KeyBytesFromText.
  EXPECT_THROW(ExpandEncryptionKey("short", aks128), std::invalid_argument);
}

TEST(CbcStream, MatchesTheSp800_38aExample) {
  const std::string key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
  TAESBlock iv;
  for (int i = 0; i < 16; ++i) iv[i] = static_cast<std::uint8_t>(i);
  const std::string plain = FromHex(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  const std::string cipher = FromHex(
      "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
      "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
  app::TMemoryStream source(plain), encrypted;
  CbcEncryptStream(source, 0, key, aks128, iv, encrypted);
  EXPECT_EQ(encrypted.Bytes(), cipher);
  app::TMemoryStream decrypted;
  // The encrypted stream is not rewound after being written: a count of 0 makes the call start
  // from its beginning.
  CbcDecryptStream(encrypted, 0, key, aks128, iv, decrypted);
  EXPECT_EQ(decrypted.Bytes(), plain);
}

TEST(CbcStream, CountRuleAndZeroFilledLastBlock) {
  const std::string key(16, 'k');
  const TAESBlock iv{};
  app::TMemoryStream source(std::string("0123456789abcdefXYZ"));
  // A count cut to what lies after the position: 3 bytes from position 16.
  source.Seek(16, app::soFromBeginning);
  app::TMemoryStream tail;
  // Of the 100 bytes asked for only XYZ remains, and the other 13 bytes of the block are zeros.
  // The expected stream spells that block out in full, so equal cipher texts prove the filling.
  CbcEncryptStream(source, 100, key, aks128, iv, tail);
  ASSERT_EQ(tail.Size(), 16);
  app::TMemoryStream expected(std::string("XYZ") + std::string(13, '\0')), expectedOut;
  CbcEncryptStream(expected, 0, key, aks128, iv, expectedOut);
  EXPECT_EQ(tail.Bytes(), expectedOut.Bytes());
  // A count of 0 means everything, from the start.
  app::TMemoryStream all;
  // The call above moved the position, so 32 bytes come out only if reading restarts at 0: 19
  // bytes round up to two blocks.
  CbcEncryptStream(source, 0, key, aks128, iv, all);
  EXPECT_EQ(all.Size(), 32);
  // Nothing to encrypt writes nothing.
  app::TMemoryStream empty, none;
  CbcEncryptStream(empty, 0, key, aks128, iv, none);
  EXPECT_EQ(none.Size(), 0);
}

TEST(CbcStream, DecryptionRefusesPartialBlocksBeforeReading) {
  const std::string key(16, 'k');
  // One byte below and one byte above a whole block. The untouched position and the empty output
  // show that the size is checked before any transfer.
  for (const std::size_t size : {15u, 17u}) {
    app::TMemoryStream source(std::string(size, 'c')), out;
    try {
      CbcDecryptStream(source, 0, key, aks128, TAESBlock{}, out);
      ADD_FAILURE() << size;
    } catch (const EAESError& error) {
      EXPECT_STREQ(error.what(), "Invalid buffer size for decryption");
    }
    EXPECT_EQ(source.Position(), 0);
    EXPECT_EQ(out.Size(), 0);
  }
}

// A destination that takes only part of each write.
class ShortWriteStream : public app::TMemoryStream {
 public:
  // A 16-byte write stores 15 and reports 15. A single byte still goes through, so a caller that
  // loops over the remainder would finish instead of hanging.
  std::int64_t Write(const void* buffer, std::int64_t count) override {
    return TMemoryStream::Write(buffer, count > 1 ? count - 1 : count);
  }
};

// A source whose size claims more than it delivers.
class ShortReadStream : public app::TMemoryStream {
 public:
  using TMemoryStream::TMemoryStream;
  // The inherited size stays at the full 32 bytes, a whole number of blocks, so decryption passes
  // its size check and fails only when a read comes back short.
  std::int64_t Read(void* buffer, std::int64_t count) override {
    return TMemoryStream::Read(buffer, count > 1 ? count - 1 : count);
  }
};

TEST(CbcStream, ShortTransfersRaiseStreamErrors) {
  const std::string key(16, 'k');
  app::TMemoryStream source(std::string(32, 'p'));
  ShortWriteStream shortWrite;
  try {
    CbcEncryptStream(source, 0, key, aks128, TAESBlock{}, shortWrite);
    ADD_FAILURE();
  } catch (const app::EWriteError& error) {
    EXPECT_STREQ(error.what(), "Stream write error");
  }
  ShortReadStream shortRead(std::string(32, 'p'));
  app::TMemoryStream out;
  try {
    CbcDecryptStream(shortRead, 0, key, aks128, TAESBlock{}, out);
    ADD_FAILURE();
  } catch (const app::EReadError& error) {
    EXPECT_STREQ(error.what(), "Stream read error");
  }
}

TEST(CbcStream, LongStreamsRoundTripAcrossPieces) {
  // The length must be a multiple of 16, here 12,500 blocks: this layer does not record the
  // original length, so zeros filling a partial block would come back as data. The multiplier 13
  // is odd, so the bytes run through all 256 values before repeating.
  std::string plain(200'000, '\0');
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>(i * 13);
  for (const auto size : {aks128, aks192, aks256}) {
    const std::string key(AESKeyLength(size), 'K');
    const TAESBlock iv = IVFromText("0123456789abcdef");
    app::TMemoryStream source(plain), cipher, back;
    CbcEncryptStream(source, 0, key, size, iv, cipher);
    CbcDecryptStream(cipher, 0, key, size, iv, back);
    EXPECT_EQ(back.Bytes(), plain);
  }
}

// Initialised before main runs, so a default text shorter than 16 bytes would throw there and end
// the program before the first test.
const TAESBlock kDefaultIV = IVFromText(kDefaultAESIVText);

TEST(AESText, EncryptsLikeOtherAesCbcPkcs7Implementations) {
  // Cipher texts made with another AES-CBC implementation from the same key and IV bytes.
  EXPECT_EQ(AESEncryptText("hello", kDefaultAESKeyText, kDefaultIV, aeBase64, aks128), "4ggBAa6z6z4vUBYaxPAFvS==");
  EXPECT_EQ(AESEncryptText("\xD6\xD0\xCE\xC4", kDefaultAESKeyText, kDefaultIV, aeHex, aks192),
            "1071B7E54ED5BC984489EAB50FBD51A8");
  // A key text of five characters is followed by 27 zero bytes for 256 bits.
  EXPECT_EQ(AESEncryptText("0123456789abcdef", "abcde", kDefaultIV, aeHex, aks256),
            "76D120C987B8C09FE10DA82713D69454DF534C63D09578B71C3AB2F46EE5E507");
}

TEST(AESText, EdgeCases) {
  // An empty text is one block.
  const std::string empty64 = AESEncryptText("", kDefaultAESKeyText, kDefaultIV, aeBase64, aks128);
  EXPECT_EQ(empty64, "mDONuPCZlh9h5uNr+rPcJA==");
  EXPECT_EQ(AESEncryptText("", kDefaultAESKeyText, kDefaultIV, aeHex, aks128).size(), 32u);
  // Sixteen bytes gain a whole padding block.
  EXPECT_EQ(AESEncryptText(std::string(16, 'a'), "k", kDefaultIV, aeHex, aks128).size(), 64u);
  // Only the first 16 key bytes count for 128 bits; a short key is followed by zero bytes.
  EXPECT_EQ(AESEncryptText("x", "0123456789abcdefTAIL", kDefaultIV, aeHex, aks128),
            AESEncryptText("x", "0123456789abcdefOTHER", kDefaultIV, aeHex, aks128));
  EXPECT_EQ(AESEncryptText("x", "abcde", kDefaultIV, aeHex, aks192),
            AESEncryptText("x", std::string("abcde") + std::string(19, '\0'), kDefaultIV, aeHex, aks192));
  EXPECT_EQ(KeyBytesFromText("abcde", aks128), std::string("abcde") + std::string(11, '\0'));
  EXPECT_EQ(KeyBytesFromText("abcde", aks256).size(), 32u);
  // Only the first 16 bytes of an IV text count.
  EXPECT_EQ(IVFromText("0123456789abcdefXYZ"), IVFromText("0123456789abcdef"));
  // An IV text is cut like a key text but not filled up: 15 bytes are an error.
  EXPECT_THROW(IVFromText("0123456789abcde"), std::invalid_argument);
  // Hex is written in upper case and read in either case.
  const std::string hex = AESEncryptText("hello", kDefaultAESKeyText, kDefaultIV, aeHex, aks128);
  // The same 16 bytes as the Base64 result for this text in the test above; only the encoding
  // differs.
  EXPECT_EQ(hex, "E207CE627EECE6BDA61964246D558AA1");
  std::string lower = hex;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(AESDecryptText(lower, kDefaultAESKeyText, kDefaultIV, aeHex, aks128), "hello");
  // Decrypting an empty text gives an empty text.
  EXPECT_EQ(AESDecryptText("", kDefaultAESKeyText, kDefaultIV, aeBase64, aks128), "");
  EXPECT_EQ(AESDecryptText("", kDefaultAESKeyText, kDefaultIV, aeHex, aks128), "");
}

TEST(AESText, DecryptionErrors) {
  // 15 and 17 decoded bytes.
  for (const std::string& cipher : {std::string(30, 'A'), std::string(34, 'A')}) {
    try {
      AESDecryptText(cipher, "k", kDefaultIV, aeHex, aks128);
      ADD_FAILURE() << cipher;
    } catch (const EAESError& error) {
      EXPECT_STREQ(error.what(), "Invalid buffer size for decryption");
    }
  }
  EXPECT_THROW(AESDecryptText(text::Base64Encode(std::string(17, 'x')), "k", kDefaultIV, aeBase64, aks128), EAESError);
  // Wrong key: no error, the bytes cut by their last byte's value.
  const std::string cipher = AESEncryptText("secret text", "right", kDefaultIV, aeBase64, aks128);
  EXPECT_NO_THROW(AESDecryptText(cipher, "wrong", kDefaultIV, aeBase64, aks128));
}

TEST(AESText, RoundTripsEverySizeAndEncoding) {
  // The text is 31 bytes long, so padding adds a single 0x01 after its own last byte 0xFF. Bytes
  // of 0x80 and above would show up any sign or character set conversion on the way.
  const std::string plain = "\xD6\xD0\xCE\xC4 plain text \x80 with bytes \x01\xFF";
  for (const auto size : {aks128, aks192, aks256}) {
    for (const auto encoding : {aeBase64, aeHex}) {
      const std::string cipher = AESEncryptText(plain, "key text", kDefaultIV, encoding, size);
      EXPECT_EQ(AESDecryptText(cipher, "key text", kDefaultIV, encoding, size), plain);
    }
  }
}

TEST(AESHex, EncodesAndDecodes) {
  // The explicit length is needed because the first byte is zero and would otherwise end the
  // string at once.
  EXPECT_EQ(AESHexEncode(std::string("\x00\x0f\xab\xff", 4)), "000FABFF");
  EXPECT_EQ(AESHexDecode("000FabFF"), std::string("\x00\x0f\xab\xff", 4));
  EXPECT_EQ(AESHexDecode("4142f"), "AB\x0F");  // a lone last digit is a byte of its value
  EXPECT_EQ(AESHexDecode(""), "");
  // Digits are taken in pairs, and the message quotes the failing pair after 0x. In the first case
  // 41 is accepted and the pair of a space and 2 fails; in the last, z is left alone and is quoted
  // alone.
  const struct {
    const char* text;
    const char* message;
  } bad[] = {{"41 2", "'0x 2' is not a valid integer value"},
             {"4G", "'0x4G' is not a valid integer value"},
             {"-1", "'0x-1' is not a valid integer value"},
             {"41z", "'0xz' is not a valid integer value"}};
  for (const auto& b : bad) {
    try {
      AESHexDecode(b.text);
      ADD_FAILURE() << b.text;
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), b.message);
    }
  }
}

TEST(AESPadding, PadsToWholeBlocksAndUnpadsByTheLastByte) {
  EXPECT_EQ(PKCS5Pad(""), std::string(16, '\x10'));
  EXPECT_EQ(PKCS5Pad("abc"), "abc" + std::string(13, '\x0d'));
  EXPECT_EQ(PKCS5Pad(std::string(16, 'a')).size(), 32u);
  // The last byte gives the number n of bytes to cut: here 5 - 2 leaves 3. If n reaches the length
  // or passes it, as 0xFF does below for three bytes, the result is empty; n = 0 cuts nothing.
  EXPECT_EQ(PKCS5Unpad("abc\x02\x02"), "abc");
  EXPECT_EQ(PKCS5Unpad("abcdef\x09\x02"), "abcdef");  // padding bytes are not examined
  EXPECT_EQ(PKCS5Unpad("ab\x03"), "");                // n = length
  EXPECT_EQ(PKCS5Unpad("ab\xff"), "");
  EXPECT_EQ(PKCS5Unpad(std::string("ab\0", 3)), std::string("ab\0", 3));
  EXPECT_EQ(PKCS5Unpad(""), "");
}

TEST(AESSettings, KeyCheckComesBeforeTheIVCheck) {
  // Both settings are bad here, yet only the message about the empty key is returned. Messages
  // come back as ANSI bytes, hence the conversion of the expected text.
  EXPECT_EQ(AESSettingsProblem("", "short"), text::UnicodeToAnsi(u"错误：AES的密钥设置不能为空！"));
  EXPECT_EQ(AESSettingsProblem("k", "0123456789abcde"), text::UnicodeToAnsi(u"错误：AES的初始向量长度至少16字节！"));
  // Exactly 16 bytes is the shortest IV text accepted, and nullopt means that there is no problem.
  EXPECT_EQ(AESSettingsProblem("k", "0123456789abcdef"), std::nullopt);
}

}  // namespace
}  // namespace quillmox::crypto
