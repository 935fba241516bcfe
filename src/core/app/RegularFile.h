#pragma once
// Reading files that other hands may have swapped for something else: only a regular file of a
// bounded size is read, so a named pipe, a device or a huge file never hangs the reader or fills
// its memory.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "core/app/FileDescriptor.h"

namespace quillmox::app {

// A file refused before (or while) it is read; what() names it and says why (ANSI text).
class EFileRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The most the profile files and a key file may hold.
inline constexpr std::uint64_t kMaxProfileFileBytes = std::uint64_t{64} << 20;
inline constexpr std::uint64_t kMaxKeyFileBytes = std::uint64_t{64} << 20;

// The whole file, when it is a regular file (symbolic links followed) of at most maxBytes bytes;
// read up to its end, whatever size it reports. False when it does not exist. Throws EFileRefused
// for anything else (a directory, a named pipe, a device, a socket) and for a file longer than
// maxBytes, also one that grows past it while it is read; std::system_error for other errors.
bool ReadRegularFile(const std::filesystem::path& path, std::uint64_t maxBytes, std::string& bytes);

// The file name as messages write it: in double quotes, as ANSI text.
std::string QuotedFileName(const std::filesystem::path& path);

// The file opened for reading without waiting (a named pipe without a writer does not block the
// open), with what fstat says of it in `info`; an empty descriptor when it does not exist. Throws
// std::system_error for any other failure.
FileDescriptor OpenForReading(const std::filesystem::path& path, struct stat& info);

// The refusals, each naming the file.
EFileRefused NotARegularFile(const std::filesystem::path& path);
// A file that is there but cannot be read (no permission, a loop of links): `"path" cannot be read:
// Permission denied`.
EFileRefused CannotRead(const std::filesystem::path& path, std::error_code error);
EFileRefused LargerThan(const std::filesystem::path& path, std::uint64_t maxBytes);

// A byte count for messages: "64 MiB" when it is a whole number of MiB, else "1000 bytes".
std::string ByteCountText(std::uint64_t bytes);

}  // namespace quillmox::app
