#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/text/AnsiText.h"
#include "core/text/Codecs.h"

namespace quillmox::text {
namespace {

// GBK bytes of a few characters used below.
const std::string kZhong = "\xD6\xD0";  // 中
const std::string kWen = "\xCE\xC4";    // 文

struct Case {
  std::string input;
  std::string expected;
};

TEST(UrlDecode, DecodesPlusAndHexPairs) {
  const Case cases[] = {
      {"a+b", "a b"},
      {"%4A%4a", "JJ"},
      {"%2B", "+"},
      {"", ""},
      {"%E4%B8%AD", "\xE4\xB8\xAD"},  // bytes, not GBK text
      {"x%00y", std::string("x\0y", 3)},
      {kZhong + "%41", kZhong + "A"},
      {"100%25", "100%"},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlDecode(c.input), c.expected) << c.input;
}

TEST(UrlDecode, FailsWithoutOutputOnABadEscape) {
  for (const char* bad : {"%", "a%2", "%4g", "%%41", "100%", "ok%G0", "%0"}) {
    try {
      UrlDecode(bad);
      ADD_FAILURE() << bad << " decoded";
    } catch (const EUrlDecodeError& error) {
      EXPECT_STREQ(error.what(), "Invalid hex digit in URL") << bad;
    }
  }
}

TEST(UrlEncode, AllEncodesEveryByteFormKeepsLettersDigitsAndParentheses) {
  EXPECT_EQ(UrlEncodeAll("a b"), "%61%20%62");
  EXPECT_EQ(UrlEncodeAll("\t"), "%09");
  EXPECT_EQ(UrlEncodeAll("\r\n"), "%0D%0A");
  EXPECT_EQ(UrlEncodeAll(""), "");
  EXPECT_EQ(UrlEncodeAll("\xFF"), "%FF");
  EXPECT_EQ(UrlEncodeForm("a b(1)-x"), "a+b(1)%2Dx");
  EXPECT_EQ(UrlEncodeForm(kZhong), "%D6%D0");
  EXPECT_EQ(UrlEncodeForm("._~*AZaz09"), "%2E%5F%7E%2AAZaz09");
  EXPECT_EQ(UrlEncodeForm(""), "");
}

TEST(UrlEncode, DecodingUndoesBothEncoders) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(UrlDecode(UrlEncodeAll(all)), all);
  EXPECT_EQ(UrlDecode(UrlEncodeForm(all)), all);
}

TEST(UnicodeEscapeDecode, FollowsTheChunkRule) {
  const Case cases[] = {
      {"\\u4e2d\\u6587", kZhong + kWen},
      {"x\\u12", "x"},
      {"\\u12 abc", "bc"},     // the chunk takes six bytes whatever they are
      {"\\U4E2D", "\\U4E2D"},  // upper-case U is no escape
      {"plain text", "plain text"},
      {"a\\u0041b", "aAb"},
      {"\\u4E2D!", kZhong + "!"},  // either case of hex digits
      {"\\u20ac", "\x80"},         // the euro sign is 0x80 in code page 936
      {"\\u0e3f", "?"},            // GBK lacks the baht sign
      {"\\ud800", "?"},            // a lone surrogate
      {"\\u", ""},
      {"\\u12\\u4e2d", "4e2d"},  // the chunk "\u12\u" swallows the second marker
      {"\\u00zz", ""},
      {kZhong + "\\u0041" + kWen, kZhong + "A" + kWen},
  };
  for (const auto& c : cases) EXPECT_EQ(UnicodeEscapeDecode(c.input), c.expected) << c.input;
}

TEST(UnicodeEscapeDecode, NeverMatchesAtATrailByte) {
  // 0x95 0x5C is one GBK character whose trail byte is a backslash.
  const std::string text =
      "\x95\x5C"
      "u0041";
  EXPECT_EQ(UnicodeEscapeDecode(text), text);
  // A chunk that cuts a character in half leaves its trail byte as a lead byte, which then owns the
  // backslash after it.
  EXPECT_EQ(UnicodeEscapeDecode("\\u12 " + kZhong + "\\u4e2d"), "\xD0\\u4e2d");
}

TEST(CharRefDecode, FollowsTheReferenceRule) {
  const Case cases[] = {
      {"&#20013;&#x6587;", kZhong + kWen},
      {"A&#65;B", "AB"},  // fewer than five bytes: removed
      {"&#8364;", ""},
      {"&#abcde;", ""},  // does not read as a number: removed
      {"no refs", "no refs"},
      {"&#x4E2D;", kZhong},
      {"&#0000020013;", kZhong + kZhong},  // ten bytes: twice
      {"&#00065;", "A"},
      {"&#&#20013;", kZhong},  // every "&#" is dropped from the number
      {"&#$4E2D;", kZhong},
      {"&#-0001;", ""},          // negative: nothing
      {"&#128512;", "?"},        // beyond the code units: a character GBK lacks
      {"&#99999999;", ""},       // beyond Unicode: nothing
      {"a&#20013", "a&#20013"},  // no ";": the fragment stays
      {"&#20013;x&#2", kZhong + "x&#2"},
      {kZhong + "&#20320;" + kWen, kZhong + "\xC4\xE3" + kWen},
  };
  for (const auto& c : cases) EXPECT_EQ(CharRefDecode(c.input), c.expected) << c.input;
}

TEST(CodeUnitToAnsi, GivesOneCharacterOrAQuestionMark) {
  EXPECT_EQ(CodeUnitToAnsi(0x41), "A");
  EXPECT_EQ(CodeUnitToAnsi(0x4E2D), kZhong);
  EXPECT_EQ(CodeUnitToAnsi(0), std::string(1, '\0'));
  EXPECT_EQ(CodeUnitToAnsi(0xDC00), "?");
  EXPECT_EQ(CodeUnitToAnsi(0x0E3F), "?");
  EXPECT_EQ(CodeUnitToAnsi(0x3000), "\xA1\xA1");
}

TEST(Base64, EncodesRfc4648Vectors) {
  const Case cases[] = {{"", ""},
                        {"a", "YQ=="},
                        {"ab", "YWI="},
                        {"abc", "YWJj"},
                        {"f", "Zg=="},
                        {"fo", "Zm8="},
                        {"foo", "Zm9v"},
                        {"foob", "Zm9vYg=="},
                        {"fooba", "Zm9vYmE="},
                        {"foobar", "Zm9vYmFy"},
                        {"\xFF\xFE\xFD", "//79"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Base64Encode(c.input), c.expected) << c.input;
    EXPECT_EQ(Base64Decode(c.expected), c.input) << c.expected;
  }
}

TEST(Base64, DecodesLeniently) {
  const Case cases[] = {
      {"YQ==", "a"},
      {"YQ", "a"},
      {"YQ=", "a"},
      {"Y", ""},
      {"", ""},
      {"YWJjY", "abc"},  // one character left over: ignored
      // A line break is two values of -1 (all bits set), so the groups slide and no "abcabc" comes out.
      {"YWJj\r\nYWJj", "abc\xFF\xF6\x16&"},
      {"====", "\xFF"},  // two "=" dropped, then two -1 values: one byte of 63 << 2 | 3
      {"!!!!", "\xFF\xFF\xFF"},
  };
  for (const auto& c : cases) EXPECT_EQ(Base64Decode(c.input), c.expected) << c.input;
  EXPECT_NE(Base64Decode("YWJj\nYWJj"), "abcabc");
}

TEST(HtmlUnescape, ReplacesInOrderThenTrims) {
  const Case cases[] = {
      {"  &amp;lt;b&amp;gt;  ", "<b>"},
      {"&AMP;", "&AMP;"},
      {"a\\nb", "a\r\nb"},
      {"&nbsp;x&nbsp;", "x"},  // the spaces made by &nbsp; are trimmed too
      {"&apos;&quot;", "'\""},
      {"\t\r\n x \x01", "x"},
      {"&amp;amp;", "&amp;"},   // each step runs once
      {"a&amp;nbsp;b", "a b"},  // "&amp;" goes first, so the "&" it gives can start an "&nbsp;"
      {"", ""},
      // 0x95 0x5C ends in a backslash: "\n" does not start at a character there.
      {"\x95\x5C"
       "n",
       "\x95\x5C"
       "n"},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlUnescape(c.input), c.expected) << c.input;
}

TEST(ReplaceAllAtCharacters, MatchesOnlyWhereACharacterBegins) {
  // 0x81 0x41 is one character; its trail byte "A" is not a match.
  EXPECT_EQ(ReplaceAllAtCharacters("\x81"
                                   "AA",
                                   "A", "b"),
            "\x81"
            "Ab");
  EXPECT_EQ(ReplaceAllAtCharacters("aaaa", "aa", "a"), "aa");
  EXPECT_EQ(ReplaceAllAtCharacters("xyz", "", "q"), "xyz");
  // A lead byte followed by no valid trail byte stands alone.
  EXPECT_EQ(ReplaceAllAtCharacters("\x81"
                                   "&amp;",
                                   "&amp;", "&"),
            "\x81&");
}

TEST(Codecs, AreReentrant) {
  // Many threads decode at once (the first use builds the code unit table).
  std::vector<std::thread> threads;
  std::vector<std::string> results(8);
  for (std::size_t t = 0; t < results.size(); ++t) {
    threads.emplace_back([&results, t] {
      std::string text;
      for (int i = 0; i < 2000; ++i) text += UnicodeEscapeDecode("\\u4e2d") + CharRefDecode("&#x6587;");
      results[t] = text;
    });
  }
  for (auto& thread : threads) thread.join();
  std::string expected;
  for (int i = 0; i < 2000; ++i) expected += kZhong + kWen;
  for (const auto& result : results) EXPECT_EQ(result, expected);
}

}  // namespace
}  // namespace quillmox::text
