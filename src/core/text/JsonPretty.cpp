#include "core/text/JsonPretty.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillmox::text {
namespace {

// Past this depth lines are indented no further, so deep nesting costs no more than a line's width.
constexpr std::size_t kMaxIndent = 64;
constexpr std::size_t kCancelEvery = std::size_t{1} << 20;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool IsLiteral(std::string_view token) {
  if (token == "true" || token == "false" || token == "null") return true;
  // A number: -? int frac? exp?, checked loosely in its shape but strictly in its characters.
  std::size_t i = 0;
  if (i < token.size() && token[i] == '-') ++i;
  const std::size_t digits = i;
  while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i;
  if (i == digits) return false;
  if (i < token.size() && token[i] == '.') {
    const std::size_t fraction = ++i;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i;
    if (i == fraction) return false;
  }
  if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
    ++i;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    const std::size_t exponent = i;
    while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i;
    if (i == exponent) return false;
  }
  return i == token.size();
}

class TPrinter {
 public:
  TPrinter(std::string_view json, std::string& out) : in_(json), out_(out) {}

  bool Run(const std::atomic<bool>* cancel) {
    std::size_t nextCheck = kCancelEvery;
    while (true) {
      SkipSpace();
      if (pos_ >= nextCheck) {
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return false;
        nextCheck = pos_ + kCancelEvery;
      }
      if (pos_ == in_.size()) return !expectValue_ && open_.empty() && sawValue_;
      if (!(expectValue_ ? ValueDue(in_[pos_]) : AfterValue(in_[pos_]))) return false;
    }
  }

 private:
  // Where a value (or a member's name) is due, `c` its first character.
  bool ValueDue(char c) {
    if (firstInside_ && (c == '}' || c == ']')) {
      firstInside_ = false;
      expectValue_ = false;
      return Close(c, true);
    }
    if (firstInside_) NewLine();
    firstInside_ = false;
    if (keyDue_) {
      keyDue_ = false;
      if (c != '"' || !String()) return false;
      SkipSpace();
      if (pos_ == in_.size() || in_[pos_] != ':') return false;
      ++pos_;
      out_ += ": ";
      return true;
    }
    if (open_.empty() && sawValue_) return false;  // a second value after the whole one
    sawValue_ = true;
    if (c == '{' || c == '[') {
      open_.push_back(c);
      out_ += c;
      ++pos_;
      firstInside_ = true;
      keyDue_ = c == '{';
      return true;
    }
    expectValue_ = false;
    return c == '"' ? String() : Literal();
  }

  // After a value: a comma or a closing bracket.
  bool AfterValue(char c) {
    if (c != ',') return Close(c, false);
    if (open_.empty()) return false;
    ++pos_;
    out_ += ',';
    NewLine();
    expectValue_ = true;
    keyDue_ = open_.back() == '{';
    return true;
  }

  void SkipSpace() {
    while (pos_ < in_.size() && IsSpace(in_[pos_])) ++pos_;
  }

  void NewLine() {
    out_ += '\n';
    out_.append(std::min(open_.size(), kMaxIndent) * 2, ' ');
  }

  bool Close(char c, bool empty) {
    if (open_.empty() || (c == '}' && open_.back() != '{') || (c == ']' && open_.back() != '[')) return false;
    open_.pop_back();
    if (!empty) NewLine();
    out_ += c;
    ++pos_;
    return true;
  }

  bool Literal() {
    const std::size_t start = pos_;
    while (pos_ < in_.size()) {
      const char c = in_[pos_];
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' ||
            c == '.'))
        break;
      ++pos_;
    }
    const std::string_view token = in_.substr(start, pos_ - start);
    if (!IsLiteral(token)) return false;
    out_ += token;
    return true;
  }

  // A string from its opening quote; copied in runs between escapes.
  bool String() {
    out_ += '"';
    ++pos_;
    std::uint32_t high = 0;  // a high surrogate waiting for its low half
    std::size_t highAt = 0;  // where its escape was written
    while (true) {
      std::size_t run = pos_;
      while (run < in_.size() && in_[run] != '"' && in_[run] != '\\' && static_cast<unsigned char>(in_[run]) >= 0x20)
        ++run;
      if (run > pos_) high = 0;
      out_.append(in_.substr(pos_, run - pos_));
      pos_ = run;
      if (pos_ == in_.size() || static_cast<unsigned char>(in_[pos_]) < 0x20) return false;
      if (in_[pos_] == '"') {
        out_ += '"';
        ++pos_;
        return true;
      }
      if (pos_ + 1 >= in_.size()) return false;
      const char escape = in_[pos_ + 1];
      if (escape != 'u') {
        if (std::string_view("\"\\/bfnrt").find(escape) == std::string_view::npos) return false;
        out_.append(in_.substr(pos_, 2));
        pos_ += 2;
        high = 0;
        continue;
      }
      if (pos_ + 6 > in_.size()) return false;
      std::uint32_t code = 0;
      for (std::size_t i = pos_ + 2; i < pos_ + 6; ++i) {
        const int digit = HexValue(in_[i]);
        if (digit < 0) return false;
        code = code * 16 + static_cast<std::uint32_t>(digit);
      }
      const std::string_view written = in_.substr(pos_, 6);
      pos_ += 6;
      if (code >= 0xDC00 && code <= 0xDFFF && high != 0) {
        // The pair's high half went out as its escape: it becomes the character.
        out_.resize(highAt);
        AppendUtf8(out_, 0x10000 + ((high - 0xD800) << 10) + (code - 0xDC00));
        high = 0;
      } else if (code >= 0xD800 && code <= 0xDBFF) {
        high = code;
        highAt = out_.size();
        out_ += written;
      } else {
        high = 0;
        if (code < 0x20 || code == '"' || code == '\\' || (code >= 0xDC00 && code <= 0xDFFF)) {
          out_ += written;
        } else {
          AppendUtf8(out_, code);
        }
      }
    }
  }

  std::string_view in_;
  std::string& out_;
  std::size_t pos_ = 0;
  std::vector<char> open_;
  bool sawValue_ = false;
  bool expectValue_ = true;   // a value is due (else a comma, a closing bracket or the end)
  bool keyDue_ = false;       // the value due is a member's name
  bool firstInside_ = false;  // just after an opening bracket
};

}  // namespace

bool PrettyJson(std::string_view json, std::string& out, const std::atomic<bool>* cancel) {
  const std::size_t kept = out.size();
  // A byte order mark is no part of the text.
  if (json.substr(0, 3) == "\xEF\xBB\xBF") json.remove_prefix(3);
  out.reserve(kept + json.size() + json.size() / 4);
  TPrinter printer(json, out);
  if (printer.Run(cancel)) return true;
  out.resize(kept);
  return false;
}

}  // namespace quillmox::text
