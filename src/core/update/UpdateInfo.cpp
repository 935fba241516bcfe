#include "core/update/UpdateInfo.h"

#include "core/app/BuildSettings.h"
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
  if (name.empty() || name == "." || name == "..") return false;
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    return false;
  }
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto b = static_cast<unsigned char>(name[i]);
    if (text::IsGbkLeadByte(name[i]) && i + 1 < name.size()) {
      ++i;
      continue;
    }
    if (b == '\\' || b == '/' || b < 0x20 || b == 0x7F) return false;
  }
  return true;
}

std::optional<TUpdateInfo> ParseUpdateText(std::string_view text, std::string_view marker,
                                           std::string_view runningVersion) {
  if (marker.empty() || text.find(marker) == std::string_view::npos) return std::nullopt;
  const std::vector<std::string> lines = SplitLines(text);
  if (lines.size() < 4) return std::nullopt;
  TUpdateInfo info{lines[0], lines[1], lines[2], lines[3]};
  if (info.Version == runningVersion) return std::nullopt;
  if (!IsBareFileName(info.FileName)) return std::nullopt;
  return info;
}

}  // namespace quillmox::update
