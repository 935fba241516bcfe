/*
 * Works on the profile text by byte offsets: ParsedIni cuts it into classified lines, reads look
 * names up in that list, and changes build a new string by copying the untouched ranges around the
 * changed one. TIniFile loads the file afresh for its calls, while TIniEdit applies the same
 * helpers to text held in memory. Writes go through Update, whose order of lock, load, edit and
 * store must stay, or a change made meanwhile by another writer would be lost. Parsed lines hold
 * views and offsets into their source text, so that text has to outlive them unchanged.
 */
#include "core/app/IniFile.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <unordered_set>

#include "core/app/AtomicFile.h"
#include "core/app/ProfileLock.h"
#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"
#include "core/text/GbkBytes.h"
#include "core/text/Trim.h"

namespace quillmox::app {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Position of the first ']' that is a character of its own, not the trail byte of a double-byte one.
std::size_t FindCloseBracket(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A GBK trail byte can be 0x5D, the code of ']': for the bytes 81 5D 5D the result is 2, not
    // 1. A lead byte that ends the text has no trail byte to skip.
    if (text::IsGbkLeadByte(s[i]) && i + 1 < s.size()) {
      ++i;
    } else if (s[i] == ']') {
      return i;
    }
  }
  return std::string_view::npos;
}

// Other takes blank lines, comments, text before the first section and lines without a usable '=';
// lookups pass over them.
enum class LineKind { Other, Section, Key };

// Offsets count from the start of the whole text. For "a=1\r\n" at offset 0, contentEnd is 3, next
// is 5 and valueBegin is 2.
struct Line {
  std::size_t begin = 0;       // first byte of the line
  std::size_t contentEnd = 0;  // end of the line without its line end
  std::size_t next = 0;        // first byte after the line end
  LineKind kind = LineKind::Other;
  std::string_view name;       // section or key name, trimmed
  std::size_t valueBegin = 0;  // first byte after the '=' of a key line
};

// The lines cover the text without gaps, each beginning where the one before ended. The edits rely
// on this: copying from one line's begin or next to another's loses no byte.
class ParsedIni {
 public:
  explicit ParsedIni(std::string_view text) : text_(text) {
    bool inSection = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
      Line line;
      line.begin = pos;
      const std::size_t newline = text.find('\n', pos);
      line.next = newline == std::string_view::npos ? text.size() : newline + 1;
      line.contentEnd = newline == std::string_view::npos ? text.size() : newline;
      // The length test keeps an empty line from looking at the byte before its own start. A CR
      // that ends the whole text is cut here too, even with no LF after it.
      if (line.contentEnd > line.begin && text[line.contentEnd - 1] == '\r') --line.contentEnd;
      Classify(line, inSection);
      lines_.push_back(line);
      pos = line.next;
    }
  }

  const std::vector<Line>& lines() const { return lines_; }
  std::string_view text() const { return text_; }

  // Index of the first section line of that name.
  std::optional<std::size_t> FindSection(std::string_view section) const {
    // The first header wins. Keys under a later header of the same name are not reached by lookups
    // that start here.
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      if (lines_[i].kind == LineKind::Section && text::EqualsNoCase(lines_[i].name, section)) return i;
    }
    return std::nullopt;
  }

  // One past the last line that belongs to the section whose header is at `header`.
  std::size_t SectionEnd(std::size_t header) const {
    // For the last section this is lines_.size(), so the result is a bound and not always a valid
    // index.
    std::size_t i = header + 1;
    while (i < lines_.size() && lines_[i].kind != LineKind::Section) ++i;
    return i;
  }

  // Searches the lines of this one section only, and the first match hides later lines with the
  // same key.
  std::optional<std::size_t> FindKey(std::size_t header, std::string_view key) const {
    const std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
      if (lines_[i].kind == LineKind::Key && text::EqualsNoCase(lines_[i].name, key)) return i;
    }
    return std::nullopt;
  }

  // For key lines only. The '=' was found inside the content, so valueBegin never passes
  // contentEnd, and "a=" gives an empty view. Blanks and quotes are still in it.
  std::string_view RawValue(const Line& line) const {
    return text_.substr(line.valueBegin, line.contentEnd - line.valueBegin);
  }

 private:
  void Classify(Line& line, bool& inSection) const {
    const std::string_view content =
        text::TrimWhiteSpaceExceptLineFeed(text_.substr(line.begin, line.contentEnd - line.begin));
    // Tested before inSection, since a header is what sets that flag.
    if (!content.empty() && content.front() == '[') {
      std::string_view name = content.substr(1);
      const std::size_t close = FindCloseBracket(name);
      // A header without ']' still counts: "[Main" is named Main, and so is "[Main] x", whose rest
      // is ignored.
      if (close != std::string_view::npos) name = name.substr(0, close);
      line.kind = LineKind::Section;
      line.name = text::TrimWhiteSpaceExceptLineFeed(name);
      inSection = true;
      return;
    }
    // The trimmed content decides, so an indented ';' starts a comment as well.
    if (!inSection || content.empty() || content.front() == ';') return;
    const std::size_t lineLength = line.contentEnd - line.begin;
    // The first '=' splits the line, so "a=b=c" has the value "b=c". The untrimmed line is
    // searched because the result is added to line.begin. No lead-byte walk is needed: '=' is
    // 0x3D, below the GBK trail bytes, which start at 0x40.
    const std::size_t equals = text_.substr(line.begin, lineLength).find('=');
    if (equals == std::string_view::npos) return;
    const std::string_view key = text::TrimWhiteSpaceExceptLineFeed(text_.substr(line.begin, equals));
    if (key.empty()) return;
    line.kind = LineKind::Key;
    line.name = key;
    line.valueBegin = line.begin + equals + 1;
  }

  std::string_view text_;
  std::vector<Line> lines_;
};

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Uses the parser's own bracket search, so a double-byte character with 0x5D as its trail byte is
// accepted, while a ']' that would end the header early is refused.
void CheckSectionName(std::string_view section) {
  if (HasLineBreak(section) || FindCloseBracket(section) != std::string_view::npos) {
    throw std::invalid_argument("The name '" + std::string(section) + "' cannot be stored as a section name");
  }
}

