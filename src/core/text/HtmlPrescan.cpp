#include "core/text/HtmlPrescan.h"

#include <set>
#include <string>

#include "core/text/AsciiCase.h"

namespace quillmox::text {
namespace {

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
constexpr bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (AsciiLower(text[at + i]) != word[i]) return false;
  }
  return true;
}

struct TAttribute {
  std::string Name;
  std::string Value;
};

// The prescan's reading of one tag's attributes, a step of the standard's "get an attribute" each.
class TTagReader {
 public:
  TTagReader(std::string_view text, std::size_t& at) : text_(text), at_(at) {}

  // The next attribute, none at the tag's '>' or at the end of the bytes (which ends the prescan).
  std::optional<TAttribute> Next() {
    while (More() && (IsBlank(Byte()) || Byte() == '/')) ++at_;
    if (!More() || Byte() == '>') return std::nullopt;
    TAttribute attribute;
    for (;;) {
      if (!More()) return std::nullopt;
      const char c = Byte();
      if (c == '=' && !attribute.Name.empty()) {
        ++at_;
        return WithValue(std::move(attribute));
      }
      if (IsBlank(c)) break;
      if (c == '/' || c == '>') return attribute;
      attribute.Name += AsciiLower(c);
      ++at_;
    }
    while (More() && IsBlank(Byte())) ++at_;
    if (!More()) return std::nullopt;
    if (Byte() != '=') return attribute;
    ++at_;
    return WithValue(std::move(attribute));
  }

 private:
  bool More() const { return at_ < text_.size(); }
  char Byte() const { return text_[at_]; }

  std::optional<TAttribute> WithValue(TAttribute attribute) {
    while (More() && IsBlank(Byte())) ++at_;
    if (!More()) return std::nullopt;
    const char first = Byte();
    if (first == '"' || first == '\'') {
      for (++at_; More(); ++at_) {
        if (Byte() == first) {
          ++at_;
          return attribute;
        }
        attribute.Value += AsciiLower(Byte());
      }
      return std::nullopt;
    }
    if (first == '>') return attribute;
    for (; More(); ++at_) {
      if (IsBlank(Byte()) || Byte() == '>') return attribute;
      attribute.Value += AsciiLower(Byte());
    }
    return std::nullopt;
  }

  std::string_view text_;
  std::size_t& at_;
};

// A meta tag's attributes, `at` just past "<meta": its charset when the tag declares one.
std::optional<TCharset> MetaCharset(std::string_view text, std::size_t& at) {
  TTagReader reader(text, at);
  std::set<std::string> seen;
  bool gotPragma = false;
  std::optional<bool> needPragma;
  std::optional<TCharset> charset;
  while (const std::optional<TAttribute> attribute = reader.Next()) {
    if (!seen.insert(attribute->Name).second) continue;
    if (attribute->Name == "http-equiv") {
      gotPragma = gotPragma || attribute->Value == "content-type";
    } else if (attribute->Name == "content" && !charset) {
      charset = CharsetOfMetaContent(attribute->Value);
      if (charset) needPragma = true;
    } else if (attribute->Name == "charset") {
      charset = CharsetOfLabel(attribute->Value);
      needPragma = false;
    }
  }
  if (!needPragma || (*needPragma && !gotPragma) || !charset) return std::nullopt;
  if (IsUtf16Charset(*charset)) return Utf8Charset();
  return charset;
}

}  // namespace

std::optional<TCharset> CharsetOfMetaContent(std::string_view content) {
  for (std::size_t at = 0;;) {
    std::size_t found = std::string_view::npos;
    for (std::size_t i = at; i + 7 <= content.size(); ++i) {
      if (StartsWithNoCase(content, i, "charset")) {
        found = i;
        break;
      }
    }
    if (found == std::string_view::npos) return std::nullopt;
    at = found + 7;
    while (at < content.size() && IsBlank(content[at])) ++at;
    if (at >= content.size() || content[at] != '=') continue;  // the next "charset" after this one
    ++at;
    while (at < content.size() && IsBlank(content[at])) ++at;
    if (at >= content.size()) return std::nullopt;
    const char quote = content[at];
    if (quote == '"' || quote == '\'') {
      const std::size_t close = content.find(quote, at + 1);
      if (close == std::string_view::npos) return std::nullopt;
      return CharsetOfLabel(content.substr(at + 1, close - at - 1));
    }
    std::size_t end = at;
    while (end < content.size() && !IsBlank(content[end]) && content[end] != ';') ++end;
    return CharsetOfLabel(content.substr(at, end - at));
  }
}

std::optional<TCharset> PrescanHtmlCharset(std::string_view document) {
  const std::string_view text = document.substr(0, kPrescanBytes);
  std::size_t at = 0;
  while (at < text.size()) {
    if (text.substr(at).starts_with("<!--")) {
      // The '>' of the first "-->" that ends the comment; "<!-->" is one too.
      const std::size_t close = text.find("-->", at + 2);
      if (close == std::string_view::npos) return std::nullopt;
      at = close + 3;
      continue;
    }
    if (StartsWithNoCase(text, at, "<meta") && at + 5 < text.size() && (IsBlank(text[at + 5]) || text[at + 5] == '/')) {
      at += 5;
      if (std::optional<TCharset> charset = MetaCharset(text, at)) return charset;
      ++at;
      continue;
    }
    const bool endTag = text.substr(at).starts_with("</");
    const std::size_t nameAt = at + (endTag ? 2 : 1);
    if (text[at] == '<' && nameAt < text.size() && IsAsciiLetter(text[nameAt])) {
      // Another tag: its name, then its attributes, whose values may hold anything.
      at = nameAt;
      while (at < text.size() && !IsBlank(text[at]) && text[at] != '>') ++at;
      TTagReader reader(text, at);
      while (reader.Next()) {
      }
      ++at;
      continue;
    }
    if (text.substr(at).starts_with("<!") || endTag || text.substr(at).starts_with("<?")) {
      const std::size_t close = text.find('>', at + 2);
      if (close == std::string_view::npos) return std::nullopt;
      at = close + 1;
      continue;
    }
    ++at;
  }
  return std::nullopt;
}

std::optional<TCharset> XmlDeclarationCharset(std::string_view document) {
  const std::string_view text = document.substr(0, kPrescanBytes);
  if (!text.starts_with("<?xml") || text.size() < 6 || !IsBlank(text[5])) return std::nullopt;
  const std::size_t end = text.find("?>");
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view declaration = text.substr(0, end);
  for (std::size_t at = declaration.find("encoding"); at != std::string_view::npos;
       at = declaration.find("encoding", at + 1)) {
    std::size_t i = at + 8;
    while (i < declaration.size() && IsBlank(declaration[i])) ++i;
    if (i >= declaration.size() || declaration[i] != '=') continue;
    ++i;
    while (i < declaration.size() && IsBlank(declaration[i])) ++i;
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) continue;
    const std::size_t close = declaration.find(declaration[i], i + 1);
    if (close == std::string_view::npos) return std::nullopt;
    std::optional<TCharset> charset = CharsetOfLabel(declaration.substr(i + 1, close - i - 1));
    if (charset && IsUtf16Charset(*charset)) return Utf8Charset();
    return charset;
  }
  return std::nullopt;
}

}  // namespace quillmox::text
