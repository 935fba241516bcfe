// The UTF-8 and GBK crossings a piece at a time against the whole-text conversions, for generated
// text with every length of sequence, broken sequences and lone lead bytes, cut everywhere.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/text/AnsiStreams.h"
#include "core/text/AnsiText.h"

namespace quillmox::text {
namespace {

class TCollect final : public IByteSink {
 public:
  void Write(std::string_view bytes) override { bytes_.append(bytes); }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

struct TPieces {
  bool wellFormed = true;
  std::string ansi;
};

// The input in pieces that end at the given offsets (and at its end).
TPieces FromUtf8InPieces(std::string_view utf8, const std::vector<std::size_t>& ends) {
  TUtf8ToAnsiPieces pieces;
  TPieces result;
  std::size_t at = 0;
  std::vector<std::size_t> all = ends;
  all.push_back(utf8.size());
  for (const std::size_t end : all) {
    std::string ansi;
    result.wellFormed = pieces.Convert(utf8.substr(at, end - at), ansi);
    result.ansi += ansi;
    at = end;
    if (!result.wellFormed) return result;
  }
  result.wellFormed = pieces.Finish();
  return result;
}

std::string ToUtf8InPieces(std::string_view ansi, const std::vector<std::size_t>& ends) {
  TCollect sink;
  const auto stream = AnsiToUtf8Stream(sink);
  std::size_t at = 0;
  for (const std::size_t end : ends) {
    stream->Write(ansi.substr(at, end - at));
    at = end;
  }
  stream->Write(ansi.substr(at));
  stream->Finish();
  return sink.Bytes();
}

class TText {
 public:
  explicit TText(std::uint32_t seed) : random_(seed) {}

  std::size_t Below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

  // UTF-8 of one to four bytes a character (GBK has some, lacks others), and now and then a broken
  // sequence: cut short, overlong, a surrogate, past U+10FFFF, a stray continuation byte.
  std::string Utf8(std::size_t characters, bool breakOne) {
    static const char* const kWhole[] = {"a",
                                         " ",
                                         "\r\n",
                                         "\xC3\xA9",
                                         "\xE4\xB8\xAD",
                                         "\xE2\x82\xAC",
                                         "\xE0\xB8\xBF",
                                         "\xF0\x9F\x98\x80",
                                         "\xF4\x8F\xBF\xBF",
                                         "\xEF\xBB\xBF",
                                         "\xC2\x80"};
    static const char* const kBroken[] = {"\xC3",         "\xE4\xB8",     "\xF0\x9F\x98",     "\xC0\xAF",
                                          "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80",
                                          "\xFF",         "\xE4\x41"};
    std::string text;
    for (std::size_t k = 0; k < characters; ++k) text += kWhole[Below(std::size(kWhole))];
    if (breakOne) text.insert(Below(text.size() + 1), kBroken[Below(std::size(kBroken))]);
    return text;
  }

  // Bytes of every class: single bytes, lead bytes, trail bytes of both halves, 0x80 and 0xFF.
  std::string Gbk(std::size_t n) {
    static const char kBytes[] = {'a',    '\\',   '@',    '\x7F', '\x80', '\x81', '\xA1',
                                  '\xD6', '\xD0', '\xFE', '\xFF', '\x30', '\0'};
    std::string text;
    for (std::size_t k = 0; k < n; ++k) text.push_back(kBytes[Below(sizeof kBytes)]);
    return text;
  }

  // Characters of one, two and four bytes, four-byte sequences GB18030 leaves unassigned, halves of
  // sequences and lone lead bytes, so that a piece ends inside each.
  std::string GbkWithFourByteSequences(std::size_t n) {
    static const char* const kPieces[] = {"a",
                                          "\xD6\xD0",
                                          "\x95\x34\xB2\x35",
                                          "\x82\x37\xCF\x35",
                                          "\x84\x31\xA5\x30",
                                          "\x95\x34",
                                          "\x95\x34\xB2",
                                          "\xFE",
                                          "\x30",
                                          "\xFF"};
    std::string text;
    for (std::size_t k = 0; k < n; ++k) text += kPieces[Below(std::size(kPieces))];
    return text;
  }

  std::vector<std::size_t> Ends(std::size_t length) {
    std::vector<std::size_t> ends;
    for (std::size_t at = Below(8); at < length; at += 1 + Below(Below(3) == 0 ? length : 8)) ends.push_back(at);
    return ends;
  }

 private:
  std::mt19937 random_;
};

TEST(Utf8ToAnsiPieces, ConvertsAsTheWholeTextAndStopsAtTheSameFault) {
  TText text(5);
  for (int round = 0; round < 3000; ++round) {
    const std::string utf8 = text.Utf8(text.Below(12), round % 3 == 0);
    std::u16string unicode;
    const std::size_t good = DecodeUtf8Prefix(utf8, unicode);
    const bool wellFormed = good == utf8.size();
    const std::string ansi = UnicodeToAnsi(unicode);  // of the well-formed start, when the rest is not
    ASSERT_EQ(DecodeUtf8(utf8, unicode), wellFormed);
    std::vector<std::vector<std::size_t>> cuts = {{}, text.Ends(utf8.size())};
    for (std::size_t at = 0; at <= utf8.size(); ++at) cuts.push_back({at});
    for (const auto& ends : cuts) {
      const TPieces pieces = FromUtf8InPieces(utf8, ends);
      ASSERT_EQ(pieces.wellFormed, wellFormed) << utf8;
      ASSERT_EQ(pieces.ansi, ansi) << utf8;
    }
  }
}

TEST(AnsiToUtf8Stream, ConvertsAsTheWholeTextWhereverTheBytesAreCut) {
  TText text(11);
  for (int round = 0; round < 3000; ++round) {
    const std::string ansi = text.Gbk(text.Below(20));
    const std::string utf8 = AnsiToUtf8(ansi);
    ASSERT_EQ(ToUtf8InPieces(ansi, text.Ends(ansi.size())), utf8);
    for (std::size_t at = 0; at <= ansi.size(); ++at) ASSERT_EQ(ToUtf8InPieces(ansi, {at}), utf8);
  }
}

TEST(AnsiToUtf8Stream, CarriesTheStartOfAFourByteSequenceOverToTheNextPiece) {
  TText text(13);
  for (int round = 0; round < 3000; ++round) {
    const std::string ansi = text.GbkWithFourByteSequences(text.Below(10));
    const std::string utf8 = AnsiToUtf8(ansi);
    ASSERT_EQ(ToUtf8InPieces(ansi, text.Ends(ansi.size())), utf8);
    for (std::size_t at = 0; at <= ansi.size(); ++at) ASSERT_EQ(ToUtf8InPieces(ansi, {at}), utf8);
  }
  ASSERT_EQ(ToUtf8InPieces("\x95\x34\xB2\x35", {1, 2, 3}), "\xF0\xA0\xAE\xB7");
}

}  // namespace
}  // namespace quillmox::text
