#include "core/records/SecretValues.h"

#include <algorithm>

#include "core/text/AsciiCase.h"

namespace quillmox::records {
namespace {

constexpr std::string_view kTextHeading = "Quillmox secret constants 1";

std::string Escaped(std::string_view field) {
  std::string out;
  for (const char c : field) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::optional<std::string> Unescaped(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      out += field[i];
      continue;
    }
    if (++i == field.size()) return std::nullopt;
    switch (field[i]) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

bool IsAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

std::vector<TSecretValues::TEntry>::iterator TSecretValues::Find(std::string_view table, std::string_view name) {
  return std::find_if(entries_.begin(), entries_.end(), [&](const TEntry& entry) {
    return text::EqualsNoCase(entry.Table, table) && text::EqualsNoCase(entry.Name, name);
  });
}

std::optional<std::string> TSecretValues::SecretValue(std::string_view table, std::string_view name) const {
  const std::lock_guard<std::mutex> guard(lock_);
  for (const TEntry& entry : entries_) {
    if (text::EqualsNoCase(entry.Table, table) && text::EqualsNoCase(entry.Name, name)) return entry.Value;
  }
  return std::nullopt;
}

void TSecretValues::Set(std::string_view table, std::string_view name, std::string value) {
  const std::lock_guard<std::mutex> guard(lock_);
  if (const auto found = Find(table, name); found != entries_.end()) {
    found->Value = std::move(value);
    return;
  }
  entries_.push_back({std::string(table), std::string(name), std::move(value)});
}

void TSecretValues::Erase(std::string_view table, std::string_view name) {
  const std::lock_guard<std::mutex> guard(lock_);
  if (const auto found = Find(table, name); found != entries_.end()) entries_.erase(found);
}

void TSecretValues::RenameConstant(std::string_view table, std::string_view oldName, std::string_view newName) {
  const std::lock_guard<std::mutex> guard(lock_);
  const auto found = Find(table, oldName);
  if (found == entries_.end()) return;
  std::string value = std::move(found->Value);
  entries_.erase(found);
  if (const auto taken = Find(table, newName); taken != entries_.end()) entries_.erase(taken);
  entries_.push_back({std::string(table), std::string(newName), std::move(value)});
}

void TSecretValues::RenameTable(std::string_view oldTable, std::string_view newTable) {
  const std::lock_guard<std::mutex> guard(lock_);
  for (TEntry& entry : entries_) {
    if (text::EqualsNoCase(entry.Table, oldTable)) entry.Table = std::string(newTable);
  }
}

void TSecretValues::EraseTable(std::string_view table) {
  const std::lock_guard<std::mutex> guard(lock_);
  std::erase_if(entries_, [table](const TEntry& entry) { return text::EqualsNoCase(entry.Table, table); });
}

std::string TSecretValues::Text() const {
  const std::lock_guard<std::mutex> guard(lock_);
  std::string text(kTextHeading);
  text += '\n';
  for (const TEntry& entry : entries_) {
    text += Escaped(entry.Table) + '\t' + Escaped(entry.Name) + '\t' + Escaped(entry.Value) + '\n';
  }
  return text;
}

bool TSecretValues::Load(std::string_view text) {
  std::vector<TEntry> entries;
  bool valid =
      text.starts_with(kTextHeading) && (text.size() == kTextHeading.size() || text[kTextHeading.size()] == '\n');
  std::size_t at = kTextHeading.size() + 1;
  while (valid && at < text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    const std::size_t first = line.find('\t');
    const std::size_t second = first == std::string_view::npos ? first : line.find('\t', first + 1);
    if (second == std::string_view::npos) {
      valid = false;
      break;
    }
    std::optional<std::string> table = Unescaped(line.substr(0, first));
    std::optional<std::string> name = Unescaped(line.substr(first + 1, second - first - 1));
    std::optional<std::string> value = Unescaped(line.substr(second + 1));
    valid = table && name && value && !name->empty();
    if (valid) entries.push_back({std::move(*table), std::move(*name), std::move(*value)});
  }
  const std::lock_guard<std::mutex> guard(lock_);
  entries_ = valid ? std::move(entries) : std::vector<TEntry>{};
  return valid;
}

std::string ShellVariableName(std::string_view constantName) {
  std::string name;
  bool gap = false;
  for (std::size_t i = 0; i < constantName.size(); ++i) {
    const char c = constantName[i];
    // A trail byte of a double-byte character may be an ASCII letter: the character is a gap.
    if (text::IsGbkLeadByte(c) && i + 1 < constantName.size()) ++i;
    if (!IsAsciiAlnum(c)) {
      gap = true;
      continue;
    }
    if (gap && !name.empty()) name += '_';
    gap = false;
    name += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  if (name.empty()) {
    constexpr char kHex[] = "0123456789ABCDEF";
    name = "SECRET_";
    for (const char c : constantName) {
      if (c == '#') continue;
      const auto byte = static_cast<unsigned char>(c);
      name += kHex[byte >> 4];
      name += kHex[byte & 15];
    }
  } else if (name.front() >= '0' && name.front() <= '9') {
    name.insert(0, "SECRET_");
  }
  return name;
}

}  // namespace quillmox::records
