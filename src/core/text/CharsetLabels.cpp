/*
 * Turns a charset label into a display name and the name of an ICU converter. The label is trimmed
 * and lowered, looked up in a fixed table, and only when no row lists it is ICU asked. The table
 * comes first so that its own pairings win over ICU's reading of the same label. The two fixed
 * charsets are fetched by row name instead and kept for the life of the program.
 */
#include "core/text/CharsetLabels.h"

#include <unicode/ucnv.h>

#include <memory>

#include "core/text/AsciiCase.h"

namespace quillmox::text {
namespace {

// The views point at string literals, so a row owns nothing; CharsetOfLabel copies them into a
// TCharset.
struct TEncodingRow {
  std::string_view Name;
  std::string_view Decoder;
  std::string_view Labels;  // lower case, one blank between two
};

// The labels of the Encoding Standard for the encodings the program's users meet, with the names
// of Windows and of uchardet's guesses (cp936, uhc, ...) beside them.
constexpr TEncodingRow kEncodings[] = {
    {"UTF-8", "UTF-8", "utf-8 utf8 unicode-1-1-utf-8 unicode11utf8 unicode20utf8 x-unicode20utf8"},
    {"UTF-16LE", "UTF-16LE", "utf-16le utf-16 ucs-2 unicode unicodefeff csunicode iso-10646-ucs-2"},
    {"UTF-16BE", "UTF-16BE", "utf-16be unicodefffe"},
    {"GBK", "gb18030",
     "gbk gb2312 x-gbk chinese csgb2312 csiso58gb231280 gb_2312 gb_2312-80 iso-ir-58 cp936 ms936 windows-936"},
    {"GB18030", "gb18030", "gb18030"},
    {"Big5", "Big5-HKSCS", "big5 big5-hkscs cn-big5 csbig5 x-x-big5 cp950 windows-950"},
    {"Shift_JIS", "windows-31j", "shift_jis shift-jis sjis ms932 ms_kanji windows-31j x-sjis csshiftjis cp932"},
    {"EUC-JP", "EUC-JP", "euc-jp x-euc-jp cseucpkdfmtjapanese"},
    {"ISO-2022-JP", "ISO-2022-JP", "iso-2022-jp csiso2022jp"},
    {"EUC-KR", "windows-949",
     "euc-kr cseuckr csksc56011987 iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 ksc_5601 windows-949 "
     "cp949 uhc"},
    {"windows-1252", "windows-1252",
     "windows-1252 iso-8859-1 latin1 l1 us-ascii ascii ansi_x3.4-1968 cp1252 cp819 ibm819 iso8859-1 iso88591 "
     "iso_8859-1 iso_8859-1:1987 iso-ir-100 csisolatin1 x-cp1252"},
    {"ISO-8859-2", "ISO-8859-2", "iso-8859-2 latin2 l2 iso8859-2 iso88592 iso_8859-2 iso-ir-101 csisolatin2"},
    {"ISO-8859-5", "ISO-8859-5", "iso-8859-5 cyrillic iso8859-5 iso88595 iso_8859-5 iso-ir-144 csisolatincyrillic"},
    {"ISO-8859-7", "ISO-8859-7", "iso-8859-7 greek greek8 iso8859-7 iso88597 iso_8859-7 elot_928 ecma-118"},
    {"ISO-8859-15", "ISO-8859-15", "iso-8859-15 latin9 l9 iso8859-15 iso885915 iso_8859-15 csisolatin9"},
    {"windows-1250", "windows-1250", "windows-1250 cp1250 x-cp1250"},
    {"windows-1251", "windows-1251", "windows-1251 cp1251 x-cp1251"},
    {"windows-1253", "windows-1253", "windows-1253 cp1253 x-cp1253"},
    {"windows-1254", "windows-1254", "windows-1254 cp1254 x-cp1254 iso-8859-9 latin5 l5 iso8859-9 iso_8859-9"},
    {"windows-1255", "windows-1255", "windows-1255 cp1255 x-cp1255"},
    {"windows-1256", "windows-1256", "windows-1256 cp1256 x-cp1256"},
    {"windows-1257", "windows-1257", "windows-1257 cp1257 x-cp1257"},
    {"windows-1258", "windows-1258", "windows-1258 cp1258 x-cp1258"},
    {"windows-874", "windows-874", "windows-874 dos-874 tis-620 iso-8859-11 iso8859-11 iso885911"},
    {"KOI8-R", "KOI8-R", "koi8-r koi8 koi cskoi8r koi8_r"},
    {"KOI8-U", "KOI8-U", "koi8-u koi8-ru"},
};

// The label without the ASCII white space at its ends.
std::string_view Trimmed(std::string_view label) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
  while (!label.empty() && blank(label.front())) label.remove_prefix(1);
  while (!label.empty() && blank(label.back())) label.remove_suffix(1);
  return label;
}

std::string Normalized(std::string_view label) {
  std::string out(Trimmed(label));
  for (char& c : out) c = AsciiLower(c);
  return out;
}

// Compares whole words, so "big5-hk" does not match "big5-hkscs". In "utf-16be unicodefffe" (20
// characters) the words are [0, 8) and [9, 20); the clamp of npos to the size ends the last one,
// and start = 21 ends the loop. A label with a blank inside matches nothing.
bool ListHolds(std::string_view labels, std::string_view label) {
  for (std::size_t start = 0; start <= labels.size();) {
    const std::size_t end = std::min(labels.find(' ', start), labels.size());
    if (labels.substr(start, end - start) == label) return true;
    start = end + 1;
  }
  return false;
}

// ICU's own names and aliases, for a label the table lacks. ICU reads option strings after a comma
// and takes an empty name for the system's default converter: neither is a label.
bool IcuKnows(const std::string& label) {
  if (label.empty() || label.find_first_of(",=") != std::string::npos) return false;
  struct TCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
  };
  UErrorCode status = U_ZERO_ERROR;
  // Opened only to learn whether ICU can, and closed on return; each lookup of a label outside the
  // table pays for this.
  const std::unique_ptr<UConverter, TCloser> converter(ucnv_open(label.c_str(), &status));
  // An ambiguous alias is a warning, which U_SUCCESS lets through, so it is refused by name: ICU
  // would be picking one of several converters.
  return U_SUCCESS(status) && status != U_AMBIGUOUS_ALIAS_WARNING;
}

