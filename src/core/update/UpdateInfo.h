#pragma once
// The update-information text and the settings of the self-update.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/BuildSettings.h"

namespace quillmox::update {

// The version an update text is compared with: this build's project version.
inline constexpr const char* kRunningVersion = build::kVersion;

// The four fields of an update-information text (ANSI text, lines as they stand, not trimmed).
struct TUpdateInfo {
  std::string Version;
  std::string MainUrl;    // "官方主线路"
  std::string BackupUrl;  // "备用线路"
  std::string FileName;   // stored under this name in the program directory; the remote name over FTP
};

// Where the update check and the update window look, and what they accept. The program takes them
// from the build settings; tests point them at their own peers.
struct TUpdateSettings {
  std::string InfoUrl;
  std::string NotesUrl;
  std::string HomeUrl;  // UTF-8
  std::string Marker;
  std::string PublicKeyHex;  // 64 hex digits of the raw Ed25519 public key
  long FtpPort = 21;         // the downloader's FTP port; only tests change it
};
TUpdateSettings BuildUpdateSettings();

// Lines split at CR LF, CR or LF; a line break at the very end does not start a further line.
std::vector<std::string> SplitLines(std::string_view text);

// Not empty, no drive, no "\" or "/", not "." or "..", no control character. Bytes of double-byte
// characters are stepped over whole, so a trail byte 0x5C is no backslash.
bool IsBareFileName(std::string_view name);

// The update that the text offers, or nothing: no marker (letter case significant), fewer than four
// lines, the running version (compared byte for byte) or a file name that is not a bare file name.
std::optional<TUpdateInfo> ParseUpdateText(std::string_view text, std::string_view marker,
                                           std::string_view runningVersion = kRunningVersion);

}  // namespace quillmox::update
