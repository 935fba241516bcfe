// Every streaming form of the codec table against its whole-text function: generated inputs (GBK text
// with every marker the codecs read, broken markers, random bytes, valid and broken encodings, sizes
// around the pieces that quillmox-cli reads and the bounds of the codecs' buffers), cut at every point
// when small and in random pieces otherwise, must give the same bytes and the same failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/crypto/AES.h"
#include "core/crypto/CodecTable.h"
#include "core/text/Codecs.h"

namespace quillmox::crypto {
namespace {

class TCollect final : public text::IByteSink {
 public:
  void Write(std::string_view bytes) override { bytes_.append(bytes); }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

std::string Describe(const std::exception& error) { return std::string(typeid(error).name()) + ": " + error.what(); }

struct TOutcome {
  std::string output;
  std::string error;             // the exception's type and text, empty for a success
  std::size_t beforeFinish = 0;  // bytes written before Finish (the whole output when Write failed)
};

TOutcome Whole(const TCodec& codec, const TCodecKey& key, const std::string& input) {
  try {
    return {codec.Run(input, key), "", 0};
  } catch (const std::exception& error) {
    return {"", Describe(error), 0};
  }
}

// The input in pieces of these lengths (the last takes the rest).
TOutcome Streamed(const TCodec& codec, const TCodecKey& key, std::string_view input,
                  const std::vector<std::size_t>& cuts) {
  TCollect sink;
  TOutcome outcome;
  try {
    const auto stream = codec.Stream(key, sink);
    for (const std::size_t length : cuts) {
      stream->Write(input.substr(0, length));
      input.remove_prefix(std::min(length, input.size()));
    }
    stream->Write(input);
    outcome.beforeFinish = sink.Bytes().size();
    stream->Finish();
  } catch (const std::exception& error) {
    outcome.error = Describe(error);
    outcome.beforeFinish = sink.Bytes().size();
  }
  outcome.output = sink.Bytes();
  return outcome;
}

std::string Shown(std::string_view bytes) {
  std::string shown;
  for (const char c : bytes.substr(0, 80)) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      shown.push_back(c);
    } else {
      static constexpr char kDigits[] = "0123456789abcdef";
      shown += std::string("\\x") + kDigits[b >> 4] + kDigits[b & 15];
    }
  }
  return shown + (bytes.size() > 80 ? "... (" + std::to_string(bytes.size()) + " bytes)" : "");
}

// Inputs for the codecs: pieces of text that hold every marker, whole and broken, in GBK text.
class TInputs {
 public:
  explicit TInputs(std::uint32_t seed) : random_(seed) {}

  std::size_t Below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

  std::string Bytes(std::size_t n) {
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(Below(256));
    return bytes;
  }

  std::string Text(std::size_t n) {
    static const std::vector<std::string> kPieces = {"a",         "Z",          "0",
                                                     "9",         "f",          "x",
                                                     "X",         "$",          "-",
                                                     "+",         " ",          "\t",
                                                     "\r\n",      "\n",         std::string(1, '\0'),
                                                     "\x01",      ";",          "&",
                                                     "#",         "%",          "\\",
                                                     "u",         "=",          "/",
                                                     "(",         ")",          "\xD6\xD0",
                                                     "\x95\x5C",  "\x81\x40",   "\xFE\xFE",
                                                     "\x81",      "\x80",       "\xFF",
                                                     "\\u4e2d",   "\\u20AC",    "\\u12",
                                                     "\\u",       "\\U4E2D",    "\\u00zz",
                                                     "\\u\\u",    "&#20013;",   "&#x4E2D;",
                                                     "&#",        "&#&#",       "&amp;",
                                                     "&nbsp;",    "&apos;",     "&lt;",
                                                     "&gt;",      "&quot;",     "\\n",
                                                     "&amp;amp;", "&amp;nbsp;", "%41",
                                                     "%4g",       "%E4%B8%AD",  "%%",
                                                     "YWJj",      "Zm9v",       "==",
                                                     "0x1F",      "abcdef",     "\xD6\xD0\\u0041"};
    std::string text;
    while (text.size() < n) text += Below(8) == 0 ? Reference() : kPieces[Below(kPieces.size())];
    text.resize(n);
    return text;
  }