// Matches the Name column exactly, case included, not the labels. A name without a row gives an
// empty TCharset, so callers pass names that stand in the table.
TCharset Row(std::string_view name) {
  for (const TEncodingRow& row : kEncodings) {
    if (row.Name == name) return TCharset{std::string(row.Name), std::string(row.Decoder)};
  }
  return {};
}

}  // namespace

// " GB2312 " becomes "gb2312", found in the row GBK, and gives the name "GBK" with the decoder
// "gb18030".
std::optional<TCharset> CharsetOfLabel(std::string_view label) {
  const std::string normalized = Normalized(label);
  if (normalized.empty()) return std::nullopt;
  for (const TEncodingRow& row : kEncodings) {
    if (ListHolds(row.Labels, normalized)) return TCharset{std::string(row.Name), std::string(row.Decoder)};
  }
  if (!IcuKnows(normalized)) return std::nullopt;
  // The name keeps the case it was given in, the decoder does not: "IBM866" gives "IBM866" and
  // "ibm866". Two spellings of one ICU label therefore compare unequal as TCharset.
  return TCharset{std::string(Trimmed(label)), normalized};
}

const TCharset& Utf8Charset() {
  // Built at the first call, which the language makes safe between threads; the reference stays
  // valid afterwards.
  static const TCharset charset = Row("UTF-8");
  return charset;
}

const TCharset& Gb18030Charset() {
  static const TCharset charset = Row("GB18030");
  return charset;
}

// Tests the name, so a charset found by the label "unicode" counts: its row is UTF-16LE.
bool IsUtf16Charset(const TCharset& charset) { return charset.Name == "UTF-16LE" || charset.Name == "UTF-16BE"; }

}  // namespace quillmox::text
