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

// One plain path component as the file system gets it, that is after the code page 936 text is
// turned into the UTF-8 of the file name: every byte forms a character (so no lead byte can carry
// a "/" in), not empty, at most 255 bytes, no drive, no "\" or "/", not "." or "..", no control
// character. A trail byte 0x5C of a double-byte character is no backslash.
bool IsBareFileName(std::string_view name);

// The program's own files, which an update must never replace: its two executables, the profile
// files Config.ini and Dve.ini, and their lock and temporary files. Letter case is not compared.
bool IsProgramFileName(std::string_view name);

// The update that the text offers, or nothing: no marker (letter case significant), fewer than four
// lines, the running version (compared byte for byte), a file name that is not a bare file name
// or one of the program's own files.
std::optional<TUpdateInfo> ParseUpdateText(std::string_view text, std::string_view marker,
                                           std::string_view runningVersion = kRunningVersion);

}  // namespace quillmox::update