  // "&#" and a number of the kinds ParseInteger reads or refuses, mostly with its ";".
  std::string Reference() {
    static const char* const kStarts[] = {"", " ", "  ", "+", "-", "$", "x", "X", "0x", "0X", "-0x", " +$", "0", "00"};
    static const char kDigits[] = "0123456789abcdefABCDEF 0&#";
    std::string number = kStarts[Below(std::size(kStarts))];
    const std::size_t digits = Below(16);
    for (std::size_t k = 0; k < digits; ++k) number.push_back(kDigits[Below(Below(3) == 0 ? 26 : 10)]);
    return "&#" + number + (Below(6) == 0 ? "" : ";");
  }

  // What `codec` reads when it is well: the encodings that its decoder undoes, sometimes cut or spoilt.
  std::string For(const TCodec& codec, const TCodecKey& key, std::size_t n) {
    const std::string name(codec.CliName);
    std::string text;
    if (name == "base64-decode") {
      // Any length, and "=" where the decoder drops them and where it does not.
      text = text::Base64Encode(Bytes(n * 3 / 4)).substr(0, n) + std::string(Below(4), '=');
      if (Below(2) == 0) text.insert(Below(text.size() + 1), std::string(1 + Below(2), '='));
    }
    if (name == "url-decode") text = Below(2) == 0 ? text::UrlEncodeAll(Text(n / 3)) : text::UrlEncodeForm(Text(n / 2));
    if (name == "aes-decrypt") {
      // Cipher text of a plain text, or random blocks, which end in any padding byte.
      const std::string cipher = Below(3) == 0 ? Bytes(16 * Below(20))
                                               : AESHexDecode(AESEncryptText(Bytes(Below(2) == 0 ? n / 2 : Below(40)),
                                                                             key.KeyText, key.Iv, aeHex, key.Size));
      text = key.Encoding == aeBase64 ? text::Base64Encode(cipher)
             : Below(2) == 0          ? AESHexEncode(cipher)
                                      : Lower(AESHexEncode(cipher));
    }
    if (text.empty()) return Text(n);
    if (Below(4) == 0 && !text.empty()) text[Below(text.size())] = Text(1)[0];
    if (Below(6) == 0) text.resize(Below(text.size() + 1));
    return text;
  }

  // Random cuts: mostly short pieces, some long ones.
  std::vector<std::size_t> Cuts(std::size_t length) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = 0; at < length;) {
      const std::size_t piece = Below(4) == 0 ? Below(length + 1) : Below(9);
      cuts.push_back(piece);
      at += piece;
    }
    return cuts;
  }

 private:
  static std::string Lower(std::string text) {
    for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
  }

  std::mt19937 random_;
};

// The settings the AES rows are run with.
std::vector<TCodecKey> Keys() {
  TCodecKey plain;
  plain.Iv = IVFromText(kDefaultAESIVText);
  TCodecKey hex256 = plain;
  hex256.KeyText = "k\xC3\xDC\xD4\xBF";  // GBK text
  hex256.Iv = IVFromText("0123456789abcdefXX");
  hex256.Size = aks256;
  hex256.Encoding = aeHex;
  TCodecKey base64At192 = plain;
  base64At192.KeyText = "a key text longer than twenty-four bytes";
  base64At192.Size = aks192;
  return {plain, hex256, base64At192};
}

class CodecStream : public ::testing::TestWithParam<const TCodec*> {
 protected:
  std::vector<TCodecKey> KeysToTry() const {
    return GetParam()->NeedsKey ? Keys() : std::vector<TCodecKey>{TCodecKey{}};
  }

