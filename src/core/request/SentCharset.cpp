#include "core/request/SentCharset.h"

#include <algorithm>

#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"
#include "core/text/Trim.h"

namespace quillmox::request {
namespace {

using records::TParamCharset;

// The media type of a Content-Type value, lower-cased: the text before any ';', without blanks.
std::string MediaType(std::string_view contentType) {
  return text::LowerAscii(text::TrimSpacesAndTabs(contentType.substr(0, contentType.find(';'))));
}

bool HoldsNonAscii(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Every byte from 0x80 as %XX, the others as they are.
std::string PercentEncodedNonAscii(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

}  // namespace

std::string SentContentType(std::string_view formContentType, const std::vector<TExtraHeader>& headers) {
  const auto extra = std::find_if(headers.begin(), headers.end(),
                                  [](const TExtraHeader& field) { return IsHeaderNamed(field, "Content-Type"); });
  return extra != headers.end() ? extra->Value : std::string(formContentType);
}

bool IsFormUrlEncodedType(std::string_view contentType) {
  return MediaType(contentType) == "application/x-www-form-urlencoded";
}

bool IsJsonType(std::string_view contentType) {
  const std::string type = MediaType(contentType);
  return type == "application/json" || (type.ends_with("+json") && type.find('/') != std::string::npos);
}

TSentRequest::TSentRequest(TParamCharset charset, std::string_view contentType, bool withBody, bool multipart,
                           std::string_view url, std::string_view params)
    : url_(url), params_(params) {
  const bool utf8 = charset == TParamCharset::Utf8;
  if (!withBody) {
    std::string joined = std::string(url) + std::string(params);
    made_.Target = utf8 ? text::AnsiToUtf8(joined) : std::move(joined);
    params_ = {};
    return;
  }
  if (!utf8) return;
  made_.Target = text::AnsiToUtf8(url);
  // The parts of a multipart body are UTF-8 already; the session makes them of the ANSI text.
  if (multipart) return;
  std::string body = text::AnsiToUtf8(params);
  made_.Body = IsFormUrlEncodedType(contentType) ? PercentEncodedNonAscii(body) : std::move(body);
}

std::vector<TExtraHeader> SentHeaders(std::vector<TExtraHeader> headers, TParamCharset charset) {
  if (charset != TParamCharset::Utf8) return headers;
  for (TExtraHeader& field : headers) {
    if (HoldsNonAscii(field.Value)) field.Value = text::AnsiToUtf8(field.Value);
  }
  return headers;
}

bool JsonBodyWantsUtf8(TParamCharset charset, std::string_view contentType, std::string_view params) {
  if (charset != TParamCharset::Gbk || !IsJsonType(contentType) || !HoldsNonAscii(params)) return false;
  std::u16string ignored;
  return !text::DecodeUtf8(params, ignored);
}

const std::string& JsonCharsetHint() {
  static const std::string text = text::Gbk(
      "〖提示〗JSON 应当是 UTF-8 文本，这次的参数按 GBK 发出；要按 UTF-8 发出，请把“参数编码”选为 UTF-8"
      "（命令行 --charset utf-8）");
  return text;
}

}  // namespace quillmox::request
