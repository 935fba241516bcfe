#include "core/text/ShellWords.h"

#include <cstdint>

#include "core/text/AnsiText.h"
#include "core/text/Hex.h"

namespace quillmox::text {
namespace {

[[noreturn]] void Fail(const char* utf8) { throw EShellSyntaxError(Utf8ToAnsi(utf8)); }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsOctal(char c) { return c >= '0' && c <= '7'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// What bash writes for a code point above 0x7F in a UTF-8 locale: the UTF-8 pattern for any value
// below 2^31 (surrogates and values past U+10FFFF included), nothing for larger ones.
void AppendCodePoint(std::string& out, std::uint32_t v) {
  if (v < 0x800) {
    out += static_cast<char>(0xC0 | (v >> 6));
  } else if (v < 0x10000) {
    out += static_cast<char>(0xE0 | (v >> 12));
  } else if (v < 0x200000) {
    out += static_cast<char>(0xF0 | (v >> 18));
  } else if (v < 0x4000000) {
    out += static_cast<char>(0xF8 | (v >> 24));
  } else if (v < 0x80000000u) {
    out += static_cast<char>(0xFC | (v >> 30));
  } else {
    return;
  }
  const int continuation = v < 0x800 ? 1 : v < 0x10000 ? 2 : v < 0x200000 ? 3 : v < 0x4000000 ? 4 : 5;
  for (int shift = 6 * (continuation - 1); shift >= 0; shift -= 6) {
    out += static_cast<char>(0x80 | ((v >> shift) & 0x3F));
  }
}

// Appends the byte an escape stands for (its low 8 bits, as bash keeps them); false for a NUL, which
// ends the text.
bool PutEscapedByte(std::string& out, std::uint32_t v) {
  if ((v & 0xFF) == 0) return false;
  out += static_cast<char>(v & 0xFF);
  return true;
}

// The byte of a one-letter escape (\n, \t, \\ …), -1 for a letter that is none.
int SimpleEscapeValue(char e) {
  switch (e) {
    case 'a':
      return 7;
    case 'b':
      return 8;
    case 'e':
    case 'E':
      return 27;
    case 'f':
      return 12;
    case 'n':
      return 10;
    case 'r':
      return 13;
    case 't':
      return 9;
    case 'v':
      return 11;
    case '\\':
    case '\'':
    case '"':
    case '?':
      return static_cast<unsigned char>(e);
    default:
      return -1;
  }
}

// Up to `most` hex digits after s[i] into `value`, `i` left on the last one read; how many it read.
int ReadHexDigits(std::string_view s, std::size_t& i, int most, std::uint32_t& value) {
  int digits = 0;
  for (; digits < most && i + 1 < s.size() && HexDigitValue(s[i + 1]) >= 0; ++digits) {
    value = value * 16 + static_cast<std::uint32_t>(HexDigitValue(s[++i]));
  }
  return digits;
}

// \N, \NN or \NNN with s[i] the first octal digit.
bool AppendOctalEscape(std::string& out, std::string_view s, std::size_t& i) {
  auto v = static_cast<std::uint32_t>(s[i] - '0');
  for (int more = 0; more < 2 && i + 1 < s.size() && IsOctal(s[i + 1]); ++more) {
    v = v * 8 + static_cast<std::uint32_t>(s[++i] - '0');
  }
  return PutEscapedByte(out, v);
}

// \xH or \xHH; without a digit bash keeps the two characters.
bool AppendHexEscape(std::string& out, std::string_view s, std::size_t& i) {
  std::uint32_t v = 0;
  if (ReadHexDigits(s, i, 2, v) == 0) {
    out += "\\x";
    return true;
  }
  return PutEscapedByte(out, v);
}

// \u with up to 4 and \U with up to 8 hex digits: a code point above 0x7F as UTF-8, below it the byte.
bool AppendUnicodeEscape(std::string& out, std::string_view s, std::size_t& i) {
  const char e = s[i];
  std::uint32_t code = 0;
  if (ReadHexDigits(s, i, e == 'u' ? 4 : 8, code) == 0) {
    out += '\\';
    out += e;
    return true;
  }
  if (code > 0x7F) {
    AppendCodePoint(out, code);
    return true;
  }
  return PutEscapedByte(out, code);
}

// \cX, the control character of X; "\c\\" takes the backslash as X.
bool AppendControlEscape(std::string& out, std::string_view s, std::size_t& i) {
  if (i + 1 == s.size()) {
    out += "\\c";
    return true;
  }
  const char x = s[++i];
  if (x == '\\' && i + 1 < s.size() && s[i + 1] == '\\') ++i;
  const char upper = (x >= 'a' && x <= 'z') ? static_cast<char>(x - 'a' + 'A') : x;
  return PutEscapedByte(out, x == '?' ? 0x7F : static_cast<std::uint32_t>(static_cast<unsigned char>(upper) & 0x1F));
}

// The escape whose letter is s[i], `i` left on its last character; false when it ends the text.
bool AppendEscape(std::string& out, std::string_view s, std::size_t& i) {
  const char e = s[i];
  if (const int simple = SimpleEscapeValue(e); simple >= 0)
    return PutEscapedByte(out, static_cast<std::uint32_t>(simple));
  if (IsOctal(e)) return AppendOctalEscape(out, s, i);
  if (e == 'x') return AppendHexEscape(out, s, i);
  if (e == 'u' || e == 'U') return AppendUnicodeEscape(out, s, i);
  if (e == 'c') return AppendControlEscape(out, s, i);
  // Any other escape bash keeps as it stands.
  out += '\\';
  out += e;
  return true;
}

// The text between the quotes of $'…', escapes read as bash reads them. A NUL byte ends the result.
std::string AnsiCText(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    if (!AppendEscape(out, s, ++i)) break;
  }
  return out;
}

// The characters after '$' that begin an expansion.
bool BeginsExpansion(char c) {
  return IsAsciiLetter(c) || IsDigit(c) || std::string_view("_{([@*#?-$!").find(c) != std::string_view::npos;
}

class TBashReader {
 public:
  explicit TBashReader(std::string_view text) {
    text_.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      text_ += text[i];
    }
  }