  // The whole-text function and the stream cut as `cuts` says agree; and every cut of the input gives
  // what one piece gives, also the output before a failure.
  static void ExpectSame(const TCodec& codec, const TCodecKey& key, const std::string& input,
                         const std::vector<std::size_t>& cuts, const TOutcome& onePiece) {
    const TOutcome whole = Whole(codec, key, input);
    const TOutcome streamed = Streamed(codec, key, input, cuts);
    ASSERT_EQ(streamed.error, whole.error) << "input " << Shown(input) << " in " << cuts.size() + 1 << " pieces";
    if (whole.error.empty()) {
      ASSERT_EQ(streamed.output, whole.output) << "input " << Shown(input);
    }
    ASSERT_EQ(streamed.output, onePiece.output) << "input " << Shown(input) << " in " << cuts.size() + 1 << " pieces";
    ASSERT_EQ(streamed.beforeFinish, onePiece.beforeFinish) << "input " << Shown(input);
  }
};

TEST_P(CodecStream, GivesTheWholeTextResultAtEverySplitOfSmallInputs) {
  const TCodec& codec = *GetParam();
  TInputs inputs(20240611);
  for (const TCodecKey& key : KeysToTry()) {
    for (int round = 0; round < 300; ++round) {
      const std::size_t length = inputs.Below(40);
      const std::string input = round % 2 == 0 ? inputs.For(codec, key, length) : inputs.Text(length);
      const TOutcome onePiece = Streamed(codec, key, input, {});
      for (std::size_t at = 0; at <= input.size(); ++at) ExpectSame(codec, key, input, {at}, onePiece);
      ExpectSame(codec, key, input, std::vector<std::size_t>(input.size(), 1), onePiece);
      if (HasFatalFailure()) return;
    }
  }
}

TEST_P(CodecStream, GivesTheWholeTextResultInRandomPieces) {
  const TCodec& codec = *GetParam();
  TInputs inputs(7);
  for (const TCodecKey& key : KeysToTry()) {
    for (int round = 0; round < 150; ++round) {
      const std::size_t length = inputs.Below(3000);
      const int kind = round % 3;
      const std::string input = kind == 0   ? inputs.For(codec, key, length)
                                : kind == 1 ? inputs.Text(length)
                                            : inputs.Bytes(length);
      const TOutcome onePiece = Streamed(codec, key, input, {});
      for (int cut = 0; cut < 4; ++cut) ExpectSame(codec, key, input, inputs.Cuts(input.size()), onePiece);
      if (HasFatalFailure()) return;
    }
  }
}

// quillmox-cli reads pieces of 256 KiB; output is drained at 1 MiB, and held bytes go to a file past 1 MiB.
TEST_P(CodecStream, GivesTheWholeTextResultAroundTheBuffersBounds) {
  const TCodec& codec = *GetParam();
  TInputs inputs(99);
  const TCodecKey key = KeysToTry().back();
  constexpr std::size_t kPiece = std::size_t{256} * 1024;
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  std::vector<std::string> large;
  for (const std::size_t size : {kPiece - 1, kPiece + 2, kMiB - 3, kMiB + 1}) {
    large.push_back(inputs.For(codec, key, size));
    large.push_back(inputs.Text(size));
  }
  // An open reference and a run of blanks, each longer than what is held in memory.
  large.push_back("x&#" + std::string(kMiB + 5, '0') + "y");
  large.push_back("x&#" + std::string(kMiB + 5, ' ') + "65;z");
  large.push_back("&amp;" + std::string(kMiB + 7, ' ') + "\t\r\n" + std::string(kMiB, '\x01') + "y" + "  ");
  large.push_back(" x" + std::string(kMiB * 2, ' '));
  for (const std::string& input : large) {
    const TOutcome onePiece = Streamed(codec, key, input, {});
    ExpectSame(codec, key, input, std::vector<std::size_t>(input.size() / kPiece, kPiece), onePiece);
    ExpectSame(codec, key, input, inputs.Cuts(64), onePiece);
    std::vector<std::size_t> cuts;
    for (std::size_t at = 0; at < input.size(); at += cuts.back()) cuts.push_back(1 + inputs.Below(kMiB / 2));
    ExpectSame(codec, key, input, cuts, onePiece);
    if (HasFatalFailure()) return;
  }
}

