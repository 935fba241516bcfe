#include "core/text/Codecs.h"

#include <array>
#include <memory>

#include "core/text/AnsiText.h"
#include "core/text/GbkBytes.h"
#include "core/text/Hex.h"
#include "core/text/ParseInteger.h"
#include "core/text/Trim.h"

namespace quillmox::text {
namespace {

// An output buffer that knows where the code page 936 characters of what it holds begin. The
// decoders replace their chunks in the text as it stands after the replacements before them, so a
// chunk only counts when it begins a character of the output built so far.
class GbkOutput {
 public:
  explicit GbkOutput(std::size_t reserve) { text_.reserve(reserve); }

  // Whether the byte c, appended now, would begin a character.
  bool StartsCharacter(char c) const { return !pendingLead_ || !IsGbkTrailByte(c); }

  void Put(char c) {
    // A trail byte closes the character even when it could also be a lead byte: in D6 D0 the first
    // byte sets the flag and D0 clears it. A byte that cannot be a trail leaves the lead on its
    // own and is judged afresh.
    pendingLead_ = (pendingLead_ && IsGbkTrailByte(c)) ? false : IsGbkLeadByte(c);
    text_.push_back(c);
  }
  void Put(std::string_view bytes) {
    for (const char c : bytes) Put(c);
  }
  std::string Take() { return std::move(text_); }

