#include "core/text/MediaType.h"

#include <array>

#include "core/text/AsciiCase.h"
#include "core/text/Trim.h"

namespace quillmox::text {
namespace {

// Byte by byte: a header's bytes are no GBK text.
std::string LowerBytes(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

std::string_view TrimmedOws(std::string_view text) { return TrimSpacesAndTabs(text); }

// A quoted string's content with its backslash escapes undone; the text as it is when unquoted.
std::string Unquoted(std::string_view value) {
  if (value.size() < 2 || value.front() != '"') return std::string(value);
  std::string out;
  for (std::size_t i = 1; i < value.size() && value[i] != '"'; ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    out += value[i];
  }
  return out;
}

// The end of the parameter that starts at `from`: the next ';' outside a quoted string.
std::size_t ParameterEnd(std::string_view text, std::size_t from) {
  bool quoted = false;
  for (std::size_t i = from; i < text.size(); ++i) {
    if (quoted && text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && text[i] == ';') {
      return i;
    }
  }
  return text.size();
}

bool SubtypeEndsWith(const TMediaType& type, std::string_view suffix) {
  const std::size_t slash = type.Essence.find('/');
  return slash != std::string::npos && type.Essence.size() - slash - 1 > suffix.size() &&
         type.Essence.ends_with(suffix);
}

}  // namespace

TMediaType ParseMediaType(std::string_view contentType) {
  TMediaType type;
  std::size_t end = ParameterEnd(contentType, 0);
  const std::string_view essence = TrimmedOws(contentType.substr(0, end));
  if (essence.find('/') != std::string_view::npos) type.Essence = LowerBytes(essence);
  while (end < contentType.size()) {
    const std::size_t start = end + 1;
    end = ParameterEnd(contentType, start);
    const std::string_view parameter = contentType.substr(start, end - start);
    const std::size_t equals = parameter.find('=');
    if (equals == std::string_view::npos) continue;
    if (LowerBytes(TrimmedOws(parameter.substr(0, equals))) != "charset") continue;
    type.Charset = Unquoted(TrimmedOws(parameter.substr(equals + 1)));
    break;
  }
  return type;
}

bool IsHtmlMediaType(const TMediaType& type) { return type.Essence == "text/html"; }

bool IsXmlMediaType(const TMediaType& type) {
  return type.Essence == "text/xml" || type.Essence == "application/xml" || SubtypeEndsWith(type, "+xml");
}

bool IsJsonMediaType(const TMediaType& type) {
  return type.Essence == "application/json" || type.Essence == "text/json" || SubtypeEndsWith(type, "+json");
}

bool IsBinaryMediaType(const TMediaType& type) {
  constexpr std::array<std::string_view, 5> kBinaryTops = {"image/", "audio/", "video/", "font/", "model/"};
  constexpr std::array<std::string_view, 9> kBinaryTypes = {"application/octet-stream",
                                                            "application/zip",
                                                            "application/pdf",
                                                            "application/gzip",
                                                            "application/x-gzip",
                                                            "application/x-tar",
                                                            "application/x-7z-compressed",
                                                            "application/x-rar-compressed",
                                                            "application/vnd.rar"};
  for (const std::string_view top : kBinaryTops) {
    if (type.Essence.starts_with(top)) return true;
  }
  for (const std::string_view binary : kBinaryTypes) {
    if (type.Essence == binary) return true;
  }
  return false;
}

}  // namespace quillmox::text