void CheckKeyName(std::string_view key) {
  // A line that starts with '[' or ';' is a section line or a comment, whatever follows.
  const std::string_view trimmed = text::TrimWhiteSpaceExceptLineFeed(key);
  // The first character is judged after trimming because the parser does so too: "  ;x" would be
  // read as a comment.
  if (trimmed.empty() || trimmed.front() == '[' || trimmed.front() == ';' || HasLineBreak(key) ||
      key.find('=') != std::string_view::npos) {
    throw std::invalid_argument("The name '" + std::string(key) + "' cannot be stored as a key name");
  }
}

// Writes of one path are serialised, whichever TIniFile object makes them.
std::mutex& WriteLockFor(const std::filesystem::path& path) {
  // Guards the map alone and is held for the lookup, not for the write that follows.
  static std::mutex registryLock;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::error_code error;
  // Makes "x.ini" and "sub/../x.ini" share one mutex. Links are not resolved here; two link names
  // of one file get two mutexes and meet at the TProfileLock, which follows links.
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) absolute = path;
  const std::lock_guard<std::mutex> guard(registryLock);
  // A new path gets a null pointer here, filled on the next line. Entries are never removed, so
  // the returned reference stays valid after registryLock is released.
  std::unique_ptr<std::mutex>& lock = locks[absolute.lexically_normal().string()];
  if (!lock) lock = std::make_unique<std::mutex>();
  return *lock;
}

std::runtime_error UnableToWrite(const std::filesystem::path& path) {
  return std::runtime_error("Unable to write to " + text::FileNameToAnsi(path.string()));
}

// A read-modify-write of the file: the lock of this process, then the one across processes.
class TWriteGuard {
 public:
  explicit TWriteGuard(const std::filesystem::path& path) : local_(WriteLockFor(path)), profile_(Lock(path)) {}

 private:
  // A function of its own so that the error can be translated while profile_ is being initialised.
  // If it throws, local_ is already built and gets released.
  static TProfileLock Lock(const std::filesystem::path& path) {
    try {
      return TProfileLock(path);
    } catch (const std::system_error&) {
      throw UnableToWrite(path);
    }
  }