 private:
  std::string text_;
  // True while the last byte of text_ is a lead byte still waiting for its trail byte.
  bool pendingLead_ = false;
};

// `text` with every non-overlapping occurrence of `marker` removed, left to right.
std::string WithoutAll(std::string_view text, std::string_view marker) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    // A marker that the removal itself brings together stays, since i never goes back: "&&##"
    // gives "&#".
    if (text.substr(i, marker.size()) == marker) {
      i += marker.size();
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

// Code units to ANSI text, built once: ICU is asked for each code unit of the plane a single time,
// so the decoders never open a converter per escape.
struct CodeUnitTable {
  std::array<std::uint16_t, 65536> bytes{};  // one or two bytes, first byte in the low half
  std::array<std::uint8_t, 65536> length{};

  CodeUnitTable() {
    for (std::uint32_t unit = 0; unit < 65536; ++unit) {
      const std::u16string one(1, static_cast<char16_t>(unit));
      const std::string ansi = UnicodeToAnsi(one);
      if (ansi.size() == 1) {
        bytes[unit] = static_cast<unsigned char>(ansi[0]);
        length[unit] = 1;
      } else if (ansi.size() == 2) {
        // U+4E2D is D6 D0 in code page 936 and is stored as 0xD0D6, so the low half is always the
        // byte to write first.
        bytes[unit] = static_cast<std::uint16_t>(static_cast<unsigned char>(ansi[0]) |
                                                 (static_cast<unsigned char>(ansi[1]) << 8));
        length[unit] = 2;
      } else {
        // Whatever is not one or two bytes long becomes "?", so a length is always 1 or 2 and each
        // code unit yields output.
        bytes[unit] = '?';
        length[unit] = 1;
      }
    }
  }
};

const CodeUnitTable& Units() {
  // The first caller pays for 65536 conversions, and threads that arrive meanwhile wait for it.
  // The table takes 196608 bytes and is kept on the heap until the program ends.
  static const auto table = std::make_unique<CodeUnitTable>();
  return *table;
}

void PutCodeUnit(GbkOutput& out, std::uint16_t unit) {
  const CodeUnitTable& table = Units();
  // Lead byte first: GbkOutput judges the second byte by the state the first one left.
  out.Put(static_cast<char>(table.bytes[unit] & 0xFF));
  if (table.length[unit] == 2) out.Put(static_cast<char>(table.bytes[unit] >> 8));
}

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::array<signed char, 256> MakeBase64Values() {
  std::array<signed char, 256> values{};
  // 0 is the value of "A", so bytes outside the alphabet need a mark of their own.
  for (auto& v : values) v = -1;
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<signed char>(i);
  return values;
}
constexpr auto kBase64Values = MakeBase64Values();

}  // namespace

std::string UrlDecode(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size());
  const std::size_t length = ansi.size();
  for (std::size_t i = 0; i < length; ++i) {
    const char c = ansi[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      // Two bytes must follow the "%": "%4" has i + 2 = 2 with length 2 and throws, while "%41"
      // gives 4 * 16 + 1 = 65, "A". Decoded bytes are not read again, so "%2B" gives a "+" and not
      // a blank.
      if (i + 2 >= length) throw EUrlDecodeError();
      const int high = HexDigitValue(ansi[i + 1]);
      const int low = HexDigitValue(ansi[i + 2]);
      if (high < 0 || low < 0) throw EUrlDecodeError();
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string UrlEncodeAll(std::string_view bytes) {
  // Filled with "%" beforehand, so the loop writes only the two digits of each group of three: D6
  // becomes "%D6".
  std::string out(bytes.size() * 3, '%');
  char* p = out.data();
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    p[1] = kUpperHexDigits[b >> 4];
    p[2] = kUpperHexDigits[b & 15];
    p += 3;
  }
  return out;
}

std::string UrlEncodeForm(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b == ' ') {
      // A blank takes the "+", and a real "+" falls to the last branch as "%2B", so UrlDecode can
      // tell the two apart.
      out.push_back('+');
    } else if (b == '(' || b == ')' || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) {
      out.push_back(c);
    } else {
      const char encoded[3] = {'%', kUpperHexDigits[b >> 4], kUpperHexDigits[b & 15]};
      out.append(encoded, 3);
    }
  }
  return out;
}

std::string UnicodeEscapeDecode(std::string_view ansi) {
  constexpr std::string_view kMarker = "\\u";
  std::size_t next = ansi.find(kMarker);
  if (next == std::string_view::npos) return std::string(ansi);
  GbkOutput out(ansi.size());
  std::size_t i = 0;
  while (next != std::string_view::npos) {
    out.Put(ansi.substr(i, next - i));
    const std::string_view chunk = ansi.substr(next, 6);
    // After a lead byte such as D5 the backslash (5C) is a trail byte, and the chunk is copied as
    // it stands.
    if (out.StartsCharacter('\\')) {
      const std::string hex = WithoutAll(chunk, kMarker);
      int value = hex.size() == 4 ? 0 : -1;
      for (std::size_t k = 0; value >= 0 && k < hex.size(); ++k) {
        const int digit = HexDigitValue(hex[k]);
        value = digit < 0 ? -1 : value * 16 + digit;
      }
      if (value >= 0) PutCodeUnit(out, static_cast<std::uint16_t>(value));
    } else {
      out.Put(chunk);  // "\u" inside a double-byte character: nothing to replace there
    }
    i = next + chunk.size();
    next = ansi.find(kMarker, i);
  }
  out.Put(ansi.substr(i));
  return out.Take();
}

std::string CharRefDecode(std::string_view ansi) {
  constexpr std::string_view kMarker = "&#";
  std::size_t next = ansi.find(kMarker);
  if (next == std::string_view::npos) return std::string(ansi);
  GbkOutput out(ansi.size());
  std::size_t i = 0;
  while (next != std::string_view::npos) {
    const std::size_t end = ansi.find(';', next + kMarker.size());
    if (end == std::string_view::npos) break;  // no ";" left: the rest stays as it is
    // Put only once a ";" is known to follow. After the break above, i still marks the first byte
    // not copied, and the last Put takes everything from there.
    out.Put(ansi.substr(i, next - i));
    // "&" and ";" are never trail bytes, so the reference always begins a character.
    const std::string number = WithoutAll(ansi.substr(next, end - next), kMarker);
    // The length in fives is how often the character is written: "20013" gives 5 / 5 = 1, so
    // U+4E2D goes out once. A number of fewer than five characters gives 0 and writes nothing.
    if (const std::size_t repeat = number.size() / 5; repeat > 0) {
      if (const auto value = TryParseInteger(number)) {
        for (std::size_t k = 0; k < repeat; ++k) {
          if (*value >= 0 && *value <= 0xFFFF) {
            PutCodeUnit(out, static_cast<std::uint16_t>(*value));
          } else if (*value > 0xFFFF && *value <= 0x10FFFF) {
            // A character beyond the first plane is one "?": "128512" has six characters, so a
            // single one is written. Negative values and those past 0x10FFFF write nothing.
            out.Put('?');
          }
        }
      }
    }
    i = end + 1;
    next = ansi.find(kMarker, i);
  }
  out.Put(ansi.substr(i));
  return out.Take();
}

std::string CodeUnitToAnsi(std::uint16_t unit) {
  GbkOutput out(2);
  PutCodeUnit(out, unit);
  return out.Take();
}

// The same lookup as PutCodeUnit, but straight into the caller's string and without following its
// double-byte characters.
void AppendCodeUnitAnsi(std::string& out, std::uint16_t unit) {
  const CodeUnitTable& table = Units();
  out.push_back(static_cast<char>(table.bytes[unit] & 0xFF));
  if (table.length[unit] == 2) out.push_back(static_cast<char>(table.bytes[unit] >> 8));
}

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes make 24 bits, cut into four values of six. 4D 61 6E gives 19, 22, 5, 46, "TWFu";
    // v >> 18 needs no mask, as v has no higher bits.
    const std::uint32_t v = (std::uint32_t{p[i]} << 16) | (std::uint32_t{p[i + 1]} << 8) | p[i + 2];
    const char group[4] = {kBase64Alphabet[v >> 18], kBase64Alphabet[(v >> 12) & 63], kBase64Alphabet[(v >> 6) & 63],
                           kBase64Alphabet[v & 63]};
    out.append(group, 4);
  }
  const std::size_t rest = bytes.size() - i;
  // The missing bytes count as zero bits and "=" fills the group: 4D alone gives 19 and 16,
  // "TQ==".
  if (rest == 1) {
    const std::uint32_t v = std::uint32_t{p[i]} << 16;
    const char group[4] = {kBase64Alphabet[v >> 18], kBase64Alphabet[(v >> 12) & 63], '=', '='};
    out.append(group, 4);
  } else if (rest == 2) {
    const std::uint32_t v = (std::uint32_t{p[i]} << 16) | (std::uint32_t{p[i + 1]} << 8);
    const char group[4] = {kBase64Alphabet[v >> 18], kBase64Alphabet[(v >> 12) & 63], kBase64Alphabet[(v >> 6) & 63],
                           '='};
    out.append(group, 4);
  }
  return out;
}

