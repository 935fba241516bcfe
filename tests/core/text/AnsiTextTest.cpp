#include <gtest/gtest.h>

#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"
#include "core/text/Hex.h"
#include "support/GbkText.h"

namespace quillmox::text {
namespace {

TEST(Cp936, RoundTripsChineseAndTheEuroSign) {
  // 中 is D6 D0; the Windows table maps 0x80 to the euro sign.
  EXPECT_EQ(UnicodeToAnsi(u"中文A"),
            "\xD6\xD0\xCE\xC4"
            "A");
  EXPECT_EQ(AnsiToUnicode("\xD6\xD0\xCE\xC4"
                          "A"),
            u"中文A");
  EXPECT_EQ(UnicodeToAnsi(u"\u20AC"), "\x80");
  EXPECT_EQ(AnsiToUnicode("\x80"), u"\u20AC");
  // The ideographic space of the token notes.
  EXPECT_EQ(UnicodeToAnsi(u"\u3000"), "\xA1\xA1");
}

TEST(Cp936, CharactersGbkLacksBecomeQuestionMarks) {
  EXPECT_EQ(UnicodeToAnsi(u"a\u0E3Fb"), "a?b");                                     // Thai baht sign
  EXPECT_EQ(UnicodeToAnsi(u"x\U0001F600y"), "x?y");                                 // one '?' for a surrogate pair
  EXPECT_EQ(UnicodeToAnsi(std::u16string(u"a") + char16_t(0xD800) + u"b"), "a?b");  // lone surrogate
}

TEST(Cp936, EmptyAndLargeTexts) {
  EXPECT_EQ(UnicodeToAnsi(u""), "");
  EXPECT_EQ(AnsiToUnicode(""), u"");
  std::u16string big(1 << 20, u'中');
  EXPECT_EQ(UnicodeToAnsi(big).size(), big.size() * 2);
}

struct Utf8Case {
  const char* name;
  std::string utf8;
  std::string ansi;
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name << ", UTF-8 bytes " << UpperHex(c.utf8); }

class Utf8ToAnsiTest : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToAnsiTest, Converts) { EXPECT_EQ(Utf8ToAnsi(GetParam().utf8), GetParam().ansi); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToAnsiTest,
    ::testing::Values(Utf8Case{"Chinese", "\xE4\xB8\xAD", "\xD6\xD0"}, Utf8Case{"Ascii", "abc", "abc"},
                      Utf8Case{"Empty", "", ""}, Utf8Case{"PlainGbkIsRejected", "\xD6\xD0", ""},
                      Utf8Case{"CutShortAtEnd", "a\xE4\xB8", ""}, Utf8Case{"BadContinuation", "\xE4\x41\xAD", ""},
                      Utf8Case{"StrayContinuation", "a\x80", ""}, Utf8Case{"OverlongSlash", "\xC0\xAF", ""},
                      Utf8Case{"OverlongThreeByte", "\xE0\x80\xAF", ""},
                      Utf8Case{"EncodedSurrogate", "\xED\xA0\x80", ""},
                      Utf8Case{"BeyondUnicode", "\xF4\x90\x80\x80", ""},
                      Utf8Case{"FourByteBecomesOneQuestionMark",
                               "a\xF0\x9F\x98\x80"
                               "b",
                               "a?b"},
                      Utf8Case{"MissingFromGbk", "\xE0\xB8\xBF", "?"}),
    [](const auto& test) { return std::string(test.param.name); });

// text::Gbk for the program's own texts gives what Utf8ToAnsi gives; the tests' Gbk refuses a text
// that would not come through whole, where the program's would give an empty text or a '?'.
TEST(GbkTexts, TheProgramsGivesWhatUtf8ToAnsiGivesTheTestsRefusesWhatGbkCannotHold) {
  struct Case {
    std::string_view utf8;
    std::string_view gbk;
    bool whole;
  };
  const Case cases[] = {
      {"中文A",
       "\xD6\xD0\xCE\xC4"
       "A",
       true},
      {"", "", true},
      {"?", "?", true},
      {"\xE4\xB8", "", false},           // cut short
      {"\xF0\x9F\x98\x80", "?", false},  // beyond U+FFFF
      {"\xE2\x82\xAC", "\x80", true},    // the euro sign
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Gbk(c.utf8), c.gbk) << c.utf8;
    EXPECT_EQ(Gbk(c.utf8), Utf8ToAnsi(c.utf8)) << c.utf8;
    if (c.whole) {
      EXPECT_EQ(quillmox::testing::Gbk(c.utf8), c.gbk) << c.utf8;
    } else {
      EXPECT_THROW(quillmox::testing::Gbk(c.utf8), std::invalid_argument) << c.utf8;
    }
  }
}

TEST(AnsiToUtf8, EncodesEachCodeUnit) {
  EXPECT_EQ(AnsiToUtf8("\xD6\xD0"), "\xE4\xB8\xAD");
  EXPECT_EQ(AnsiToUtf8("a\x80"), "a\xE2\x82\xAC");
  EXPECT_EQ(AnsiToUtf8("\xA1\xA1"), "\xE3\x80\x80");
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8("\xD6\xD0\xCE\xC4 #rd6#")), "\xD6\xD0\xCE\xC4 #rd6#");
}

TEST(AsciiCase, FoldsLettersButNeverTrailBytes) {
  EXPECT_TRUE(EqualsNoCase("Dve.INI", "dve.ini"));
  EXPECT_TRUE(
      EqualsNoCase("\xB3\xA3\xC1\xBF"
                   "Ab",
                   "\xB3\xA3\xC1\xBF"
                   "aB"));
  // 0x81 0x41 and 0x81 0x61 are two different GBK characters.
  EXPECT_FALSE(EqualsNoCase("\x81\x41", "\x81\x61"));
  EXPECT_FALSE(EqualsNoCase("a", "ab"));
}

TEST(FileNameToAnsi, ConvertsUtf8NamesAndPassesOthersThrough) {
  EXPECT_EQ(FileNameToAnsi("/tmp/\xE4\xB8\xAD.txt"), "/tmp/\xD6\xD0.txt");
  EXPECT_EQ(FileNameToAnsi("/tmp/\xD6\xD0.txt"), "/tmp/\xD6\xD0.txt");
}

}  // namespace
}  // namespace quillmox::text
