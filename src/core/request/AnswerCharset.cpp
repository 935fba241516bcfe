#include "core/request/AnswerCharset.h"

#include <stdexcept>

#include "core/request/StreamAnswer.h"
#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"
#include "core/text/CharsetDecoder.h"
#include "core/text/MediaType.h"
#include "core/text/Trim.h"

namespace quillmox::request {
namespace {

// The status line's words for the sources, written in UTF-8 here.
const char* SourceWord(text::TCharsetSource source) {
  switch (source) {
    case text::TCharsetSource::Bom:
      return "BOM";
    case text::TCharsetSource::ContentType:
      return "Content-Type";
    case text::TCharsetSource::Meta:
      return "meta";
    case text::TCharsetSource::XmlDeclaration:
      return "XML声明";
    case text::TCharsetSource::Json:
      return "JSON";
    case text::TCharsetSource::Utf8:
      return "UTF-8";
    case text::TCharsetSource::Guess:
      return "猜测";
    case text::TCharsetSource::Default:
      return "默认";
  }
  return "默认";
}

}  // namespace

std::string ContentTypeOf(const std::vector<std::string>& headerLines) {
  std::string value;
  for (const std::string& line : headerLines) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || !text::EqualsNoCase(std::string_view(line).substr(0, colon), "Content-Type")) {
      continue;
    }
    value = text::TrimSpacesAndTabs(std::string_view(line).substr(colon + 1));
  }
  return value;
}

std::optional<TAnswerCharset> DecodeAnswerInPlace(std::string& text, std::size_t from, std::string_view contentType) {
  if (from >= text.size()) return std::nullopt;
  TAnswerCharset charset;
  charset.Choice = text::DetectCharset(std::string_view(text).substr(from), contentType);
  charset.ReplacedBytes = text::DecodeToAnsiInPlace(text, from, charset.Choice.BomBytes, charset.Choice.Charset);
  return charset;
}

std::string DecodedErrorBody(std::string body, bool streamLines, std::string_view contentType,
                             std::optional<TAnswerCharset>& charset) {
  if (streamLines) {
    try {
      body = StreamAnswerText(body);
    } catch (const std::runtime_error&) {
      // A body that only looks like gzip data is read as it came, as stream mode shows it.
    }
  }
  charset = DecodeAnswerInPlace(body, 0, contentType);
  return body;
}

std::string CharsetNote(const TAnswerCharset& charset) {
  std::string note = text::Gbk("编码 ") + charset.Choice.Charset.Name + text::Gbk("（") +
                     text::Gbk(SourceWord(charset.Choice.Source)) + text::Gbk("）");
  if (charset.ReplacedBytes != 0) {
    note += text::Gbk("，") + std::to_string(charset.ReplacedBytes) + text::Gbk(" 字节无法解码");
  }
  return note;
}

std::string_view CharsetSourceName(text::TCharsetSource source) {
  switch (source) {
    case text::TCharsetSource::Bom:
      return "bom";
    case text::TCharsetSource::ContentType:
      return "content-type";
    case text::TCharsetSource::Meta:
      return "meta";
    case text::TCharsetSource::XmlDeclaration:
      return "xml-declaration";
    case text::TCharsetSource::Json:
      return "json";
    case text::TCharsetSource::Utf8:
      return "utf-8";
    case text::TCharsetSource::Guess:
      return "guess";
    case text::TCharsetSource::Default:
      return "default";
  }
  return "default";
}

bool IsBinaryBody(std::string_view body, std::string_view contentType, const TAnswerCharset& charset) {
  if (text::IsBinaryMediaType(text::ParseMediaType(contentType))) return true;
  return !text::IsUtf16Charset(charset.Choice.Charset) && body.find('\0') != std::string_view::npos;
}

}  // namespace quillmox::request
