#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/text/Hex.h"
#include "core/text/Trim.h"

namespace quillmox::text {
namespace {

using namespace std::string_view_literals;

TEST(TrimControlsAndSpaces, TakesBytesUpToTheSpaceOffBothEnds) {
  struct Case {
    std::string_view text, trimmed;
  };
  const Case cases[] = {
      {" \t name x \r\n", "name x"},
      {"   ", ""},
      {"", ""},
      {"\x00\x01\x1F a \x00"sv, "a"},
      // 0x21 and DEL are no blanks, nor are bytes from 0x80 up (a signed comparison would take them).
      {"!x\x7F", "!x\x7F"},
      {"\xA0x\xA0", "\xA0x\xA0"},
      // A double-byte character at either end stays whole.
      {" \xD6\xD0\xCE\xC4 ", "\xD6\xD0\xCE\xC4"},
  };
  for (const Case& c : cases) EXPECT_EQ(TrimControlsAndSpaces(c.text), c.trimmed) << c.text;
}

// The distinct sets of the trims, byte by byte: each trim takes its set's bytes off both ends (the
// leading trim off the front only) and leaves every other byte.
TEST(Trims, EachTakesTheBytesOfItsOwnSet) {
  struct Case {
    char byte;
    bool controlOrSpace, spaceOrTab, whiteSpaceExceptLineFeed;
  };
  const Case cases[] = {
      {' ', true, true, true},       {'\t', true, true, true},      {'\r', true, false, true},
      {'\v', true, false, true},     {'\f', true, false, true},     {'\n', true, false, false},
      {'\0', true, false, false},    {'\x01', true, false, false},  {'\x1F', true, false, false},
      {'!', false, false, false},    {'\x7F', false, false, false}, {'\x80', false, false, false},
      {'\xA0', false, false, false}, {'\xFF', false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.byte)));
    EXPECT_EQ(IsControlOrSpace(c.byte), c.controlOrSpace);
    EXPECT_EQ(IsSpaceOrTab(c.byte), c.spaceOrTab);
    EXPECT_EQ(IsWhiteSpaceExceptLineFeed(c.byte), c.whiteSpaceExceptLineFeed);
    const std::string b(2, c.byte);
    const std::string text = b + "x" + b + "y" + b;
    const std::string inner = "x" + b + "y";
    EXPECT_EQ(TrimControlsAndSpaces(text), c.controlOrSpace ? inner : text);
    EXPECT_EQ(TrimSpacesAndTabs(text), c.spaceOrTab ? inner : text);
    EXPECT_EQ(TrimLeadingSpacesAndTabs(text), c.spaceOrTab ? inner + b : text);
    EXPECT_EQ(TrimWhiteSpaceExceptLineFeed(text), c.whiteSpaceExceptLineFeed ? inner : text);
  }
  EXPECT_EQ(TrimSpacesAndTabs(" \t \t"), "");
  EXPECT_EQ(TrimLeadingSpacesAndTabs(""), "");
  EXPECT_EQ(TrimWhiteSpaceExceptLineFeed("\r\n"), "\n");
}

TEST(UpperHex, EveryByteAsTwoDigitsOfTheCaseAsked) {
  EXPECT_EQ(UpperHex(""), "");
  EXPECT_EQ(UpperHex("\x00\x0F\x10\x7A\xF0\xFF"sv), "000F107AF0FF");
  EXPECT_EQ(LowerHex("\x00\x0F\x10\x7A\xF0\xFF"sv), "000f107af0ff");
  std::string out = "%";
  AppendUpperHex(out, 0xAB);
  AppendUpperHex(out, 0x05);
  EXPECT_EQ(out, "%AB05");
}

TEST(HexDigitValue, EitherCaseAndNothingBesideTheDigits) {
  struct Case {
    char c;
    int value;
  };
  const Case cases[] = {{'0', 0},  {'9', 9},  {'a', 10},  {'f', 15},    {'A', 10},   {'F', 15},
                        {'/', -1}, {':', -1}, {'@', -1},  {'G', -1},    {'`', -1},   {'g', -1},
                        {' ', -1}, {'x', -1}, {'\0', -1}, {'\xC1', -1}, {'\xFF', -1}};
  for (const Case& c : cases) EXPECT_EQ(HexDigitValue(c.c), c.value) << static_cast<int>(c.c);
}

}  // namespace
}  // namespace quillmox::text
