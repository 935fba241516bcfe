#pragma once
// A cookie jar kept in a cookie file (CookieFile.h) between runs: the window's Cookies.txt and the
// file of quillmox-cli's --cookie-jar. The file is read and written as the profile files are: only a
// regular file of at most kMaxProfileFileBytes is read (links followed); every write replaces it
// atomically under its profile lock, a symbolic link written through, a new file with mode 0600
// and an existing one keeping its mode. Two programs keeping the same file do not merge their jars:
// the last write wins, as with curl's -c.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/request/CookieFile.h"
#include "core/request/CookieJar.h"

namespace quillmox::request {

class TCookieFileStore {
 public:
  TCookieFileStore(std::filesystem::path file, TCookieJar& jar);

  const std::filesystem::path& File() const { return file_; }

  // The file's cookies appended to the jar (none when the file is missing); returns the lines it
  // skipped. Throws EFileRefused (app/RegularFile.h) for a file that is no regular file, cannot be
  // read or is too large, and ECookieFileError for one that is no cookie file; the jar then stays
  // as it was, and nothing here writes to the file.
  std::vector<TSkippedCookieLine> Load();

  // Writes the jar's live cookies; returns the names of those no line can hold. Throws
  // EFileRefused when the file is there and no regular file, std::runtime_error "Unable to write
  // to "FILE": reason" for any other failure; the file is then as it was.
  std::vector<std::string> Write();

  // Write(), when the jar changed since the file was read, written or last tried: a file that
  // cannot be written is not tried again before the next change. Returns whether it wrote.
  bool WriteIfChanged();

 private:
  std::filesystem::path file_;
  TCookieJar& jar_;
  std::uint64_t written_ = 0;  // the jar's generation the file holds
};

}  // namespace quillmox::request
