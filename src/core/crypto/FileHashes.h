#pragma once
// The MD5, SHA-1 and CRC-32 of a file in one pass: the file is read with ordinary reads in large
// pieces into a few buffers that are used again, and for larger files the three digests run side
// by side on threads of their own while the next piece is read, so the whole takes about as long
// as the slowest digest (MD5) alone and a few MiB of memory, whatever the file's size. A file that
// shrinks meanwhile is a read error, never a crash, as it would be through a mapping.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillmox::crypto {

// From this size on a file's three digests run on threads of their own while the next piece is read.
inline constexpr std::int64_t kThreadedHashFrom = std::int64_t{8} * 1024 * 1024;

// Upper-case hex: 32, 40 and 8 digits. An empty file has the digests of empty input.
struct TFileDigests {
  std::string MD5;
  std::string SHA1;
  std::string CRC32;
};

struct TFileHashResult {
  TFileDigests Digests;
  std::int64_t Size = 0;
  std::int64_t ModifiedSeconds = 0;  // last modification, seconds since the Unix epoch
  std::int32_t ModifiedNanoseconds = 0;
};

struct TFileHashOptions {
  // Bytes done by all three digests and the file's size; called on the hashing threads, now and then.
  std::function<void(std::int64_t done, std::int64_t total)> Progress;
  // Checked between chunks; when it becomes true the hashing stops with EFileHashCanceled.
  const std::atomic<bool>* Cancel = nullptr;
};

class EFileHashCanceled : public std::runtime_error {
 public:
  EFileHashCanceled() : std::runtime_error("Canceled") {}
};

enum class TPathKind { Unreadable, Directory, RegularFile, Other };
// What the path names, following symbolic links; Unreadable when its attributes cannot be read.
TPathKind KindOfPath(const std::string& path);

// Digests of the file at `path` (used whole, whatever its length), read up to its end also when
// it reports a size of 0 (the files of /proc); Size is the count of bytes hashed. Raises
// app::EFOpenError when the file cannot be opened or is no regular file, app::EReadError when it
// cannot be read or ends before the size it had when it was opened, and EFileHashCanceled.
TFileHashResult HashFile(const std::string& path, const TFileHashOptions& options = {});

// HashFile for many files in turn: the files read on one thread (all below the size from which the
// digests get threads of their own) go through one buffer kept from file to file, since for small
// files a fresh buffer each time costs more than their digests. Not for two threads at once.
class TFileHasher {
 public:
  TFileHashResult Hash(const std::string& path, const TFileHashOptions& options = {});

 private:
  std::unique_ptr<std::uint8_t[]> buffer_;  // made on first use, never cleared: reads fill it
};

// One digest of bytes in memory, in the same upper-case hex.
std::string SHA1Hex(std::string_view bytes);
std::string CRC32Hex(std::string_view bytes);

// One digest of a file (from the same single pass as HashFile).
std::string FileSHA1Hex(const std::string& path);
std::string FileCRC32Hex(const std::string& path);

}  // namespace quillmox::crypto