  TShellCommand Read() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (IsBlank(c)) {
        EndWord();
        ++pos_;
      } else if (c == '\n') {
        EndWord();
        ++pos_;
        if (!command_.Words.empty()) {
          if (!RestIsBlank()) command_.EndedBy = "\n";
          command_.Rest = text_.substr(pos_);
          return command_;
        }
      } else if (!inWord_ && c == '#') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else if (std::string_view("|&;<>()").find(c) != std::string_view::npos) {
        EndWord();
        command_.EndedBy = std::string(1, c);
        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == c && c != '(' && c != ')') command_.EndedBy += c;
        command_.Rest = text_.substr(pos_ + command_.EndedBy.size());
        return command_;
      } else {
        WordPart(c);
      }
    }
    EndWord();
    return command_;
  }

 private:
  void WordPart(char c) {
    if (c == '\\') {
      if (pos_ + 1 == text_.size()) {
        Quoted("\\");
        ++pos_;
      } else if (text_[pos_ + 1] == '\n') {
        pos_ += 2;  // the line goes on
      } else {
        Quoted(std::string_view(&text_[pos_ + 1], 1));
        pos_ += 2;
      }
    } else if (c == '\'') {
      const std::size_t close = text_.find('\'', pos_ + 1);
      if (close == std::string::npos) Fail("命令中的单引号没有结束");
      Quoted(std::string_view(text_).substr(pos_ + 1, close - pos_ - 1));
      pos_ = close + 1;
    } else if (c == '"') {
      DoubleQuoted();
    } else if (c == '`') {
      Fail("命令含有命令替换 `…`，无法按原样读取");
    } else if (c == '$' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
      AnsiCQuoted();
    } else if (c == '$' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
      ++pos_;  // a translated string: the text itself where no translation exists
      DoubleQuoted();
    } else if (c == '$' && pos_ + 1 < text_.size() && BeginsExpansion(text_[pos_ + 1])) {
      Fail("命令含有变量或命令展开 $…，无法按原样读取");
    } else {
      Unquoted(c);
      ++pos_;
    }
  }

  void DoubleQuoted() {
    ++pos_;
    std::string part;
    for (;;) {
      if (pos_ >= text_.size()) Fail("命令中的双引号没有结束");
      const char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        break;
      }
      if (c == '\\' && pos_ + 1 < text_.size()) {
        const char d = text_[pos_ + 1];
        if (d == '\n') {
          pos_ += 2;
          continue;
        }
        if (d == '$' || d == '`' || d == '"' || d == '\\') {
          part += d;
          pos_ += 2;
          continue;
        }
      } else if (c == '$' && pos_ + 1 < text_.size() && BeginsExpansion(text_[pos_ + 1])) {
        Fail("命令含有变量或命令展开 $…，无法按原样读取");
      } else if (c == '`') {
        Fail("命令含有命令替换 `…`，无法按原样读取");
      }
      part += c;
      ++pos_;
    }
    Quoted(part);
  }

  void AnsiCQuoted() {
    std::size_t end = pos_ + 2;
    while (end < text_.size() && text_[end] != '\'') end += text_[end] == '\\' ? 2 : 1;
    if (end >= text_.size()) Fail("命令中的 $'…' 引号没有结束");
    Quoted(AnsiCText(std::string_view(text_).substr(pos_ + 2, end - pos_ - 2)));
    pos_ = end + 1;
  }

  // Text that no expansion touches.
  void Quoted(std::string_view part) {
    word_ += part;
    inWord_ = true;
    plainSoFar_ = false;
    lastUnquoted_ = '\0';
  }

  void Unquoted(char c) {
    const bool afterAssignment = assignment_ && (lastUnquoted_ == '=' || lastUnquoted_ == ':');
    if (c == '~' && (!inWord_ || afterAssignment)) Fail("命令含有 ~ 展开，无法按原样读取");
    if (c == '=' && plainSoFar_ && !assignment_ && IsName(word_)) assignment_ = true;
    if (c == '{') braces_.push_back(false);
    if (!braces_.empty() && (c == ',' || (c == '.' && lastUnquoted_ == '.'))) braces_.back() = true;
    if (c == '}' && !braces_.empty()) {
      if (braces_.back()) Fail("命令含有花括号展开 {…}，无法按原样读取");
      braces_.pop_back();
    }
    word_ += c;
    inWord_ = true;
    lastUnquoted_ = c;
  }

  static bool IsName(std::string_view word) {
    if (word.empty() || IsDigit(word.front())) return false;
    for (const char c : word) {
      if (!IsAsciiLetter(c) && !IsDigit(c) && c != '_') return false;
    }
    return true;
  }

  void EndWord() {
    if (inWord_) command_.Words.push_back(std::move(word_));
    word_.clear();
    inWord_ = false;
    plainSoFar_ = true;
    assignment_ = false;
    lastUnquoted_ = '\0';
    braces_.clear();
  }

  // Nothing but blanks, line ends, continuations and comments from here on.
  bool RestIsBlank() const {
    std::size_t i = pos_;
    bool lineStart = true;
    while (i < text_.size()) {
      const char c = text_[i];
      if (IsBlank(c) || c == '\n') {
        lineStart = lineStart || c == '\n';
        ++i;
      } else if (c == '#' && lineStart) {
        while (i < text_.size() && text_[i] != '\n') ++i;
      } else {
        return false;
      }
    }
    return true;
  }

  std::string text_;
  std::size_t pos_ = 0;
  TShellCommand command_;
  std::string word_;
  bool inWord_ = false;
  bool plainSoFar_ = true;  // the word so far is unquoted text, so it may be an assignment
  bool assignment_ = false;
  char lastUnquoted_ = '\0';
  std::vector<bool> braces_;  // open '{' of the word; true once it holds a ',' or ".."
};

