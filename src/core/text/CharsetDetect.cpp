/*
 * Asks one source of evidence after another and returns at the first that names a known charset,
 * so the order of the steps in DetectCharset is the rule itself. A label that CharsetOfLabel does
 * not know counts as silence, and the next step is asked. The choice carries its source, and only
 * a byte order mark gives a length to skip. The UTF-8 check may read the whole body, the guess
 * after it a bounded sample.
 */
#include "core/text/CharsetDetect.h"

#include <cstdint>
#include <cstring>
#include <optional>

#include "core/text/CharsetDecoder.h"
#include "core/text/CharsetGuess.h"
#include "core/text/HtmlPrescan.h"
#include "core/text/MediaType.h"

namespace quillmox::text {
namespace {

std::optional<TCharsetChoice> ByteOrderMark(std::string_view body) {
  struct TMark {
    std::string_view Bytes;
    std::string_view Label;
  };
  static constexpr TMark kMarks[] = {{"\xEF\xBB\xBF", "utf-8"}, {"\xFE\xFF", "utf-16be"}, {"\xFF\xFE", "utf-16le"}};
  for (const TMark& mark : kMarks) {
    // The three labels are in the table of CharsetLabels.cpp, so the optional dereferenced below
    // is never empty.
    if (body.starts_with(mark.Bytes))
      return TCharsetChoice{*CharsetOfLabel(mark.Label), TCharsetSource::Bom, mark.Bytes.size()};
  }
  return std::nullopt;
}

std::optional<TCharsetChoice> Chosen(const std::optional<TCharset>& charset, TCharsetSource source) {
  if (!charset) return std::nullopt;
  return TCharsetChoice{*charset, source, 0};
}

TCharsetChoice Guessed(std::string_view body) {
  const std::string_view sample = body.substr(0, kGuessSampleBytes);
  const std::optional<TCharset> guess = CharsetOfLabel(GuessCharsetName(sample));
  // A multi-byte guess stands untested. With a guess of windows-1252 for the bytes D6 D0, which
  // are one GB18030 character, the choice falls to GB18030 with the source Default, the same as
  // for no guess at all.
  if (guess && !(IsSingleByteCharset(*guess) && DecodesCleanly(sample, Gb18030Charset()))) {
    return TCharsetChoice{*guess, TCharsetSource::Guess, 0};
  }
  return TCharsetChoice{Gb18030Charset(), TCharsetSource::Default, 0};
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = p + bytes.size();
  while (p < end) {
    // Eight ASCII bytes at a time, the usual case of a long text.
    if (end - p >= 8) {
      std::uint64_t word;
      // Copied because p may be unaligned. The mask tests the top bit of each byte, so the
      // machine's byte order does not matter.
      std::memcpy(&word, p, 8);
      if ((word & 0x8080808080808080ULL) == 0) {
        p += 8;
        continue;
      }
    }
    const unsigned char lead = *p;
    if (lead < 0x80) {
      ++p;
      continue;
    }
    int extra;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;  // the range of the byte after the lead byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      if (lead == 0xE0) low = 0xA0;   // no overlong form
      if (lead == 0xED) high = 0x9F;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
      return false;
    }
    // Guards the reads below: E4 B8 alone has extra = 2 and two bytes left, so a character cut at
    // the end makes the text invalid.
    if (end - p <= extra) return false;
    if (p[1] < low || p[1] > high) return false;
    for (int i = 2; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
    }
    p += extra + 1;
  }
  return true;
}

TCharsetChoice DetectCharset(std::string_view body, std::string_view contentType) {
  if (std::optional<TCharsetChoice> bom = ByteOrderMark(body)) return *bom;
  const TMediaType type = ParseMediaType(contentType);
  if (std::optional<TCharsetChoice> declared = Chosen(CharsetOfLabel(type.Charset), TCharsetSource::ContentType)) {
    return *declared;
  }
  const bool untyped = type.Essence.empty();
  if (IsHtmlMediaType(type) || untyped) {
    if (std::optional<TCharsetChoice> meta = Chosen(PrescanHtmlCharset(body), TCharsetSource::Meta)) return *meta;
  }
  if (IsXmlMediaType(type) || untyped) {
    if (std::optional<TCharsetChoice> xml = Chosen(XmlDeclarationCharset(body), TCharsetSource::XmlDeclaration)) {
      return *xml;
    }
  }
  // Answers before the bytes are checked, so JSON with malformed UTF-8 is never guessed at.
  if (IsJsonMediaType(type)) return TCharsetChoice{Utf8Charset(), TCharsetSource::Json, 0};
  // An empty or pure ASCII body ends here.
  if (IsValidUtf8(body)) return TCharsetChoice{Utf8Charset(), TCharsetSource::Utf8, 0};
  return Guessed(body);
}

}  // namespace quillmox::text