std::string Base64Decode(std::string_view text) {
  std::size_t length = text.size();
  if (length == 0) return {};
  // At most two "=" are taken off the end; one anywhere else is decoded as a byte outside the
  // alphabet.
  if (text[length - 1] == '=') {
    --length;
    if (length > 0 && text[length - 1] == '=') --length;
  }
  // -1 is all bits set; the shifts of a value are taken unsigned, as 32-bit words.
  auto value = [&](std::size_t k) {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(kBase64Values[static_cast<unsigned char>(text[k])]));
  };
  auto first = [](std::uint32_t a, std::uint32_t b) { return static_cast<char>(((a * 4) & 0xFC) | ((b >> 4) & 3)); };
  auto second = [](std::uint32_t b, std::uint32_t c) {
    return static_cast<char>(((b * 16) & 0xF0) | ((c >> 2) & 0x0F));
  };
  // A byte outside the alphabet is neither skipped nor refused. As d it is all ones, so the result
  // is 0xFF whatever c is.
  auto third = [](std::uint32_t c, std::uint32_t d) { return static_cast<char>((((c * 64) & 0xC0) | d) & 0xFF); };

  std::string out;
  out.reserve(length / 4 * 3 + 2);
  std::size_t i = 0;
  for (; i + 4 <= length; i += 4) {
    const std::uint32_t a = value(i), b = value(i + 1), c = value(i + 2), d = value(i + 3);
    const char group[3] = {first(a, b), second(b, c), third(c, d)};
    out.append(group, 3);
  }
  const std::size_t rest = length - i;
  // Two characters hold 12 bits, enough for one byte, and three hold 18, enough for two. A single
  // one left over holds six and gives nothing.
  if (rest == 2) {
    out.push_back(first(value(i), value(i + 1)));
  } else if (rest == 3) {
    const std::uint32_t a = value(i), b = value(i + 1), c = value(i + 2);
    out.push_back(first(a, b));
    out.push_back(second(b, c));
  }
  return out;
}

std::string ReplaceAllAtCharacters(std::string_view text, std::string_view from, std::string_view to) {
  // An empty pattern has no first byte to read below, and would match without moving i.
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const auto first = static_cast<unsigned char>(from[0]);
  std::size_t i = 0;
  std::size_t copied = 0;  // text[copied, i) is still to be copied
  while (i < n) {
    // i stands at the start of a character here, because the branch below steps over both bytes of
    // a pair. In D5 5C 6E the bytes of "\n" at index 1 are thus never tested: i goes from 0 to 2.
    if (p[i] == first && text.compare(i, from.size(), from) == 0) {
      out.append(text.data() + copied, i - copied);
      out.append(to);
      i += from.size();
      copied = i;
    } else if (IsGbkLeadByte(text[i]) && i + 1 < n && IsGbkTrailByte(text[i + 1])) {
      i += 2;
    } else {
      ++i;
    }
  }
  out.append(text.data() + copied, n - copied);
  return out;
}

std::string HtmlUnescape(std::string_view ansi) {
  // The order matters. With "&amp;" first, "&amp;lt;" becomes "&lt;" and then "<"; each pass
  // leaves its own results alone, so "&amp;amp;" ends as "&amp;".
  std::string text = ReplaceAllAtCharacters(ansi, "&amp;", "&");
  text = ReplaceAllAtCharacters(text, "&nbsp;", " ");
  text = ReplaceAllAtCharacters(text, "&apos;", "'");
  text = ReplaceAllAtCharacters(text, "&lt;", "<");
  text = ReplaceAllAtCharacters(text, "&gt;", ">");
  text = ReplaceAllAtCharacters(text, "&quot;", "\"");
  // The pattern is a backslash and the letter n, not a line feed.
  text = ReplaceAllAtCharacters(text, "\\n", "\r\n");
  // Trimmed last, so blanks and line ends made by the replacements go from the ends as well.
  return TrimControlsAndSpaces(text);
}

}  // namespace quillmox::text