  // The order of these two members is the lock order: the mutex is taken first and released last.
  std::lock_guard<std::mutex> local_;
  TProfileLock profile_;
};

// Completes the line end of text that stops without one (or after a lone CR), so that a new line
// can follow it.
void EndLine(std::string& out) {
  // "a" becomes "a\r\n" and "a\r" becomes "a\r\n"; text that ends in a bare LF stays as it is.
  if (out.empty() || out.back() == '\n') return;
  out.append(out.back() == '\r' ? "\n" : kLineEnd);
}

}  // namespace

TIniFile::TIniFile(std::filesystem::path path, std::uint64_t maxFileBytes)
    : path_(std::move(path)), maxFileBytes_(maxFileBytes) {}

std::string IniValueFromText(std::string_view raw) {
  std::string_view value = text::TrimWhiteSpaceExceptLineFeed(raw);
  // The size test keeps a single quote character from matching itself as both ends. Trimming came
  // first, so blanks inside the quotes survive: "' a '" gives " a ". Quotes of two different kinds
  // stay.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

bool IsStorableIniKey(std::string_view key) {
  if (key.empty() || HasLineBreak(key) || key.find('=') != std::string_view::npos) return false;
  // Stricter than CheckKeyName: the parser trims names, so " a" would read back as "a". The empty
  // key was refused above, which makes front() and back() valid.
  if (text::IsWhiteSpaceExceptLineFeed(key.front()) || text::IsWhiteSpaceExceptLineFeed(key.back())) return false;
  return key.front() != '[' && key.front() != ';';
}

std::string TIniFile::Load() const {
  std::string bytes;
  // Only std::system_error is translated; anything else the read throws reaches the caller
  // unchanged.
  try {
    // A missing file reads as empty.
    ReadRegularFile(path_, maxFileBytes_, bytes);
  } catch (const std::system_error& error) {
    // One that is there but cannot be read is no empty table: every #token# would go out as itself.
    throw CannotRead(path_, error.code());
  }
  return bytes;
}

// Failing here ends an update before its edit runs, so an unreadable file is never taken for an
// empty one and overwritten.
std::string TIniFile::LoadForWrite() const {
  std::string bytes;
  try {
    ReadRegularFile(path_, maxFileBytes_, bytes);
  } catch (const std::system_error&) {
    throw UnableToWrite(path_);
  } catch (const EFileRefused&) {
    throw UnableToWrite(path_);
  }
  return bytes;
}

void TIniFile::Store(const std::string& before, const std::string& after) const {
  // Unchanged text is still written when the file does not exist, so an Update that changes
  // nothing creates an empty file.
  if (after == before && std::filesystem::exists(path_)) return;
  try {
    WriteFileAtomically(path_, after);
  } catch (const std::system_error&) {
    throw UnableToWrite(path_);
  } catch (const EFileRefused&) {
    throw UnableToWrite(path_);
  }
}

namespace {

std::string StringIn(std::string_view bytes, std::string_view section, std::string_view key,
                     std::string_view fallback) {
  const ParsedIni ini(bytes);
  if (const auto header = ini.FindSection(section)) {
    // A key that is there with an empty value gives the empty string, not the fallback.
    if (const auto line = ini.FindKey(*header, key)) return IniValueFromText(ini.RawValue(ini.lines()[*line]));
  }
  return std::string(fallback);
}

std::vector<std::string> SectionsIn(std::string_view bytes) {
  const ParsedIni ini(bytes);
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  for (const Line& line : ini.lines()) {
    // The set holds the folded name and the list keeps the first spelling: "[Main]" followed by
    // "[MAIN]" yields only "Main".
    if (line.kind == LineKind::Section && seen.insert(text::LowerAscii(line.name)).second)
      names.emplace_back(line.name);
  }
  return names;
}

std::vector<std::pair<std::string, std::string>> SectionValuesIn(std::string_view bytes, std::string_view section) {
  const ParsedIni ini(bytes);
  std::vector<std::pair<std::string, std::string>> pairs;
  const auto header = ini.FindSection(section);
  if (!header) return pairs;
  std::unordered_set<std::string> seen;
  const std::size_t end = ini.SectionEnd(*header);
  for (std::size_t i = *header + 1; i < end; ++i) {
    const Line& line = ini.lines()[i];
    // The first of several equal keys is kept, in agreement with FindKey: "a=1" then "A=2" gives
    // just a with 1.
    if (line.kind != LineKind::Key || !seen.insert(text::LowerAscii(line.name)).second) continue;
    pairs.emplace_back(std::string(line.name), IniValueFromText(ini.RawValue(line)));
  }
  return pairs;
}

}  // namespace

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view fallback) const {
  return StringIn(Load(), section, key, fallback);
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
  const std::string bytes = Load();
  // Needs the named `bytes`: built straight from Load(), its views would point into a string
  // already destroyed.
  const ParsedIni ini(bytes);
  const auto header = ini.FindSection(section);
  return header && ini.FindKey(*header, key);
}

