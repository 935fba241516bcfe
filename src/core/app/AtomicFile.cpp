/*
 * Replaces files in one step and reads whole files, with failures thrown as exceptions that carry
 * the path. Both WriteFileAtomically overloads turn their input into a span of views and pass it
 * to WritePiecesAtomically. That resolves links, checks the existing file, fills a temporary file
 * beside it, flushes it and renames it over the target. The order matters: until the rename
 * succeeds the target is not touched, and a failure on the way removes the temporary file through
 * TemporaryName's destructor.
 */
#include "core/app/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/app/FileDescriptor.h"
#include "core/app/RegularFile.h"

namespace quillmox::app {
namespace {

[[noreturn]] void Fail(int error, const std::filesystem::path& path) {
  throw std::system_error(error, std::generic_category(), path.string());
}

// write() may take only part of the bytes, so the loop drops what was taken and goes on with the
// rest.
void WriteAll(int fd, std::string_view bytes, const std::filesystem::path& path) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail(errno, path);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void WritePiecesAtomically(const std::filesystem::path& path, std::span<const std::string_view> pieces,
                           mode_t newFileMode);

// Removes the temporary file unless the rename took it.
class TemporaryName {
 public:
  explicit TemporaryName(std::string name) : name_(std::move(name)) {}
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;
  ~TemporaryName() {
    if (!name_.empty()) ::unlink(name_.c_str());
  }
  const std::string& name() const { return name_; }
  void Release() { name_.clear(); }

 private:
  std::string name_;
};

}  // namespace

std::string TemporaryNamePattern(const std::filesystem::path& target) {
  return (target.parent_path() / ("." + target.filename().string())).string() + std::string(kTemporaryNameSuffix);
}

bool IsTemporaryNameOf(std::string_view name, std::string_view targetName) {
  const std::size_t randomPart = kTemporaryNameSuffix.size() - 1;
  // The length is compared first, which keeps the indexing after it in range. For "a.ini" a match
  // has 1 + 5 + 1 + 6 = 13 characters, as ".a.ini.Ab12Cd" does.
  if (name.size() != 1 + targetName.size() + 1 + randomPart || name.front() != '.' ||
      name.substr(1, targetName.size()) != targetName || name[1 + targetName.size()] != '.') {
    return false;
  }
  for (const char c : name.substr(name.size() - randomPart)) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

std::filesystem::path FollowLinks(const std::filesystem::path& path) {
  // As many links as the kernel follows in one path.
  constexpr int kMaxLinks = 40;
  std::filesystem::path current = path;
  // Looks at up to 41 paths, so a chain of 40 links still resolves and one more gives ELOOP.
  for (int links = 0; links <= kMaxLinks; ++links) {
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, error))) return current;
    const std::filesystem::path next = std::filesystem::read_symlink(current, error);
    if (error) Fail(error.value(), path);
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  Fail(ELOOP, path);
}

void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t newFileMode) {
  WritePiecesAtomically(path, std::span<const std::string_view>(&bytes, 1), newFileMode);
}

void WriteFileAtomically(const std::filesystem::path& path, std::span<const std::string> pieces, mode_t newFileMode) {
  const std::vector<std::string_view> views(pieces.begin(), pieces.end());
  WritePiecesAtomically(path, views, newFileMode);
}

namespace {

void WritePiecesAtomically(const std::filesystem::path& path, std::span<const std::string_view> pieces,
                           mode_t newFileMode) {
  // With the links resolved first, the temporary file lands in the real file's directory, and
  // rename() replaces that file instead of the link.
  const std::filesystem::path target = FollowLinks(path);
  // Keep the permissions of the file being replaced. Its write permission is honoured although
  // the rename would not need it, also for root, for whom access() always succeeds.
  mode_t mode = newFileMode;
  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0) {
    if (!S_ISREG(existing.st_mode)) throw NotARegularFile(path);
    if ((existing.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) Fail(EACCES, path);
    mode = existing.st_mode & 07777;
  } else if (errno != ENOENT) {
    Fail(errno, path);
  }

  std::string pattern = TemporaryNamePattern(target);
  // mkostemp writes the random characters into `pattern` itself, so the string holds the real name
  // only after this call.
  FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
  if (!fd) Fail(errno, path);
  TemporaryName temporary(pattern);
  // The temporary file starts out as 0600; fchmod sets the wanted mode exactly, since the umask
  // does not apply to it.
  if (::fchmod(fd.get(), mode) != 0) Fail(errno, path);

  for (const std::string_view bytes : pieces) WriteAll(fd.get(), bytes, path);
  // Flushed before the rename, or a crash could leave the target's name on a file whose data never
  // reached the disk.
  if (::fsync(fd.get()) != 0) Fail(errno, path);
  fd.Reset();
  if (::rename(temporary.name().c_str(), target.c_str()) != 0) Fail(errno, path);
  // The temporary name no longer exists after the rename, so the destructor must not unlink it.
  temporary.Release();

  // A bare name such as "a.ini" has no parent path; its directory is the current one.
  const std::filesystem::path directory = target.has_parent_path() ? target.parent_path() : ".";
  FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The new file is already in place, so failing to open or flush the directory is not reported as
  // a failed write.
  if (dir) ::fsync(dir.get());
}

}  // namespace

// An empty file gives true and a missing one false, both with `bytes` empty. After a read error
// `bytes` may hold the part read so far.
bool ReadWholeFile(const std::filesystem::path& path, std::string& bytes) {
  bytes.clear();
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT) return false;
    Fail(errno, path);
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail(errno, path);
    }
    if (got == 0) return true;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace quillmox::app
