#pragma once
// 参数编码, a setting of each request: the bytes that the non-ASCII text typed in the URL, the
// parameters and the extra headers goes out as. GBK is the program's own text, sent as it is;
// UTF-8 is what most servers of today expect. core/request/SentCharset.h makes the bytes.
#include <optional>
#include <string_view>

#include "core/text/AsciiCase.h"

namespace quillmox::records {

enum class TParamCharset { Gbk, Utf8 };

// The names the form's list, the saved record and the command line use.
constexpr std::string_view kGbkName = "GBK";
constexpr std::string_view kUtf8Name = "UTF-8";

constexpr std::string_view ParamCharsetName(TParamCharset charset) {
  return charset == TParamCharset::Utf8 ? kUtf8Name : kGbkName;
}

// "GBK" or "UTF-8" (also "UTF8"), letter case ignored; nothing for any other text.
constexpr std::optional<TParamCharset> ParamCharsetNamed(std::string_view name) {
  if (text::EqualsNoCase(name, kGbkName)) return TParamCharset::Gbk;
  if (text::EqualsNoCase(name, kUtf8Name) || text::EqualsNoCase(name, "UTF8")) return TParamCharset::Utf8;
  return std::nullopt;
}

}  // namespace quillmox::records
