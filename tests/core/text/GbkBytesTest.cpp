// The GBK byte classes, and a 0xFE lead byte through each reader that steps over whole characters
// with them: case folding, the codecs' replacements and the slice ends of a long text's conversion.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"
#include "core/text/Codecs.h"
#include "core/text/GbkBytes.h"

namespace quillmox::text {
namespace {

using namespace std::string_view_literals;

TEST(GbkBytes, LeadAndTrailBytesAtTheEdgesOfTheirRanges) {
  struct Case {
    char byte;
    bool lead, trail;
  };
  const Case cases[] = {
      {'\x00', false, false}, {'\x3F', false, false}, {'\x40', false, true}, {'A', false, true},
      {'\\', false, true},    {'\x7E', false, true},  {'\x7F', false, true}, {'\x80', false, true},
      {'\x81', true, true},   {'\xA0', true, true},   {'\xD6', true, true},  {'\xFD', true, true},
      {'\xFE', true, true},   {'\xFF', false, false},
  };
  for (const Case& c : cases) {
    const int value = static_cast<unsigned char>(c.byte);
    EXPECT_EQ(IsGbkLeadByte(c.byte), c.lead) << value;
    EXPECT_EQ(IsGbkTrailByte(c.byte), c.trail) << value;
  }
}

TEST(GbkBytes, BoundariesAreFoundByWholeCharacters) {
  struct Case {
    std::string_view text;
    std::size_t from, position, boundary;
  };
  const Case cases[] = {
      {"ab", 0, 1, 1},
      {"\xD6\xD0"
       "a"sv,
       0, 1, 2},  // inside a character: after it
      {"\xD6\xD0"
       "a"sv,
       0, 2, 2},
      {"\xFE\x41"
       "a"sv,
       0, 1, 2},  // the highest lead byte takes its trail byte too
      {"\xFF\x41"
       "a"sv,
       0, 1, 1},  // 0xFF is a byte of its own
      {"\x80\x41"
       "a"sv,
       0, 1, 1},           // and so is 0x80
      {"a\xFE", 0, 2, 2},  // a lead byte at the end stands alone
      {"a\xFE", 1, 9, 2},  // never past the end
      {"\x41\xFE\x41\xFE\x41", 1, 2, 3},
      {"\x95\x34\xB2\x35"
       "a"sv,
       0, 1, 4},  // a four-byte sequence is one character
      {"\x95\x34\xB2\x35"
       "a"sv,
       0, 3, 4},
      {"\x95\x34\xB2"
       "a"sv,
       0, 1, 2},                      // a lead byte and a digit without the rest are two bytes, as before
      {"\x95\x34\xB2\x35", 2, 3, 4},  // walked from a character's start
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GbkBoundaryAtOrAfter(c.text, c.from, c.position), c.boundary) << c.from << " " << c.position;
  }
}

// Each reader that had its own lead-byte test takes 0xFE 0x41 as one character, whose trail byte
// is the letter 'A': folding must leave it, a search must not match it, a slice must not end
// between it and its lead byte.
TEST(GbkBytes, AnFeLeadByteKeepsItsTrailByteInEveryReader) {
  const std::string feA = "\xFE\x41";

  EXPECT_EQ(LowerAscii(feA + "A"), feA + "a");
  EXPECT_FALSE(EqualsNoCase(feA, "\xFE\x61"));
  EXPECT_TRUE(EqualsNoCase(feA + "A", feA + "a"));

  EXPECT_EQ(ReplaceAllAtCharacters(feA + "A", "A", "b"), feA + "b");
  // 0xFE as a trail byte ends the character before it, so the "A" after it is a character again.
  EXPECT_EQ(ReplaceAllAtCharacters("\x81\xFE"
                                   "A",
                                   "A", "b"),
            "\x81\xFE"
            "b");
  // "\u" right after a lead byte is inside a character: nothing to decode there.
  EXPECT_EQ(UnicodeEscapeDecode("\xFE\\u4e2d"), "\xFE\\u4e2d");
  EXPECT_EQ(UnicodeEscapeDecode("\xFF\\u4e2d"), "\xFF\xD6\xD0");

  // A long text is converted a slice at a time, each ending at a boundary: every slicing gives
  // the conversion of the whole.
  const std::string text = "a" + feA + feA +
                           "\xFE\xFE"
                           "b" +
                           feA;
  const std::u16string whole = AnsiToUnicode(text);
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
