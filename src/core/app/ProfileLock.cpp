#include "core/app/ProfileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "core/app/AtomicFile.h"

namespace quillmox::app {

std::string LockFileName(const std::filesystem::path& profileFile) {
  return "." + profileFile.filename().string() + ".lock";
}

TProfileLock::TProfileLock(const std::filesystem::path& profileFile) {
  const std::filesystem::path target = FollowLinks(profileFile);
  const std::filesystem::path lockFile = target.parent_path() / LockFileName(target);
  // O_NOFOLLOW and O_NONBLOCK: a link or a named pipe put in the lock file's place is not opened
  // through, nor waited on.
  fd_ = FileDescriptor(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
  if (!fd_) throw std::system_error(errno, std::generic_category(), lockFile.string());
  struct stat info {};
  if (::fstat(fd_.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    throw std::system_error(EINVAL, std::generic_category(), lockFile.string());
  }
  while (::flock(fd_.get(), LOCK_EX) != 0) {
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), lockFile.string());
  }
}

std::size_t RemoveStaleTemporaryFiles(const std::filesystem::path& profileFile) noexcept {
  std::size_t removed = 0;
  try {
    const std::filesystem::path target = FollowLinks(profileFile);
    const std::filesystem::path directory = target.has_parent_path() ? target.parent_path() : ".";
    const std::string name = target.filename().string();
    const auto stale = [&] {
      std::vector<std::filesystem::path> found;
      for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        std::error_code ignored;
        if (IsTemporaryNameOf(entry.path().filename().string(), name) && !entry.is_symlink(ignored) &&
            entry.is_regular_file(ignored)) {
          found.push_back(entry.path());
        }
      }
      return found;
    };
    // Looked for first, so that a directory with nothing to clear gets no lock file.
    if (stale().empty()) return 0;
    const TProfileLock lock(target);
    for (const std::filesystem::path& file : stale()) {
      std::error_code ignored;
      if (std::filesystem::remove(file, ignored)) ++removed;
    }
  } catch (...) {
    // A directory that cannot be read or locked keeps its files; the program works without this.
  }
  return removed;
}

}  // namespace quillmox::app
