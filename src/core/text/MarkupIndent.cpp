#include "core/text/MarkupIndent.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace quillmox::text {
namespace {

constexpr std::size_t kMaxIndent = 64;
constexpr std::size_t kCancelEvery = std::size_t{1} << 20;
// A text up to this long stays on its element's line.
constexpr std::size_t kInlineText = 120;
// How far down the open elements a closing tag looks for its element.
constexpr std::size_t kMatchDepth = 64;

constexpr std::array<std::string_view, 14> kVoidElements{"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                                         "input", "link", "meta", "param", "source", "track", "wbr"};
constexpr std::array<std::string_view, 4> kRawElements{"script", "style", "pre", "textarea"};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), Lower);
  return lowered;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

template <std::size_t N>
bool OneOf(std::string_view name, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

class TIndenter {
 public:
  TIndenter(std::string_view in, TMarkup kind, std::string& out) : in_(in), html_(kind == TMarkup::Html), out_(out) {
    start_ = out_.size();
  }

  bool Run(const std::atomic<bool>* cancel) {
    std::size_t nextCheck = kCancelEvery;
    while (pos_ < in_.size()) {
      if (pos_ >= nextCheck) {
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return false;
        nextCheck = pos_ + kCancelEvery;
      }
      // A '<' that opens nothing is text, as the text before it.
      if (const std::size_t tag = NextTag(pos_); tag != pos_) {
        Text(tag);
      } else if (Starts("<!--")) {
        Other(Until("-->"));
      } else if (Starts("<![CDATA[")) {
        Other(Until("]]>"));
      } else if (Starts("<?")) {
        Other(Until("?>"));
      } else if (Starts("</")) {
        CloseTag(TagEnd());
      } else {
        OpenTag(TagEnd());
      }
    }
    return true;
  }

 private:
  static bool IsNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
           static_cast<unsigned char>(c) >= 0x80;
  }

  bool Starts(std::string_view prefix) const { return in_.substr(pos_, prefix.size()) == prefix; }

  // The end of what starts here and ends with `close` (the rest of the text when it never does).
  std::size_t Until(std::string_view close) const {
    const std::size_t found = in_.find(close, pos_ + 2);
    return found == std::string_view::npos ? in_.size() : found + close.size();
  }

  // The end of a tag: its '>' outside quoted attribute values.
  std::size_t TagEnd() const {
    char quote = 0;
    for (std::size_t i = pos_ + 1; i < in_.size(); ++i) {
      const char c = in_[i];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        return i + 1;
      }
    }
    return in_.size();
  }

  std::string_view NameOf(std::string_view tag) const {
    std::size_t from = tag.substr(0, 2) == "</" ? 2 : 1;
    std::size_t to = from;
    while (to < tag.size() && !IsSpace(tag[to]) && tag[to] != '/' && tag[to] != '>') ++to;
    return tag.substr(from, to - from);
  }

  void Line() {
    if (out_.size() > start_) out_ += '\n';
    out_.append(std::min(open_.size(), kMaxIndent) * 2, ' ');
    justOpened_ = false;
  }

  // Where the next tag starts: a '<' before a name, '/', '!' or '?' (any other '<' is text).
  std::size_t NextTag(std::size_t from) const {
    while (true) {
      from = in_.find('<', from);
      if (from == std::string_view::npos || from + 1 == in_.size()) return in_.size();
      const char next = in_[from + 1];
      if (IsNameStart(next) || next == '/' || next == '!' || next == '?') return from;
      ++from;
    }
  }

  // The text up to `end`, where the next tag starts.
  void Text(std::size_t end) {
    const std::string_view text = Trimmed(in_.substr(pos_, end - pos_));
    pos_ = end;
    if (text.empty()) return;
    if (justOpened_ && text.size() <= kInlineText && text.find('\n') == std::string_view::npos) {
      out_ += text;
      return;
    }
    Line();
    out_ += text;
  }

  void Other(std::size_t end) {
    Line();
    out_ += in_.substr(pos_, end - pos_);
    pos_ = end;
  }

  void OpenTag(std::size_t end) {
    const std::string_view tag = in_.substr(pos_, end - pos_);
    pos_ = end;
    Line();
    out_ += tag;
    if (tag.substr(0, 2) == "<!" || (tag.size() >= 2 && tag[tag.size() - 2] == '/') || tag.back() != '>') return;
    std::string name = html_ ? Lowered(NameOf(tag)) : std::string(NameOf(tag));
    if (html_ && OneOf(name, kVoidElements)) return;
    if (html_ && OneOf(name, kRawElements)) {
      RawContent(name);
      return;
    }
    open_.push_back(std::move(name));
    justOpened_ = true;
  }

  // The contents of a raw element as they are, up to its closing tag.
  void RawContent(const std::string& name) {
    const std::string close = "</" + name;
    std::size_t end = pos_;
    while (true) {
      end = in_.find("</", end);
      if (end == std::string_view::npos) {
        end = in_.size();
        break;
      }
      if (Lowered(in_.substr(end, close.size())) == close) break;
      end += 2;
    }
    const std::string_view content = in_.substr(pos_, end - pos_);
    pos_ = end;
    if (Trimmed(content).empty()) return;
    // Kept byte for byte, the line breaks it had around it included, so <pre> shows as it was.
    out_ += content;
  }

  void CloseTag(std::size_t end) {
    const std::string_view tag = in_.substr(pos_, end - pos_);
    pos_ = end;
    const std::string name = html_ ? Lowered(NameOf(tag)) : std::string(NameOf(tag));
    const std::size_t lowest = open_.size() > kMatchDepth ? open_.size() - kMatchDepth : 0;
    for (std::size_t i = open_.size(); i > lowest; --i) {
      if (open_[i - 1] == name) {
        const bool sameLine = justOpened_ && i == open_.size();
        open_.resize(i - 1);
        if (!sameLine) Line();
        out_ += tag;
        justOpened_ = false;
        return;
      }
    }
    // A stray closing tag closes nothing.
    Line();
    out_ += tag;
  }

  std::string_view in_;
  bool html_;
  std::string& out_;
  std::size_t start_ = 0;
  std::size_t pos_ = 0;
  std::vector<std::string> open_;
  bool justOpened_ = false;  // nothing but a short text since the last opening tag
};

}  // namespace

bool IndentMarkup(std::string_view markup, TMarkup kind, std::string& out, const std::atomic<bool>* cancel) {
  const std::size_t kept = out.size();
  out.reserve(kept + markup.size() + markup.size() / 4);
  TIndenter indenter(markup, kind, out);
  if (indenter.Run(cancel)) return true;
  out.resize(kept);
  return false;
}

}  // namespace quillmox::text
