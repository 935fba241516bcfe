#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"
#include "core/text/Hex.h"
#include "support/GbkText.h"

namespace quillmox::text {
namespace {

using namespace std::string_literals;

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
  // About a million characters of two bytes each must give 2,097,152 bytes, with nothing cut off
  // by a buffer limit.
  std::u16string big(1 << 20, u'中');
  EXPECT_EQ(UnicodeToAnsi(big).size(), big.size() * 2);
}

struct Utf8Case {
  const char* name;
  std::string utf8;
  std::string ansi;
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name << ", UTF-8 bytes " << UpperHex(c.utf8); }

// A rejected input gives an empty string, never a converted prefix: "a" before a bad sequence is
// lost too. Empty input gives the same result, so a caller can't tell the two apart by the result
// alone.
class Utf8ToAnsiTest : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToAnsiTest, Converts) { EXPECT_EQ(Utf8ToAnsi(GetParam().utf8), GetParam().ansi); }

TEST_P(Utf8ToAnsiTest, ConvertsInPlaceBehindWhatStaysAsItIs) {
  const std::string front = "\xA1\xBE\xB7\xB5\xBB\xD8\xA1\xBF";  // 【返回】, GBK
  for (const std::size_t slice : {std::size_t{1}, std::size_t{2}, std::size_t{64} << 10}) {
    std::string text = front + GetParam().utf8;
    Utf8ToAnsiInPlace(text, front.size(), slice);
    EXPECT_EQ(text, front + GetParam().ansi) << "slices of " << slice;
  }
}

// The lambda makes each case's name part of the test name, so names must be unique and free of
// spaces and punctuation.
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

// Pieces the decoder treats each in its own way: ASCII and line ends, characters of two, three and
// four bytes (the euro sign, ones GBK lacks, the last of each plane), and ill-formed sequences.
const std::vector<std::string> kWellFormedPieces = {
    "a",        "\n",           "\r\n",         "\0"s,          "\xE4\xB8\xAD", "\xE6\x96\x87",     "\xC3\xA9",
    "\xC2\x80", "\xE2\x82\xAC", "\xE0\xB8\xBF", "\xEF\xBF\xBF", "\xE3\x80\x80", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF"};
const std::vector<std::string> kIllFormedPieces = {"\x80",     "\xBF\xBF\xBF\xBF", "\xC0\xAF",         "\xE4\xB8",
                                                   "\xE4\x41", "\xED\xA0\x80",     "\xF4\x90\x80\x80", "\xF5",
                                                   "\xFF",     "\xF0\x9F\x98"};

std::string RandomText(std::mt19937& random, std::size_t pieces, std::size_t illFormed) {
  const auto pick = [&random](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  std::string text;
  for (std::size_t i = 0; i < pieces; ++i) text += pick(kWellFormedPieces);
  for (std::size_t i = 0; i < illFormed; ++i) {
    text.insert(std::uniform_int_distribution<std::size_t>(0, text.size())(random), pick(kIllFormedPieces));
  }
  return text;
}

// The in-place conversion against Utf8ToAnsi on random texts, well- and ill-formed, cut anywhere,
// read in slices that end inside sequences as often as not.
TEST(Utf8ToAnsiInPlace, GivesWhatUtf8ToAnsiGivesForRandomTexts) {
  std::mt19937 random(936);
  const std::size_t slices[] = {1, 2, 3, 4, 5, 7, 16, std::size_t{64} << 10};
  for (int round = 0; round < 4000; ++round) {
    std::string utf8 = RandomText(random, std::uniform_int_distribution<std::size_t>(0, 60)(random),
                                  round % 3 == 0 ? std::uniform_int_distribution<std::size_t>(1, 2)(random) : 0);
    if (round % 5 == 0) utf8.resize(std::uniform_int_distribution<std::size_t>(0, utf8.size())(random));
    const std::string front = round % 2 == 0 ? "" : "\xD6\xD0 1|";
    const std::size_t slice = slices[round % std::size(slices)];
    std::string text = front + utf8;
    Utf8ToAnsiInPlace(text, front.size(), slice);
    ASSERT_EQ(text, front + Utf8ToAnsi(utf8)) << "round " << round << ", slices of " << slice;
  }
}

// Every string of up to four bytes drawn from bytes that play each role in UTF-8.
TEST(Utf8ToAnsiInPlace, GivesWhatUtf8ToAnsiGivesForEveryShortByteString) {
  const std::string bytes = "a\x7F\x80\x8F\x90\x9F\xA0\xAD\xB8\xBF\xC0\xC2\xDF\xE0\xE4\xED\xEF\xF0\xF4\xF5\xFF";
  std::vector<std::string> texts = {""};
  for (std::size_t from = 0, length = 1; length <= 4; ++length) {
    const std::size_t to = texts.size();
    for (std::size_t i = from; i < to; ++i) {
      for (const char byte : bytes) texts.push_back(texts[i] + byte);
    }
    from = to;
  }
  for (const std::string& utf8 : texts) {
    const std::string expected = Utf8ToAnsi(utf8);
    for (const std::size_t slice : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
      std::string text = utf8;
      Utf8ToAnsiInPlace(text, 0, slice);
      ASSERT_EQ(text, expected) << "slices of " << slice;
    }
  }
}

// Texts of many default slices: whole, and with one ill-formed sequence at the start, in the
// middle or in the very last slice, which empties all that was converted before it.
TEST(Utf8ToAnsiInPlace, LongTextsInTheDefaultSlices) {
  std::mt19937 random(20);
  const std::string whole = RandomText(random, 300000, 0);
  ASSERT_GT(whole.size(), 8u * 64 * 1024);
  for (const std::size_t at : {std::size_t{0}, whole.size() / 2, whole.size() - 1, whole.size()}) {
    for (const std::string& bad : {std::string(), std::string("\x80"), std::string("\xE4\xB8")}) {
      std::string utf8 = whole;
      // Inside a sequence or between two, wherever `at` falls.
      utf8.insert(at, bad);
      std::string text = utf8;
      Utf8ToAnsiInPlace(text);
      EXPECT_TRUE(text == Utf8ToAnsi(utf8)) << "at " << at << ", " << bad.size() << " bad bytes";
    }
  }
}

TEST(AnsiToUtf8, EncodesEachCodeUnit) {
  EXPECT_EQ(AnsiToUtf8("\xD6\xD0"), "\xE4\xB8\xAD");
  EXPECT_EQ(AnsiToUtf8("a\x80"), "a\xE2\x82\xAC");
  EXPECT_EQ(AnsiToUtf8("\xA1\xA1"), "\xE3\x80\x80");
  // Mixed Chinese and ASCII text survives the round trip unchanged.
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
  // A common prefix is not enough; the lengths must match.
  EXPECT_FALSE(EqualsNoCase("a", "ab"));
}

TEST(FileNameToAnsi, ConvertsUtf8NamesAndPassesOthersThrough) {
  EXPECT_EQ(FileNameToAnsi("/tmp/\xE4\xB8\xAD.txt"), "/tmp/\xD6\xD0.txt");
  // D6 opens a two-byte UTF-8 sequence, but D0 is no continuation byte. The name is therefore not
  // UTF-8 and passes through as it is.
  EXPECT_EQ(FileNameToAnsi("/tmp/\xD6\xD0.txt"), "/tmp/\xD6\xD0.txt");
}

}  // namespace
}  // namespace quillmox::text