std::vector<const TCodec*> StreamedCodecs() {
  std::vector<const TCodec*> codecs;
  for (const TCodec& codec : CodecTable()) {
    if (codec.Stream != nullptr) codecs.push_back(&codec);
  }
  return codecs;
}

INSTANTIATE_TEST_SUITE_P(Table, CodecStream, ::testing::ValuesIn(StreamedCodecs()), [](const auto& test) {
  std::string name(test.param->Name);
  return name;
});

// Only a codec whose output needs its whole input runs without a streaming form.
TEST(CodecStreams, EveryCodecButUtf8ToAnsiHasOne) {
  for (const TCodec& codec : CodecTable()) EXPECT_EQ(codec.Stream == nullptr, codec.Name == "Utf8ToAnsi") << codec.Name;
}

// Some cases by hand, for what the generated ones may pass by: output before a failure, the padding
// that takes more than the last block, a fault at the very end.
TEST(CodecStreams, FailAsTheWholeTextFunctionsAfterWritingWhatCameBefore) {
  struct Case {
    const char* codec;
    std::string input;
    std::string before;  // written before the failure
    const char* error;
  };
  const Case cases[] = {
      {"url-decode", "ab+%41%4", "ab A", "Invalid hex digit in URL"},
      {"url-decode", "ab%4g%41", "ab", "Invalid hex digit in URL"},
  };
  TCodecKey key;
  key.Iv = IVFromText(kDefaultAESIVText);
  for (const Case& c : cases) {
    const TCodec& codec = *FindCodecByCliName(c.codec);
    const TOutcome outcome = Streamed(codec, key, c.input, {1, 2, 3});
    EXPECT_EQ(outcome.error.substr(outcome.error.find(": ") + 2), c.error) << c.codec;
    EXPECT_EQ(outcome.output, c.before) << c.codec;
  }
  // 600 Base64 characters are 450 bytes, no whole number of blocks: the 448 of 28 blocks were
  // decrypted, all but the last 255 of them written.
  const TOutcome cut = Streamed(*FindCodecByCliName("aes-decrypt"), key, std::string(600, 'A'), {});
  EXPECT_EQ(cut.output.size(), 448U - 255U);
  EXPECT_NE(cut.error.find("Invalid buffer size for decryption"), std::string::npos);
}

TEST(CodecStreams, APaddingByteBeyondTheLastBlockTakesOffWhatItSays) {
  TCodecKey key;
  key.Iv = IVFromText(kDefaultAESIVText);
  key.Encoding = aeHex;
  // Plain text of five blocks whose last byte is 70: 70 bytes off, more than a block.
  std::string plain(80, 'p');
  plain.back() = 70;
  const std::string cipher = AESEncryptText(plain, key.KeyText, key.Iv, aeHex, key.Size);
  const std::string noPadding = cipher.substr(0, cipher.size() - 32);  // the padding block dropped
  const TCodec& decrypt = *FindCodecByCliName("aes-decrypt");
  EXPECT_EQ(Streamed(decrypt, key, noPadding, {7, 50}).output, std::string(10, 'p'));
  plain.back() = 81;  // the length or more: nothing left
  EXPECT_EQ(
      Streamed(decrypt, key, AESEncryptText(plain, key.KeyText, key.Iv, aeHex, key.Size).substr(0, 160), {}).output,
      "");
}

}  // namespace
}  // namespace quillmox::crypto
