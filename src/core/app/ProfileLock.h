#pragma once
// Profile files shared by several running copies of the program: their read-modify-write steps
// take a lock across processes, and the temporary files of an interrupted replacement are cleared.
#include <cstddef>
#include <filesystem>
#include <string>

#include "core/app/FileDescriptor.h"

namespace quillmox::app {

// An exclusive flock on the lock file of a profile file, held for the object's life. The lock file
// lies beside the file the path leads to (links followed), named LockFileName; it is made when
// missing and never removed, since a removed lock file lets two writers lock two different files.
class TProfileLock {
 public:
  // Waits for the lock. Throws std::system_error when the lock file cannot be opened or locked
  // (a directory nobody may write, for example).
  explicit TProfileLock(const std::filesystem::path& profileFile);

 private:
  FileDescriptor fd_;
};

// "." + the file's name + ".lock".
std::string LockFileName(const std::filesystem::path& profileFile);

// Removes what an interrupted replacement of the profile file left beside it: regular files named
// by the temporary-name pattern of WriteFileAtomically. Runs under the file's lock, so a write
// going on in another process keeps its own. Returns how many it removed; nothing depends on it,
// so a failure only removes fewer.
std::size_t RemoveStaleTemporaryFiles(const std::filesystem::path& profileFile) noexcept;

}  // namespace quillmox::app
