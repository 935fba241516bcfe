/*
 * Turns a stream or file into an MD5 digest by feeding it chunk by chunk to the context of md5.h.
 * MD5FileHex calls MD5File, which picks the mapped or the plain file stream by the access asked
 * for and the file's size, then hands it to MD5Stream. That function knows only the TStream
 * interface, so both ways share one read loop. An empty stream is told by a false return with the
 * digest untouched, not by an exception.
 */
#include "core/crypto/MD5Hash.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "core/app/FileDescriptor.h"
#include "core/crypto/MemoryMappedFileStream.h"
#include "core/text/AnsiText.h"
#include "core/text/Hex.h"

namespace quillmox::crypto {
namespace {

constexpr std::int64_t kMappedChunk = 4096;
constexpr std::int64_t kStreamChunk = std::int64_t{4} * 1024 * 1024;

// Puts the stream back at a position when it goes out of scope.
class PositionKeeper {
 public:
  PositionKeeper(app::TStream& stream, std::int64_t position) : stream_(stream), position_(position) {}
  PositionKeeper(const PositionKeeper&) = delete;
  PositionKeeper& operator=(const PositionKeeper&) = delete;
  ~PositionKeeper() {
    try {
      stream_.Seek(position_, app::soFromBeginning);
    } catch (...) {
      // A stream that cannot seek back has already failed the digest; that error is the one to see.
    }
  }

 private:
  app::TStream& stream_;
  std::int64_t position_;
};

}  // namespace

bool MD5Stream(app::TStream& stream, std::int64_t chunkSize, TMD5Digest& digest) {
  if (chunkSize <= 0) throw std::invalid_argument("MD5Stream needs a positive chunk size");
  const std::int64_t size = stream.Size();
  const std::int64_t position = stream.Position();
  if (size == 0) return false;
  // The buffer is never larger than the stream: 10 bytes read with a 4 MiB chunk size need a
  // buffer of 10.
  const std::int64_t chunk = std::min(chunkSize, size);
  TMD5Context context;
  MD5Init(context);
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::max<std::int64_t>(chunk, 1)));
  PositionKeeper keeper(stream, position);
  stream.Seek(0, app::soFromBeginning);
  std::int64_t total = 0;
  for (;;) {
    const std::int64_t n = stream.Read(buffer.data(), chunk);
    if (n <= 0) break;
    total += n;
    for (std::int64_t done = 0; done < n;) {
      // MD5Update takes a 32-bit count, so a very large read is split: 3 GiB goes in as three
      // pieces of 1 GiB.
      const auto piece = static_cast<std::uint32_t>(std::min<std::int64_t>(n - done, 1 << 30));
      MD5Update(context, buffer.data() + done, piece);
      done += piece;
    }
    // Stops as soon as the size taken at the start is reached, which saves a last read that would
    // only report the end.
    if (total == size) break;
  }
  digest = MD5Final(context);
  return true;
}

// A file that cannot be opened gives false here, so under maAuto it goes to the mapped stream,
// whose constructor raises the open error.
bool FileTooLargeToBeMapped(const std::string& fileName) {
  const app::FileDescriptor fd(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0) return false;
  return info.st_size > std::numeric_limits<std::int32_t>::max();
}

std::string MappingNameFor(const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of('/');
  return (slash == std::string::npos ? fileName : fileName.substr(slash + 1)) + "_MAPPED_FOR_MD5";
}

bool MD5File(const std::string& fileName, TMD5Digest& digest, TMD5FileAccess access) {
  const bool tooLarge = FileTooLargeToBeMapped(fileName);
  // 2,147,483,647 bytes are still mapped, one byte more is streamed. An empty file also goes to
  // the mapped stream, which refuses it with EFOpenError, while maStream makes MD5File return
  // false.
  if (access == maAuto) access = tooLarge ? maStream : maMapped;
  if (access == maMapped) {
    if (tooLarge) {
      throw EMD5HashFileSizeIsTooLargeToBeMapped(
          "The file is large than 2 GBytes, so that could not be mapped in memory.\r\n" +
          text::FileNameToAnsi(fileName));
    }
    TMemoryMappedReadOnlyFileStream stream(fileName, MappingNameFor(fileName));
    return MD5Stream(stream, kMappedChunk, digest);
  }
  if (access == maStream) {
    // POSIX has no share modes: other processes are not kept from writing while the digest runs.
    app::TFileStream stream(fileName, app::TFileStream::Mode::OpenRead);
    ::posix_fadvise(stream.Handle(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return MD5Stream(stream, kStreamChunk, digest);
  }
  throw std::invalid_argument("Unknown file access for MD5File");
}

std::string DigestToUpperHex(const TMD5Digest& digest) {
  return text::UpperHex(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

std::string MD5FileHex(const std::string& fileName, TMD5FileAccess access) {
  std::string result;
  try {
    TMD5Digest digest;
    // The digest starts uninitialized and is filled only when MD5File returns true, so it must not
    // be rendered otherwise.
    if (MD5File(fileName, digest, access)) result = DigestToUpperHex(digest);
  } catch (const EMD5HashError&) {
    result.clear();
  }
  return result;
}

}  // namespace quillmox::crypto
