#pragma once
// --cookie-jar FILE of send and run: the run's cookie jar read from a Netscape cookie file before
// the first send and written back to it after the last, as curl does with -b FILE -c FILE.
#include <optional>
#include <string>
#include <string_view>

#include "core/request/CookieFileStore.h"

namespace quillmox::cli {

class TCookieJarOption {
 public:
  // Reads the file into the jar, when one is given; a missing file is an empty jar. Lines that
  // give no cookie are named on standard error (the first few) and skipped. Throws UsageError
  // naming the option for a file that is refused (no regular file, too large, no cookie file),
  // which is left as it was.
  TCookieJarOption(const std::optional<std::string>& file, request::TCookieJar& jar);

  // Writes the jar back to the file. False, after naming the failure on standard error, when it
  // cannot be written; true when it was, or when no file was given.
  bool WriteBack();

 private:
  std::optional<request::TCookieFileStore> store_;
};

}  // namespace quillmox::cli
