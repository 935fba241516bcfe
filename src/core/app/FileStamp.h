#pragma once
// What tells a file changed without reading it: the file it is (device and inode), its size and its
// modification time. Caches of what was loaded from a file compare stamps to know when to load again.
#include <cstdint>
#include <filesystem>

namespace quillmox::app {

struct TFileStamp {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::int64_t Size = -1;
  std::int64_t ModifiedNanoseconds = 0;
  bool operator==(const TFileStamp&) const = default;
};

// The stamp of the file a path leads to (links followed); the empty stamp for an empty path or a
// file that cannot be looked at.
TFileStamp StampOf(const std::filesystem::path& path);

}  // namespace quillmox::app
