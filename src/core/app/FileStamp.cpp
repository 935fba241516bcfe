/*
 * Builds a file's change stamp from a single stat() call.
 */
#include "core/app/FileStamp.h"

#include <sys/stat.h>

namespace quillmox::app {

TFileStamp StampOf(const std::filesystem::path& path) {
  struct stat info {};
  if (path.empty() || ::stat(path.c_str(), &info) != 0) return {};
  // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
          static_cast<std::int64_t>(info.st_size),
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

}  // namespace quillmox::app
