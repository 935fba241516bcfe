// Text of every charset the program meets read into ANSI text that loses no character (and into
// UTF-8), the bytes that form no character counted, a long text read in slices as a whole.
#include <gtest/gtest.h>

#include <string>

#include "core/text/AnsiText.h"
#include "core/text/CharsetDecoder.h"
#include "core/text/Hex.h"

namespace quillmox::text {
namespace {

using namespace std::string_literals;

TCharset Named(const char* label) { return *CharsetOfLabel(label); }

// The ANSI text as the window and the terminal show it.
std::string Shown(std::string_view ansi) { return AnsiToUtf8(ansi); }

TEST(CharsetDecoder, ReadsEachCharsetIntoAnsiText) {
  struct Case {
    const char* charset;
    std::string bytes;
    const char* utf8;
  };
  const Case cases[] = {
      {"gbk", "\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4", "中文测试"},
      {"gb18030", "\x95\x34\xB2\x35\xD2\xB0\xBC\xD2", "𠮷野家"},
      {"big5", "\xA4\xA4\xA4\xE5\xB4\xFA\xB8\xD5", "中文測試"},
      {"shift_jis", "\x93\xFA\x96\x7B\x8C\xEA\x83\x65\x83\x58\x83\x67", "日本語テスト"},
      {"euc-kr", "\xC7\xD1\xB1\xB9\xBE\xEE\x20\xC5\xD7\xBD\xBA\xC6\xAE", "한국어 테스트"},
      {"windows-1252", "caf\xE9 \x80", "café €"},
      {"koi8-r", "\xF0\xD2\xC9\xD7\xC5\xD4", "Привет"},
      {"utf-16le", "\x2D\x4E\x87\x65", "中文"},
      {"utf-16be", "\x4E\x2D\x65\x87", "中文"},
      {"utf-8", "\xE4\xB8\xAD\xF0\x9F\x98\x80", "中😀"},
  };
  for (const Case& c : cases) {
    std::string text = c.bytes;
    EXPECT_EQ(DecodeToAnsiInPlace(text, 0, 0, Named(c.charset)), 0u) << c.charset;
    EXPECT_EQ(Shown(text), c.utf8) << c.charset;
    EXPECT_EQ(DecodeToUtf8(c.bytes, Named(c.charset)), c.utf8) << c.charset;
  }
}

// A character code page 936 has goes in as its bytes, as the program has always written it.
TEST(CharsetDecoder, CharactersCodePage936HasKeepTheirBytes) {
  std::string text = "\xE4\xB8\xAD\xE6\x96\x87 \xE2\x82\xAC";
  DecodeToAnsiInPlace(text, 0, 0, Utf8Charset());
  EXPECT_EQ(text, Utf8ToAnsi("\xE4\xB8\xAD\xE6\x96\x87 \xE2\x82\xAC"));
  std::string gbk = "\xD6\xD0\xCE\xC4";
  DecodeToAnsiInPlace(gbk, 0, 0, Named("gbk"));
  EXPECT_EQ(gbk, "\xD6\xD0\xCE\xC4");
}

TEST(CharsetDecoder, CountsTheBytesThatFormNoCharacter) {
  struct Case {
    const char* charset;
    std::string bytes;
    std::size_t replaced;
    const char* utf8;
  };
  const Case cases[] = {
      {"gbk", "\xD6\xD0\xFF\xCE\xC4\x80\x80", 3, "中\uFFFD文\uFFFD\uFFFD"},
      {"gbk", "\xD6\xD0\xCE", 1, "中\uFFFD"},  // cut short at the end
      {"utf-8", "a\xC3(\xE4\xB8", 3, "a\uFFFD(\uFFFD"},
      {"iso-8859-7", "\xAE", 1, "\uFFFD"},  // never U+001A
      {"utf-16le", "\x2D\x4E\x00"s, 1, "中\uFFFD"},
  };
  for (const Case& c : cases) {
    std::string text = c.bytes;
    EXPECT_EQ(DecodeToAnsiInPlace(text, 0, 0, Named(c.charset)), c.replaced) << c.charset << UpperHex(c.bytes);
    EXPECT_EQ(Shown(text), c.utf8) << c.charset << UpperHex(c.bytes);
    std::size_t replaced = 0;
    EXPECT_EQ(DecodeToUtf8(c.bytes, Named(c.charset), &replaced), c.utf8);
    EXPECT_EQ(replaced, c.replaced);
  }
}

TEST(CharsetDecoder, LeavesTheFrontAndTheSkippedBytesOut) {
  const std::string front = "\xA1\xBE\xB7\xB5\xBB\xD8\xA1\xBF";  // 【返回】
  std::string text = front + "\xEF\xBB\xBF\xE4\xB8\xAD";
  EXPECT_EQ(DecodeToAnsiInPlace(text, front.size(), 3, Utf8Charset()), 0u);
  EXPECT_EQ(text, front + "\xD6\xD0");
}

// Characters cut at every slice end of a long text come through whole.
TEST(CharsetDecoder, ReadsALongTextAsAWhole) {
  struct Case {
    const char* charset;
    std::string unit;
    const char* utf8;
  };
  const Case cases[] = {
      {"gb18030", "a\x95\x34\xB2\x35\xD6\xD0", "a𠮷中"},
      {"utf-8", "a\xF0\xA0\xAE\xB7\xE4\xB8\xAD", "a𠮷中"},
      {"utf-16le", "a\x00\x42\xD8\xB7\xDF"s, "a𠮷"},
      // Longer as ANSI text: é takes two bytes, À (which code page 936 lacks) four.
      {"windows-1252", "a\xE9\xC0", "aéÀ"},
  };
  for (const Case& c : cases) {
    std::string text;
    std::string expected;
    for (int i = 0; i < 40000; ++i) {
      text += c.unit;
      expected += c.utf8;
    }
    const std::string front = "\xA1\xBE\xB7\xB5\xBB\xD8\xA1\xBF";  // 【返回】
    std::string decoded = front + text;
    EXPECT_EQ(DecodeToAnsiInPlace(decoded, front.size(), 0, Named(c.charset)), 0u) << c.charset;
    EXPECT_TRUE(decoded.starts_with(front)) << c.charset;
    EXPECT_TRUE(Shown(decoded.substr(front.size())) == expected) << c.charset;
    EXPECT_TRUE(DecodeToUtf8(text, Named(c.charset)) == expected) << c.charset;
  }
}

TEST(CharsetDecoder, TellsCleanSamplesAndSingleByteCharsets) {
  EXPECT_TRUE(DecodesCleanly("\xD6\xD0\xCE", Gb18030Charset()));  // a character cut at the end counts whole
  EXPECT_FALSE(DecodesCleanly("caf\xE9 ", Gb18030Charset()));
  EXPECT_TRUE(IsSingleByteCharset(Named("koi8-r")));
  EXPECT_FALSE(IsSingleByteCharset(Named("gbk")));
  EXPECT_THROW(TCharsetDecoder(TCharset{"none", "no-such-converter"}), std::runtime_error);
}

}  // namespace
}  // namespace quillmox::text
