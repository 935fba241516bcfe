#pragma once
// The names a server or a page may give its charset, read as browsers read encoding labels
// (the WHATWG Encoding Standard's table): one row an encoding, with the name the log shows and the
// ICU converter that decodes it.
#include <optional>
#include <string>
#include <string_view>

namespace quillmox::text {

struct TCharset {
  std::string Name;     // as the log names it: "GBK", "UTF-8", "Big5", "windows-1252"
  std::string Decoder;  // the ICU converter that reads it

  bool operator==(const TCharset&) const = default;
};

// The charset a label names. ASCII case and white space at either end do not count; gb2312, x-gbk
// and gbk are GBK, read by the GB18030 decoder (its superset, as browsers read them); iso-8859-1 and
// us-ascii are windows-1252; and so on. A label outside the table that ICU knows is taken under its
// own name. None for a label that nobody knows.
std::optional<TCharset> CharsetOfLabel(std::string_view label);

// Two of the table's rows by name.
const TCharset& Utf8Charset();
const TCharset& Gb18030Charset();

// UTF-16LE or UTF-16BE: a declaration in an ASCII-compatible text cannot mean either, and reads as
// UTF-8 as in browsers.
bool IsUtf16Charset(const TCharset& charset);

}  // namespace quillmox::text