bool TIniFile::SectionExists(std::string_view section) const {
  const std::string bytes = Load();
  return ParsedIni(bytes).FindSection(section).has_value();
}

std::vector<std::string> TIniFile::ReadSections() const { return SectionsIn(Load()); }

std::vector<std::pair<std::string, std::string>> TIniFile::ReadSectionValues(std::string_view section) const {
  return SectionValuesIn(Load(), section);
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> names;
  // Moves the keys out of a temporary list that lives until the loop ends; repeated keys were
  // dropped when it was built.
  for (auto& [key, value] : ReadSectionValues(section)) names.push_back(std::move(key));
  return names;
}

namespace {

std::string WithValue(const std::string& before, std::string_view section, std::string_view key,
                      std::string_view value) {
  const ParsedIni ini(before);
  std::string after;
  after.reserve(before.size() + key.size() + value.size() + section.size() + 8);
  const auto header = ini.FindSection(section);
  if (!header) {
    after = before;
    // Without this, a last line "a=1" would run into the new header as "a=1[S]".
    EndLine(after);
    after.append("[").append(section).append("]").append(kLineEnd);
    after.append(key).append("=").append(value).append(kLineEnd);
  } else if (const auto keyLine = ini.FindKey(*header, key)) {
    const Line& line = ini.lines()[*keyLine];
    // Replaces just the bytes between '=' and the line end: "Port = 80" set to 81 becomes "Port
    // =81", with the file's spelling of the key kept.
    after.append(before, 0, line.valueBegin);
    after.append(value);
    after.append(before, line.contentEnd, std::string::npos);
  } else {
    // After the section's last key line, or right after its header when it has none.
    std::size_t anchor = *header;
    const std::size_t end = ini.SectionEnd(*header);
    for (std::size_t i = *header + 1; i < end; ++i) {
      // Blank lines and comments after the last key stay below the new one, so the gap before the
      // next header is preserved.
      if (ini.lines()[i].kind == LineKind::Key) anchor = i;
    }
    const Line& line = ini.lines()[anchor];
    after.append(before, 0, line.next);
    // Takes effect only if the anchor is an unfinished last line; line.next is then the end of the
    // text and the tail below is empty.
    EndLine(after);
    after.append(key).append("=").append(value).append(kLineEnd);
    after.append(before, line.next, std::string::npos);
  }
  return after;
}

// Removes all lines of the key in the section, since deleting just the first would bring a hidden
// duplicate to light.
std::string WithoutKey(const std::string& before, std::string_view section, std::string_view key) {
  const ParsedIni ini(before);
  const auto header = ini.FindSection(section);
  if (!header) return before;
  const std::size_t end = ini.SectionEnd(*header);
  std::string after;
  after.reserve(before.size());
  // Everything in `before` up to this offset has been copied or dropped.
  std::size_t copied = 0;
  for (std::size_t i = *header + 1; i < end; ++i) {
    const Line& line = ini.lines()[i];
    if (line.kind != LineKind::Key || !text::EqualsNoCase(line.name, key)) continue;
    after.append(before, copied, line.begin - copied);
    copied = line.next;
  }
  // Zero means no match: a key line always follows a header, so its next is above 0.
  if (copied == 0) return before;
  after.append(before, copied, std::string::npos);
  return after;
}

std::string WithoutSections(const std::string& before, const std::function<bool(std::string_view)>& erasedName) {
  const ParsedIni ini(before);
  std::string after;
  after.reserve(before.size());
  bool erased = false;
  std::size_t copied = 0;
  const auto& lines = ini.lines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind != LineKind::Section || !erasedName(lines[i].name)) continue;
    const std::size_t end = ini.SectionEnd(i);
    after.append(before, copied, lines[i].begin - copied);
    // The last section has no following header to take an offset from and runs to the end of the
    // text. Comments above the next header go with the section they follow.
    copied = end < lines.size() ? lines[end].begin : before.size();
    erased = true;
    // The loop's increment then lands on the header that ended this section, which may have to go
    // too.
    i = end - 1;
  }
  if (!erased) return before;
  after.append(before, copied, std::string::npos);
  return after;
}

