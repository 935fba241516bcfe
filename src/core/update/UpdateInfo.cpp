/*
 * Reads an update text into the release it offers, and refuses one whose file name is no plain
 * directory entry or belongs to the program itself. ParseUpdateText goes through marker, line
 * count, version and file name in turn and gives nothing at the first that fails. The fields stay
 * in the ANSI bytes of the text; only IsBareFileName converts the name, to judge the form the file
 * system gets.
 */
#include "core/update/UpdateInfo.h"

#include "core/app/BuildSettings.h"
#include "core/app/StartupFiles.h"
#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"

namespace quillmox::update {

TUpdateSettings BuildUpdateSettings() {
  TUpdateSettings settings;
  settings.InfoUrl = build::kUpdateInfoUrl;
  settings.NotesUrl = build::kReleaseNotesUrl;
  settings.HomeUrl = build::kHomeUrl;
  settings.Marker = build::kUpdateMarker;
  settings.PublicKeyHex = build::kUpdatePublicKey;
  return settings;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      // A CR LF pair counts as one break: in "a\r\nb" the CR at 1 ends "a", i steps onto the LF
      // and then past it, and start becomes 3. Two LFs in a row do give an empty line, which keeps
      // its place in the count.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

bool IsBareFileName(std::string_view name) {
  constexpr std::size_t kMaxNameBytes = 255;  // NAME_MAX of the file systems in use
  if (name.empty() || name.size() > kMaxNameBytes) return false;
  const std::string fileName = text::AnsiToUtf8(name);
  // A byte that forms no character would reach the file system as something else.
  if (text::Utf8ToAnsi(fileName) != name) return false;
  // The length is tested again because the name can grow in UTF-8: 100 Chinese characters are 200
  // bytes in code page 936 but 300 here.
  if (fileName.size() > kMaxNameBytes || fileName == "." || fileName == "..") return false;
  if (fileName.size() >= 2 && fileName[1] == ':' &&
      ((fileName[0] >= 'A' && fileName[0] <= 'Z') || (fileName[0] >= 'a' && fileName[0] <= 'z'))) {
    return false;
  }
  for (const char c : fileName) {
    const auto b = static_cast<unsigned char>(c);
    if (b == '\\' || b == '/' || b < 0x20 || b == 0x7F) return false;
  }
  return true;
}

bool IsProgramFileName(std::string_view name) {
  // The executables as the build names them, and the profile files of the program directory.
  static constexpr std::string_view kExecutables[] = {"quillmox", "quillmox-cli"};
  static constexpr std::string_view kProfileFiles[] = {app::kConfigIniName, app::kDveIniName, app::kCookiesTxtName};
  for (const std::string_view executable : kExecutables) {
    if (text::EqualsNoCase(name, executable)) return true;
  }
  for (const std::string_view profile : kProfileFiles) {
    if (text::EqualsNoCase(name, profile)) return true;
    // ".Config.ini.lock" and the temporary files ".Config.ini.XXXXXX".
    const std::string hidden = "." + std::string(profile) + ".";
    // Only the prefix is compared, so the random ending of a temporary file need not be known.
    if (name.size() >= hidden.size() && text::EqualsNoCase(name.substr(0, hidden.size()), hidden)) return true;
  }
  return false;
}

std::optional<TUpdateInfo> ParseUpdateText(std::string_view text, std::string_view marker,
                                           std::string_view runningVersion) {
  if (marker.empty() || text.find(marker) == std::string_view::npos) return std::nullopt;
  const std::vector<std::string> lines = SplitLines(text);
  // Lines after the fourth are ignored, though the marker may stand on one of them, since it is
  // searched for in the whole text.
  if (lines.size() < 4) return std::nullopt;
  TUpdateInfo info{lines[0], lines[1], lines[2], lines[3]};
  // Equality of bytes, with no notion of newer or older; as lines are not trimmed, "1.2 " counts
  // as different from "1.2".
  if (info.Version == runningVersion) return std::nullopt;
  if (!IsBareFileName(info.FileName) || IsProgramFileName(info.FileName)) return std::nullopt;
  return info;
}

}  // namespace quillmox::update