// The command prompt's pass over the first command line: carets, quotes, operators and line ends.
std::string CmdLine(std::string_view text, std::string& endedBy) {
  std::string raw;
  for (const char c : text) {
    if (c != '\r') raw += c;  // the prompt drops every CR
  }
  std::size_t i = 0;
  // Blank lines before the command are empty commands.
  while (i < raw.size() && (IsBlank(raw[i]) || raw[i] == '\n')) ++i;
  std::string line;
  bool quoted = false;
  while (i < raw.size()) {
    const char c = raw[i];
    if (c == '\n') {
      ++i;
      while (i < raw.size() && (IsBlank(raw[i]) || raw[i] == '\n')) ++i;
      if (i < raw.size()) endedBy = "\n";
      break;
    }
    if (quoted) {
      line += c;
      quoted = c != '"';
      ++i;
    } else if (c == '"') {
      line += c;
      quoted = true;
      ++i;
    } else if (c == '^') {
      if (i + 1 < raw.size() && raw[i + 1] == '\n') {
        i += 2;  // the next line is joined, and its first character taken as it stands
        if (i < raw.size()) line += raw[i++];
      } else if (i + 1 < raw.size()) {
        line += raw[i + 1];
        i += 2;
      } else {
        ++i;
      }
    } else if (c == '&' || c == '|' || c == '<' || c == '>') {
      endedBy = std::string(1, c);
      if (i + 1 < raw.size() && raw[i + 1] == c) endedBy += c;
      break;
    } else {
      line += c;
      ++i;
    }
  }
  return line;
}

