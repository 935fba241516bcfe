#pragma once
// The profile file (Config.ini, Dve.ini): code page 936 text with CR LF line ends, "[section]" lines
// and "key=value" lines.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app/RegularFile.h"

namespace quillmox::app {

// Changes of one profile file's text, applied in order in memory (TIniFile::Update). The rules of
// each change are those of the TIniFile call of the same name.
class TIniEdit {
 public:
  explicit TIniEdit(std::string text) : text_(std::move(text)) {}
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void DeleteKey(std::string_view section, std::string_view key);
  void EraseSection(std::string_view section);
  bool ValueExists(std::string_view section, std::string_view key) const;
  // Every section whose name is one of `sections` (in any letter case), in one pass over the text.
  void EraseSections(const std::vector<std::string>& sections);
  // The text of another edit, whole sections that its changes made, after the last line of this
  // one: many new sections are added at the cost of their size, not of the file's size each.
  void AppendSections(const TIniEdit& sections);
  // The reads of the TIniFile calls of the same name, over the text as the changes so far left it.
  std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback = {}) const;
  std::vector<std::pair<std::string, std::string>> ReadSectionValues(std::string_view section) const;
  std::vector<std::string> ReadSections() const;

 private:
  friend class TIniFile;
  std::string text_;
};

// One profile file, named by its path. The file is never held open: every call reads it afresh and
// every write replaces it atomically (temporary file, flush to disk, rename), so a crash at any moment
// leaves the old or the new content. Section and key names match with ASCII letters compared
// regardless of case; a GBK trail byte is never folded. Lines that are neither a section line nor a
// key line (comments starting with ';', blank lines, text before the first section, lines without
// '=') are kept byte for byte by every write.
//
// All calls are safe from any thread and from several processes: writes to one path are
// serialised within the process and, through TProfileLock, across processes; a reader always sees
// a whole file because files are only ever replaced by rename.
//
// Only a regular file of at most `maxFileBytes` is read: anything else (a named pipe, a device, a
// larger file, one that cannot be read) raises EFileRefused in every read, and "Unable to write to
// <path>" in every write. A missing file reads as empty.
// A symbolic link is read and written through; a new file gets mode 0600, an existing one keeps
// its mode, and one that grants no write permission is not replaced ("Unable to write to <path>").
class TIniFile {
 public:
  explicit TIniFile(std::filesystem::path path, std::uint64_t maxFileBytes = kMaxProfileFileBytes);

  const std::filesystem::path& FileName() const { return path_; }

  // The whole value, trimmed of blanks, with one pair of enclosing quotes (" or ') removed.
  // `fallback` when the key or the file is missing.
  std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback = {}) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  bool SectionExists(std::string_view section) const;

  // Section names in file order; a name that repeats (in any letter case) is listed once.
  std::vector<std::string> ReadSections() const;
  // Key names of the section in file order, each once, all of them.
  std::vector<std::string> ReadSection(std::string_view section) const;
  // The same keys with their values as ReadString gives them, from one read of the file.
  std::vector<std::pair<std::string, std::string>> ReadSectionValues(std::string_view section) const;

  // Replaces the value at the key's line, or appends the key after the last key of its section,
  // creating the section at the end of the file and the file itself when missing. A write that
  // would not change the file leaves it alone.
  // Throws std::invalid_argument (ANSI text) for a name or value the file cannot hold: a line break
  // anywhere, a section name with ']', an empty key, one with '=', and one that starts with '[' or
  // ';' (its line would be a section line or a comment). Throws std::runtime_error
  // "Unable to write to <path>" when the file system refuses the write.
  void WriteString(std::string_view section, std::string_view key, std::string_view value) const;
  // Removes the key's lines from the section; nothing is written when there is none.
  void DeleteKey(std::string_view section, std::string_view key) const;
  // Removes every section of that name with all of its lines; nothing is written when there is none.
  void EraseSection(std::string_view section) const;
  // Several changes as one: the file is read once under the locks, `edit` changes its text, and the
  // result replaces the file in one atomic write. A change that throws, or a write the file system
  // refuses, leaves the file as it was; a reader sees the file before or after all of them.
  void Update(const std::function<void(TIniEdit&)>& edit) const;
  // Several reads as one: `read` reads one version of the file through the edit's read calls, so
  // what it reads of several sections belongs together. Throws what every read throws.
  void Read(const std::function<void(const TIniEdit&)>& read) const;

 private:
  std::string Load() const;
  std::string LoadForWrite() const;
  void Store(const std::string& before, const std::string& after) const;

  std::filesystem::path path_;
  std::uint64_t maxFileBytes_;
};

// The value part of a line as a read gives it back: trimmed, one pair of quotes removed.
std::string IniValueFromText(std::string_view raw);

// Whether a key written under this name reads back under the same name: not empty, no '=', no line
// break, no blank at either end, and not starting with '[' or ';' (which would make the line a
// section or a comment).
bool IsStorableIniKey(std::string_view key);

}  // namespace quillmox::app
