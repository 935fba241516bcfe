#include "core/app/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/app/FileDescriptor.h"
#include "core/text/AnsiText.h"

namespace quillmox::app {
namespace {

std::string Quoted(const std::filesystem::path& path) { return QuotedFileName(path); }

}  // namespace

EFileRefused NotARegularFile(const std::filesystem::path& path) {
  return EFileRefused(Quoted(path) + " is not a regular file");
}

EFileRefused CannotRead(const std::filesystem::path& path, std::error_code error) {
  return EFileRefused(Quoted(path) + " cannot be read: " + error.message());
}

EFileRefused LargerThan(const std::filesystem::path& path, std::uint64_t maxBytes) {
  return EFileRefused(Quoted(path) + " is larger than " + ByteCountText(maxBytes));
}

std::string ByteCountText(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  // 3145728 gives "3 MiB" and 1572864 gives "1572864 bytes"; 0 fails the first test and gives "0
  // bytes".
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::string QuotedFileName(const std::filesystem::path& path) {
  return "\"" + text::FileNameToAnsi(path.string()) + "\"";
}

FileDescriptor OpenForReading(const std::filesystem::path& path, struct stat& info) {
  // O_NONBLOCK: opening a named pipe must not wait for a writer; it changes nothing for a regular file.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd) {
    if (errno == ENOENT) return fd;
    throw std::system_error(errno, std::generic_category(), path.string());
  }
  if (::fstat(fd.get(), &info) != 0) throw std::system_error(errno, std::generic_category(), path.string());
  return fd;
}

bool ReadRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes, std::string& bytes) {
  bytes.clear();
  struct stat info {};
  const FileDescriptor fd = OpenForReading(path, info);
  if (!fd) return false;
  if (!S_ISREG(info.st_mode)) throw NotARegularFile(path);
  if (static_cast<std::uint64_t>(info.st_size) > maxBytes) throw LargerThan(path, maxBytes);
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), path.string());
    }
    if (got == 0) return true;
    if (bytes.size() + static_cast<std::uint64_t>(got) > maxBytes) {
      bytes.clear();
      throw LargerThan(path, maxBytes);
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace quillmox::app