std::size_t SkipBlanks(std::string_view line, std::size_t i) {
  while (i < line.size() && IsBlank(line[i])) ++i;
  return i;
}

// The program's name at line[i]: quotes only toggle, a backslash is a character like any other.
std::string RuntimeProgram(std::string_view line, std::size_t& i) {
  std::string program;
  bool quoted = false;
  for (; i < line.size() && (quoted || !IsBlank(line[i])); ++i) {
    if (line[i] == '"') {
      quoted = !quoted;
    } else {
      program += line[i];
    }
  }
  return program;
}

// An argument after the program at line[i]: 2n backslashes before a quote are n and the quote
// toggles, 2n+1 are n and a quote; "" inside quotes is a quote; other backslashes stand as they are.
std::string RuntimeArgument(std::string_view line, std::size_t& i) {
  std::string word;
  bool quoted = false;
  for (;;) {
    const std::size_t backslashesAt = i;
    while (i < line.size() && line[i] == '\\') ++i;
    std::size_t slashes = i - backslashesAt;
    bool copy = true;
    if (i < line.size() && line[i] == '"') {
      if (slashes % 2 == 0) {
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          ++i;  // "" inside quotes is a quote
        } else {
          copy = false;
          quoted = !quoted;
        }
      }
      slashes /= 2;
    }
    word.append(slashes, '\\');
    if (i == line.size() || (!quoted && IsBlank(line[i]))) return word;
    if (copy) word += line[i];
    ++i;
  }
}

// The C runtime's split of a command line into the program's arguments.
std::vector<std::string> RuntimeArguments(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = SkipBlanks(line, 0);
  if (i == line.size()) return words;
  words.push_back(RuntimeProgram(line, i));
  for (i = SkipBlanks(line, i); i < line.size(); i = SkipBlanks(line, i)) words.push_back(RuntimeArgument(line, i));
  return words;
}

