// Finding an answer's charset: the labels and their table, the Content-Type parameter, the HTML
// prescan, the XML declaration, and the order of them all with UTF-8 and uchardet's guess after.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/text/CharsetDecoder.h"
#include "core/text/CharsetDetect.h"
#include "core/text/Hex.h"
#include "core/text/HtmlPrescan.h"
#include "core/text/MediaType.h"

namespace quillmox::text {
namespace {

using namespace std::string_literals;

// An empty optional becomes "(none)", so the tables below can expect the absence of a charset as a
// plain string, and a failed lookup shows up as a readable mismatch instead of a dereference of
// nothing.
std::string NameOf(const std::optional<TCharset>& charset) { return charset ? charset->Name : "(none)"; }

// A label is matched whatever its case and with blanks or tabs around it, and it yields two
// separate strings: the charset's name and the converter that decodes it. They often differ:
// "GB2312" gives the name GBK and the converter gb18030, "big5" the name Big5 and the converter
// Big5-HKSCS. A change to the table has to keep both right.
TEST(CharsetLabels, AreMatchedAsBrowsersMatchThem) {
  struct Case {
    const char* label;
    const char* name;
    const char* decoder;
  };
  const Case cases[] = {
      {"gbk", "GBK", "gb18030"},
      {"GB2312", "GBK", "gb18030"},
      {" x-gbk\t", "GBK", "gb18030"},
      {"gb18030", "GB18030", "gb18030"},
      {"utf8", "UTF-8", "UTF-8"},
      {"UTF-8", "UTF-8", "UTF-8"},
      {"utf-16", "UTF-16LE", "UTF-16LE"},
      {"iso-8859-1", "windows-1252", "windows-1252"},
      {"US-ASCII", "windows-1252", "windows-1252"},
      {"latin1", "windows-1252", "windows-1252"},
      {"big5", "Big5", "Big5-HKSCS"},
      {"Shift_JIS", "Shift_JIS", "windows-31j"},
      {"sjis", "Shift_JIS", "windows-31j"},
      {"euc-kr", "EUC-KR", "windows-949"},
      {"ks_c_5601-1987", "EUC-KR", "windows-949"},
      {"UHC", "EUC-KR", "windows-949"},  // uchardet's name for it
      {"iso-8859-9", "windows-1254", "windows-1254"},
      {"koi8-r", "KOI8-R", "KOI8-R"},
      {"IBM852", "IBM852", "ibm852"},  // outside the table, known to ICU
  };
  for (const Case& c : cases) {
    const std::optional<TCharset> charset = CharsetOfLabel(c.label);
    // ASSERT, not EXPECT: the next two lines dereference the optional, so the test has to stop at
    // a label that is not found.
    ASSERT_TRUE(charset) << c.label;
    EXPECT_EQ(charset->Name, c.name) << c.label;
    EXPECT_EQ(charset->Decoder, c.decoder) << c.label;
  }
  // None of these may yield a charset: the empty label, one of blanks alone, and names not known.
  // "utf-8,swaplfnl" starts with a known label, yet the label has to match whole; the comma
  // introduces a converter option in ICU, which must not come in through a label.
  for (const char* unknown : {"", "  ", "no-such-charset", "utf-8,swaplfnl", "x-user-defined"}) {
    EXPECT_FALSE(CharsetOfLabel(unknown)) << unknown;
  }
}

// Every row of the table can be decoded with what ICU has.
TEST(CharsetLabels, EveryRowOpensItsDecoder) {
  // Each name here also serves as a label and has to lead back to itself, so a charset's name can
  // be stored and looked up again without changing.
  for (const char* name :
       {"UTF-8",        "UTF-16LE",     "UTF-16BE",     "GBK",          "GB18030",      "Big5",         "Shift_JIS",
        "EUC-JP",       "ISO-2022-JP",  "EUC-KR",       "windows-1252", "ISO-8859-2",   "ISO-8859-5",   "ISO-8859-7",
        "ISO-8859-15",  "windows-1250", "windows-1251", "windows-1253", "windows-1254", "windows-1255", "windows-1256",
        "windows-1257", "windows-1258", "windows-874",  "KOI8-R",       "KOI8-U"}) {
    const std::optional<TCharset> charset = CharsetOfLabel(name);
    ASSERT_TRUE(charset) << name;
    EXPECT_EQ(charset->Name, name);
    // Constructing the decoder opens the converter, and it throws std::runtime_error for a
    // converter ICU does not know. A misspelt decoder name in a row therefore fails here.
    EXPECT_NO_THROW(TCharsetDecoder{*charset}) << name;
  }
}

// The essence comes out in lower case, while the charset keeps the case it was written in:
// "Text/HTML;Charset="GB2312"" gives text/html and GB2312. That is enough, since CharsetOfLabel
// ignores case. A value with no slash gives two empty strings, not an error.
TEST(MediaType, EssenceAndCharset) {
  struct Case {
    const char* value;
    const char* essence;
    const char* charset;
  };
  // A quoted value loses its quotes and its backslash escapes. In the row with the escape, the
  // header itself reads charset="a\"b", and the result is the three characters a"b; a parser that
  // ended the value at the first inner quote would give less.
  const Case cases[] = {
      {"text/html; charset=gbk", "text/html", "gbk"},
      {"Text/HTML;Charset=\"GB2312\"", "text/html", "GB2312"},
      {"application/json", "application/json", ""},
      {"text/plain; format=flowed; charset=utf-8", "text/plain", "utf-8"},
      {"text/plain; name=\"a;charset=big5\"; charset=gbk", "text/plain", "gbk"},  // ';' inside quotes
      {"text/html; charset=\"a\\\"b\"", "text/html", "a\"b"},
      {"text/html; charset=gbk; charset=big5", "text/html", "gbk"},  // the first counts
      {"", "", ""},
      {"nonsense", "", ""},
  };
  for (const Case& c : cases) {
    const TMediaType type = ParseMediaType(c.value);
    EXPECT_EQ(type.Essence, c.essence) << c.value;
    EXPECT_EQ(type.Charset, c.charset) << c.value;
  }
  // The +json suffix counts only with something before it: problem+json is JSON, while a bare
  // +json after the slash is not.
  EXPECT_TRUE(IsJsonMediaType(ParseMediaType("application/problem+json")));
  EXPECT_FALSE(IsJsonMediaType(ParseMediaType("application/+json")));
  EXPECT_TRUE(IsXmlMediaType(ParseMediaType("application/atom+xml")));
  EXPECT_TRUE(IsBinaryMediaType(ParseMediaType("image/png")));
  EXPECT_FALSE(IsBinaryMediaType(ParseMediaType("text/html")));
}

// The prescan has to follow tags, quotes and comments, not just search for "charset=": several
// rows hold a decoy big5 that a plain search would find first. A content attribute counts only
// when the same meta also has http-equiv, in either order, so in the row without it the first meta
// is passed over and the second gives Big5.
TEST(HtmlPrescan, FindsTheMetaAsBrowsersDo) {
  struct Case {
    const char* name;
    std::string document;
    const char* charset;
  };
  // With the six bytes of "<html>" in front, 1100 blanks put the meta at offset 1106, past the
  // 1024 bytes that are looked at.
  const std::string filler(1100, ' ');
  const Case cases[] = {
      {"meta charset", "<html><head><meta charset=\"gbk\"></head>", "GBK"},
      {"unquoted, upper case", "<HTML><META CHARSET=GB2312>", "GBK"},
      {"single quotes", "<meta charset='big5'>", "Big5"},
      {"http-equiv", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">", "GBK"},
      {"content before http-equiv", "<meta content='text/html;charset = \"shift_jis\"' http-equiv=content-type>",
       "Shift_JIS"},
      {"content without http-equiv", "<meta content=\"text/html; charset=gbk\"><meta charset=big5>", "Big5"},
      {"in a comment", "<!-- <meta charset=big5> --><meta charset=gbk>", "GBK"},
      {"the shortest comment", "<!--><meta charset=gbk>", "GBK"},
      {"in another tag's attribute", "<div title=\"<meta charset=big5>\"><meta charset=gbk>", "GBK"},
      {"after <!doctype> and <?php", "<!DOCTYPE html><?x y?><meta charset=euc-kr>", "EUC-KR"},
      {"utf-16 reads as utf-8", "<meta charset=utf-16le>", "UTF-8"},
      {"an unknown label is passed over", "<meta charset=nothing><meta charset=gbk>", "GBK"},
      {"first of two", "<meta charset=gbk><meta charset=big5>", "GBK"},
      {"meta with a slash", "<meta/charset=gbk>", "GBK"},
      {"no blank after meta", "<metacharset=gbk>", "(none)"},
      {"past 1024 bytes", "<html>" + filler + "<meta charset=gbk>", "(none)"},
      {"cut short", "<meta charset=\"gbk", "(none)"},
      {"none", "<html><body>中文</body></html>", "(none)"},
  };
  for (const Case& c : cases) EXPECT_EQ(NameOf(PrescanHtmlCharset(c.document)), c.charset) << c.name;
}

// The declaration must begin at the first byte, with "<?xml" as a whole word, and the encoding
// must stand before its "?>". One that names UTF-16 gives UTF-8, because a declaration that can be
// read byte by byte cannot be in UTF-16.
TEST(XmlDeclaration, NamesTheEncoding) {
  struct Case {
    const char* document;
    const char* charset;
  };
  const Case cases[] = {
      {"<?xml version=\"1.0\" encoding=\"GB2312\"?><a/>", "GBK"},
      {"<?xml version='1.0' encoding = 'big5' standalone='yes'?>", "Big5"},
      {"<?xml version=\"1.0\" encoding=\"UTF-16\"?>", "UTF-8"},
      {"<?xml version=\"1.0\"?><a encoding=\"gbk\"/>", "(none)"},  // after the declaration
      {" <?xml version=\"1.0\" encoding=\"gbk\"?>", "(none)"},     // not at the start
      {"<?xml-stylesheet encoding=\"gbk\"?>", "(none)"},
  };
  for (const Case& c : cases) EXPECT_EQ(NameOf(XmlDeclarationCharset(c.document)), c.charset) << c.document;
}

// Most rows set two sources against each other, so that swapping two steps of the detection
// changes a result. A byte order mark goes before the header, the header before the JSON rule and
// the meta, and a meta before valid UTF-8. With an empty Content-Type both the meta and the XML
// declaration are looked for; with text/plain the meta is ignored.
TEST(CharsetDetect, FollowsTheOrderOfTheDeclarations) {
  // uchardet's guesses on a page of each.
  const std::string gbkPage =
      "<html><head><title>\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4\xD2\xB3\xC3\xE6</title></head><body><p>\xD5\xE2\xCA\xC7\xD2\xBB\xB8\xF6\xD3\xC3\xD3\xDA\xB2\xE2\xCA\xD4\xB5\xC4\xBC\xF2\xCC\xE5\xD6\xD0\xCE\xC4\xD2\xB3\xC3\xE6\xA3\xAC\xB0\xFC\xBA\xAC\xD2\xBB\xD0\xA9\xB3\xA3\xBC\xFB\xB5\xC4\xBA\xBA\xD7\xD6\xA1\xA3</p></body></html>"s;
  // The literal is split after \xC1 and \xA1 because a hex escape takes in every hex digit that
  // follows: "\xC1c" would be one escape too large for a char, not the byte C1 and the letter c.
  // Keep the splits when editing the text.
  const std::string big5Page =
      "<html><body><p>\xB3o\xACO\xA4@\xAD\xD3\xA5\xCE\xA9\xF3\xB4\xFA\xB8\xD5\xAA\xBA\xC1"
      "c\xC5\xE9\xA4\xA4\xA4\xE5\xAD\xB6\xAD\xB1\xA1"
      "A\xA5]\xA7t\xA4@\xA8\xC7\xB1`\xA8\xA3\xAA\xBA\xBA~\xA6r\xA1"
      "C</p></body></html>"s;
  struct Case {
    const char* name;
    std::string body;
    const char* contentType;
    const char* charset;
    // Checked along with the name, since different steps can reach the same charset: the long GBK
    // page and the short GBK text both give GB18030, one by Guess and the other by Default.
    TCharsetSource source;
  };
  const Case cases[] = {
      {"a BOM beats the header", "\xEF\xBB\xBF<meta charset=big5>", "text/html; charset=gbk", "UTF-8",
       TCharsetSource::Bom},
      {"UTF-16 by its BOM", "\xFF\xFE\x2D\x4E", "text/plain; charset=gbk", "UTF-16LE", TCharsetSource::Bom},
      {"the header beats the meta", "<meta charset=big5>", "text/html; charset=gbk", "GBK",
       TCharsetSource::ContentType},
      {"the header beats JSON's rule", "{}", "application/json; charset=gbk", "GBK", TCharsetSource::ContentType},
      {"an unknown label in the header counts for nothing", "<meta charset=big5>", "text/html; charset=nothing", "Big5",
       TCharsetSource::Meta},
      {"the meta beats valid UTF-8", "<meta charset=gbk>abc", "text/html", "GBK", TCharsetSource::Meta},
      {"no meta outside HTML", "<meta charset=gbk>abc", "text/plain", "UTF-8", TCharsetSource::Utf8},
      {"a meta without any Content-Type", "<meta charset=gbk>", "", "GBK", TCharsetSource::Meta},
      {"the XML declaration", "<?xml version=\"1.0\" encoding=\"gb2312\"?><a>\xD6\xD0</a>", "application/xml", "GBK",
       TCharsetSource::XmlDeclaration},
      {"an XML declaration without any Content-Type", "<?xml version=\"1.0\" encoding=\"big5\"?>", "", "Big5",
       TCharsetSource::XmlDeclaration},
      {"no XML declaration in HTML", "<?xml version=\"1.0\" encoding=\"big5\"?>", "text/html", "UTF-8",
       TCharsetSource::Utf8},
      {"JSON is UTF-8 whatever its bytes", "{\"a\":\"\xD6\xD0\"}", "application/json", "UTF-8", TCharsetSource::Json},
      {"valid UTF-8", "\xE4\xB8\xAD\xE6\x96\x87", "text/plain", "UTF-8", TCharsetSource::Utf8},
      {"plain ASCII", "ok", "", "UTF-8", TCharsetSource::Utf8},
      {"a GBK page guessed", gbkPage, "text/html", "GB18030", TCharsetSource::Guess},
      {"a Big5 page guessed", big5Page, "text/html", "Big5", TCharsetSource::Guess},
      // uchardet takes these eight bytes for KOI8-R; they read cleanly as GB18030.
      {"a short GBK text", "\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4", "text/plain", "GB18030", TCharsetSource::Default},
      // uchardet has no answer for these.
      {"a greeting in GBK", "\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7", "text/plain", "GB18030",
       TCharsetSource::Default},
      {"nothing to go by", "\x81", "application/octet-stream", "GB18030", TCharsetSource::Default},
      // A single-byte guess stands where the bytes are no GB18030 text.
      {"Latin-1 text",
       "caf\xE9 cr\xE8me br\xFBl\xE9"
       "e, gar\xE7on, na\xEFve",
       "text/plain", "windows-1252", TCharsetSource::Guess},
  };
  for (const Case& c : cases) {
    const TCharsetChoice choice = DetectCharset(c.body, c.contentType);
    EXPECT_EQ(choice.Charset.Name, c.charset) << c.name;
    EXPECT_EQ(choice.Source, c.source) << c.name;
    // The mark's length is three bytes for UTF-8 (EF BB BF), two for UTF-16 (FF FE), and zero when
    // the charset came from elsewhere, even if it is UTF-8. The s suffix makes this a comparison
    // of text; without it two pointers would be compared.
    EXPECT_EQ(choice.BomBytes, c.source == TCharsetSource::Bom ? (c.charset == "UTF-8"s ? 3u : 2u) : 0u) << c.name;
  }
}

// Text that passes here is taken for UTF-8 before any guess is made, so a check that is too lax
// would misname other charsets. The valid row with several sequences holds the limits: C2 80 is
// the lowest two-byte character, F4 8F BF BF the highest of all, and F4 90 80 80 is one past it.
// The empty text is valid. The row "abcdefgh" puts a cut sequence right after eight ASCII bytes,
// where a check that skips ASCII in blocks could miss it.
TEST(CharsetDetect, ValidUtf8IsTheStrictForm) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ascii, longer than eight bytes", true},
      {"\xE4\xB8\xAD\xF0\xA0\xAE\xB7\xC2\x80\xF4\x8F\xBF\xBF", true},
      {"\xC0\xAF", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"abcdefgh\xE4\xB8", false},  // cut short after an ASCII run
      {"\x80", false},              // a stray continuation byte
      {"\xD6\xD0\xCE\xC4", false},  // GBK
  };
  // The bytes are shown in hex because ill-formed ones would be unreadable in the message.
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << UpperHex(c.bytes);
}

}  // namespace
}  // namespace quillmox::text
