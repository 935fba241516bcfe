// GB18030 four-byte sequences in ANSI text: the form a character that code page 936 lacks takes,
// read back as that character by AnsiToUnicode and AnsiToUtf8, while every text code page 936
// reads reads as it always did.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/text/AnsiText.h"
#include "core/text/GbkBytes.h"
#include "core/text/Hex.h"

namespace quillmox::text {
namespace {

using namespace std::string_literals;

struct TConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// ICU's converter by that name alone, as the reference: code page 936 as the program read it before
// four-byte sequences, and GB18030.
std::u16string IcuReading(const char* name, std::string_view bytes) {
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UConverter, TConverterCloser> converter(ucnv_open(name, &status));
  std::u16string out(bytes.size() + 1, u'\0');
  const int32_t length = ucnv_toUChars(converter.get(), out.data(), static_cast<int32_t>(out.size()), bytes.data(),
                                       static_cast<int32_t>(bytes.size()), &status);
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::string IcuBytes(const char* name, std::u16string_view unicode) {
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UConverter, TConverterCloser> converter(ucnv_open(name, &status));
  ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  std::string out(4 * unicode.size() + 4, '\0');
  const int32_t length = ucnv_fromUChars(converter.get(), out.data(), static_cast<int32_t>(out.size()), unicode.data(),
                                         static_cast<int32_t>(unicode.size()), &status);
  if (U_FAILURE(status)) return {};
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::u16string OneCharacter(char32_t value) {
  if (value < 0x10000) return std::u16string(1, static_cast<char16_t>(value));
  value -= 0x10000;
  return {static_cast<char16_t>(0xD800 + (value >> 10)), static_cast<char16_t>(0xDC00 + (value & 0x3FF))};
}

TEST(AnsiFourByte, EveryOneAndTwoByteTextReadsAsCodePage936) {
  for (int first = 0; first < 256; ++first) {
    const std::string one(1, static_cast<char>(first));
    ASSERT_EQ(AnsiToUnicode(one), IcuReading("windows-936-2000", one)) << first;
    for (int second = 0; second < 256; ++second) {
      const std::string two = one + static_cast<char>(second);
      ASSERT_EQ(AnsiToUnicode(two), IcuReading("windows-936-2000", two)) << UpperHex(two);
    }
  }
  EXPECT_EQ(AnsiToUnicode("\x80"), u"\u20AC");
}

// Longer texts of lead bytes, digits and other bytes read as before wherever no four-byte sequence
// starts at a character's start, and as code page 936 around the sequences that do.
TEST(AnsiFourByte, TextsWithoutASequenceReadAsCodePage936) {
  const std::vector<std::string> texts = {
      "\x95\x34\xB2"s,                 // cut short
      "\x95\x34 \xB2\x35"s,            // a blank between
      "\xB0\x95\x34\xB2\x35"s,         // B0 95 is a character: the sequence does not start at one
      "\x84\x31\xA5\x30"s,             // past the last BMP sequence GB18030 assigns
      "\xFE\x39\xFE\x39"s,             // past U+10FFFF
      "\xE3\x32\x9A\x36"s,             // one past U+10FFFF
      "\x81\x30\x7F\x30"s,             // 0x7F is no lead byte
      "\x81\x39\xFF\x39"s,             // nor is 0xFF
      "\xD6\xD0\x81\x30\x81"s,         // 中 and the start of one
      "\x81\x3A\x81\x30"s,             // ':' is no digit
      "a\\\x81\x2F\x81\x30\x80\xFF"s,  // '/' neither
  };
  for (const std::string& text : texts) {
    EXPECT_EQ(AnsiToUnicode(text), IcuReading("windows-936-2000", text)) << UpperHex(text);
  }
}

TEST(AnsiFourByte, ASequenceReadsAsItsCharacter) {
  struct Case {
    std::string ansi;
    std::u16string unicode;
    std::string utf8;
  };
  const Case cases[] = {
      {"\x95\x34\xB2\x35", u"\U00020BB7", "\xF0\xA0\xAE\xB7"},  // 𠮷, CJK extension B
      {"\x98\x35\xEE\x37", u"\U0002A6A5", "\xF0\xAA\x9A\xA5"},  // the last of extension B's
      {"\x82\x37\xCF\x35", u"\uAC00", "\xEA\xB0\x80"},          // 가, hangul
      {"\x83\x36\x84\x33", u"\uD55C", "\xED\x95\x9C"},          // 한
      {"\x94\x39\xFC\x36", u"\U0001F600", "\xF0\x9F\x98\x80"},  // 😀
      {"\x81\x30\x81\x30", u"\u0080", "\xC2\x80"},              // the first sequence of all
      {"\x84\x31\xA4\x37", u"\uFFFD", "\xEF\xBF\xBD"},          // the replacement character
      {"\x90\x30\x81\x30", u"\U00010000", "\xF0\x90\x80\x80"},  // the first beyond the BMP
      {"\xE3\x32\x9A\x35", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},  // the last
      // Among code page 936 text, at each place a character can start.
      {"a\x95\x34\xB2\x35z", u"a\U00020BB7z", "a\xF0\xA0\xAE\xB7z"},
      {"\xD6\xD0\x95\x34\xB2\x35\xCE\xC4", u"中\U00020BB7文", "中\xF0\xA0\xAE\xB7文"},
      {"\x95\x34\xB2\x35\x82\x37\xCF\x35", u"\U00020BB7\uAC00", "\xF0\xA0\xAE\xB7\xEA\xB0\x80"},
      {"\x80\x82\x37\xCF\x35\xFF", u"\u20AC\uAC00\uF8F5", "\xE2\x82\xAC\xEA\xB0\x80\xEF\xA3\xB5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnsiToUnicode(c.ansi), c.unicode) << UpperHex(c.ansi);
    EXPECT_EQ(AnsiToUtf8(c.ansi), c.utf8) << UpperHex(c.ansi);
  }
  // What GB18030 itself makes of each.
  for (const Case& c : cases) {
    if (c.ansi.size() == 4) {
      EXPECT_EQ(IcuReading("gb18030", c.ansi), c.unicode) << UpperHex(c.ansi);
    }
  }
}

// Every character goes in as code page 936 has it (the bytes of UnicodeToAnsi) or as its GB18030
// four-byte sequence, and reads back as itself; only those that GB18030 gives two bytes and code
// page 936 none become '?'.
TEST(AnsiFourByte, EveryCharacterComesBackButTheFewGb18030GivesTwoBytes) {
  std::u16string all;
  std::u16string expected;
  std::vector<char32_t> lost;
  for (char32_t value = 1; value <= 0x10FFFF; ++value) {
    if (value >= 0xD800 && value <= 0xDFFF) continue;
    const std::u16string character = OneCharacter(value);
    all += character;
    // UnicodeToAnsi leaves out the default-ignorable characters that code page 936 lacks.
    const std::string ansi = UnicodeToAnsi(character);
    if (!ansi.empty() && (ansi != "?" || value == '?')) {
      EXPECT_EQ(UnicodeToAnsiKeepingAll(character), ansi) << std::hex << std::uint32_t{value};
      expected += character;
    } else if (IcuBytes("gb18030", character).size() == 4) {
      expected += character;
    } else {
      expected += u'?';
      lost.push_back(value);
    }
  }
  const std::string ansi = UnicodeToAnsiKeepingAll(all);
  EXPECT_EQ(AnsiToUnicode(ansi), expected);
  // The characters GB18030 maps where code page 936 has its private-use ones, and the like.
  EXPECT_LT(lost.size(), 100u) << lost.size();
  for (const char32_t value : lost) {
    EXPECT_EQ(IcuBytes("gb18030", OneCharacter(value)).size(), 2u) << std::hex << std::uint32_t{value};
  }
}

TEST(AnsiFourByte, ALoneSurrogateStillBecomesAQuestionMark) {
  EXPECT_EQ(UnicodeToAnsiKeepingAll(u"a"s + char16_t(0xD800) + u"b"), "a?b");
  EXPECT_EQ(UnicodeToAnsiKeepingAll(u"x"s + char16_t(0xDC00)), "x?");
  EXPECT_EQ(UnicodeToAnsiKeepingAll(u"中\U00020BB7"), "\xD6\xD0\x95\x34\xB2\x35");
  EXPECT_EQ(UnicodeToAnsiKeepingAll(u""), "");
}

// A long text is read a slice at a time, each ending at a boundary: every slicing reads as the
// whole, so no slice ends inside a four-byte sequence.
TEST(AnsiFourByte, SlicesEndAtTheEndOfASequence) {
  const std::string text =
      "a\x95\x34\xB2\x35\xD6\xD0\x82\x37\xCF\x35\x95\x34"
      "b\x81\x30\x81\x30"s;
  const std::u16string whole = AnsiToUnicode(text);
  ASSERT_EQ(whole, u"a\U00020BB7中\uAC00\uFFFD4b\u0080");
  for (std::size_t slice = 1; slice <= text.size(); ++slice) {
    std::u16string sliced;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = GbkBoundaryAtOrAfter(text, at, at + slice);
      sliced += AnsiToUnicode(std::string_view(text).substr(at, end - at));
      at = end;
    }
    EXPECT_EQ(sliced, whole) << slice;
  }
}

}  // namespace
}  // namespace quillmox::text