std::string WithoutSection(const std::string& before, std::string_view section) {
  return WithoutSections(before, [section](std::string_view name) { return text::EqualsNoCase(name, section); });
}

}  // namespace

void TIniEdit::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  // All checks come before text_ is assigned, so a refused change leaves the earlier ones intact.
  CheckSectionName(section);
  CheckKeyName(key);
  if (HasLineBreak(value)) {
    throw std::invalid_argument("A value with a line break cannot be stored under '" + std::string(key) + "'");
  }
  text_ = WithValue(text_, section, key, value);
}

void TIniEdit::DeleteKey(std::string_view section, std::string_view key) { text_ = WithoutKey(text_, section, key); }

void TIniEdit::EraseSection(std::string_view section) { text_ = WithoutSection(text_, section); }

void TIniEdit::EraseSections(const std::vector<std::string>& sections) {
  if (sections.empty()) return;
  std::unordered_set<std::string> folded;
  // Folded once here, so each header costs one set lookup instead of a comparison with every given
  // name.
  for (const std::string& section : sections) folded.insert(text::LowerAscii(section));
  text_ = WithoutSections(text_, [&folded](std::string_view name) { return folded.contains(text::LowerAscii(name)); });
}

void TIniEdit::AppendSections(const TIniEdit& sections) {
  if (sections.text_.empty()) return;
  // Keeps the first appended header off an unfinished line. Names are not compared: an appended
  // section that already exists here stays hidden behind the earlier one in lookups.
  EndLine(text_);
  text_.append(sections.text_);
}

std::vector<std::string> TIniEdit::ReadSections() const { return SectionsIn(text_); }

bool TIniEdit::ValueExists(std::string_view section, std::string_view key) const {
  // Parsed anew on each call, because every change shifts the offsets.
  const ParsedIni ini(text_);
  const auto header = ini.FindSection(section);
  return header && ini.FindKey(*header, key);
}

std::string TIniEdit::ReadString(std::string_view section, std::string_view key, std::string_view fallback) const {
  return StringIn(text_, section, key, fallback);
}

std::vector<std::pair<std::string, std::string>> TIniEdit::ReadSectionValues(std::string_view section) const {
  return SectionValuesIn(text_, section);
}

void TIniFile::Update(const std::function<void(TIniEdit&)>& edit) const {
  // Declared first, so it is released last, after Store. `edit` must not write the same path
  // through a TIniFile: this thread already holds the mutex, which is not recursive.
  const TWriteGuard guard(path_);
  const std::string before = LoadForWrite();
  TIniEdit changes(before);
  edit(changes);
  Store(before, changes.text_);
}

// The edit object is a temporary that ends with this call, so `read` must not keep a reference to
// it.
void TIniFile::Read(const std::function<void(const TIniEdit&)>& read) const { read(TIniEdit(Load())); }

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) const {
  // Refused names and values before the lock, as before any change.
  TIniEdit(std::string()).WriteString(section, key, value);
  Update([&](TIniEdit& file) { file.WriteString(section, key, value); });
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) const {
  // Nothing to delete needs no lock, so a directory where no lock file can be made stays usable.
  if (!ValueExists(section, key)) return;
  Update([&](TIniEdit& file) { file.DeleteKey(section, key); });
}

void TIniFile::EraseSection(std::string_view section) const {
  if (!SectionExists(section)) return;
  Update([&](TIniEdit& file) { file.EraseSection(section); });
}

}  // namespace quillmox::app