// A well-formed UTF-8 character above U+007F at the start of the bytes: its length, else 0.
std::size_t Utf8Length(std::string_view s) {
  const auto b = [&s](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const auto trail = [&](std::size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  if (s.empty() || b(0) < 0xC2) return 0;
  if (b(0) < 0xE0) return trail(1) ? 2 : 0;
  if (b(0) < 0xF0) {
    if (!trail(1) || !trail(2)) return 0;
    if (b(0) == 0xE0 && b(1) < 0xA0) return 0;   // overlong
    if (b(0) == 0xED && b(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (b(0) < 0xF5) {
    if (!trail(1) || !trail(2) || !trail(3)) return 0;
    if (b(0) == 0xF0 && b(1) < 0x90) return 0;
    if (b(0) == 0xF4 && b(1) >= 0x90) return 0;
    return 4;
  }
  return 0;
}

// Every byte above 0x7F is part of a well-formed UTF-8 character.
bool IsUtf8Throughout(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) continue;
    const std::size_t length = Utf8Length(bytes.substr(i));
    if (length == 0) return false;
    i += length - 1;
  }
  return true;
}

// A UTF-8 character a terminal shows (from U+00A0 up, so no C1 control) at the start: its length.
std::size_t ShownUtf8Length(std::string_view s) {
  const std::size_t length = Utf8Length(s);
  return length == 2 && static_cast<unsigned char>(s[0]) == 0xC2 && static_cast<unsigned char>(s[1]) < 0xA0 ? 0
                                                                                                            : length;
}

// The position of the quote that closes the one at `open`, a backslash escaping the character after
// it when `escapes`; npos when there is none.
std::size_t ClosingQuote(std::string_view text, std::size_t open, bool escapes) {
  std::size_t i = open + 1;
  while (i < text.size() && text[i] != text[open]) i += escapes && text[i] == '\\' ? 2 : 1;
  return i < text.size() ? i : std::string_view::npos;
}

// Whether a "…" part that is not empty, read by bash's quoting, has another quote right after its
// closing one: the C runtime's "" for a quote inside quotes ("{""a"":1}"). Bash would read quotes
// that end and begin again with nothing between, which nobody writes for bash.
bool HasQuoteDoubledInsideQuotes(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    std::size_t close = i;
    if (c == '\\') {
      close = i + 1;
    } else if (c == '\'') {
      close = ClosingQuote(text, i, false);
    } else if (c == '$' && i + 1 < text.size() && text[i + 1] == '\'') {
      close = ClosingQuote(text, i + 1, true);
    } else if (c == '"') {
      close = ClosingQuote(text, i, true);
      if (close != std::string_view::npos && close > i + 1 && close + 1 < text.size() && text[close + 1] == '"') {
        return true;
      }
    }
    if (close == std::string_view::npos) return false;
    i = close;
  }
  return false;
}

}  // namespace

TShellCommand SplitShellCommand(std::string_view text, TShell shell) {
  if (shell == TShell::Bash) return TBashReader(text).Read();
  TShellCommand command;
  command.Words = RuntimeArguments(CmdLine(text, command.EndedBy));
  return command;
}

TShell GuessShell(std::string_view text) {
  if (text.find("^\"") != std::string_view::npos || HasQuoteDoubledInsideQuotes(text)) return TShell::Cmd;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    while (!line.empty() && (IsBlank(line.back()) || line.back() == '\r')) line.remove_suffix(1);
    if (!line.empty() && line.back() == '^') return TShell::Cmd;
    start = end + 1;
  }
  return TShell::Bash;
}

std::string BashQuote(std::string_view bytes, bool keepUtf8) {
  if (bytes.find('\0') != std::string_view::npos) throw std::invalid_argument("no shell word can hold a NUL byte");
  bool plain = true;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    plain = plain && b >= 0x20 && b < 0x7F && c != '\'';
  }
  if (plain) return "'" + std::string(bytes) + "'";
  static constexpr char kHex[] = "0123456789abcdef";
  // Text that is not UTF-8 (the program's GBK bytes) may hold byte pairs that happen to be UTF-8:
  // such a word shows none of its bytes as characters.
  keepUtf8 = keepUtf8 && IsUtf8Throughout(bytes);
  std::string out = "$'";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    const auto b = static_cast<unsigned char>(c);
    if (const std::size_t length = keepUtf8 ? ShownUtf8Length(bytes.substr(i)) : 0; length > 0) {
      out.append(bytes.substr(i, length));
      i += length - 1;
    } else if (c == '\\' || c == '\'') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (b < 0x20 || b >= 0x7F || c == '!') {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace quillmox::text
