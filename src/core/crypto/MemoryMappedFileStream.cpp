#include "core/crypto/MemoryMappedFileStream.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "core/text/AnsiText.h"

namespace quillmox::crypto {

TMemoryMappedReadOnlyFileStream::TMemoryMappedReadOnlyFileStream(const std::string& fileName,
                                                                 const std::string& mappingName)
    : FFileName(fileName), FMappingName(mappingName) {
  FFileHandle = app::FileDescriptor(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (!FFileHandle || ::fstat(FFileHandle.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    throw app::EFOpenError("Error opening " + text::FileNameToAnsi(FFileName));
  }
  // Sizes and positions of this stream are 32-bit; a larger file cannot be served at all (its
  // size would read as negative and every read as empty), so it is refused like a failed mapping.
  if (info.st_size <= 0 || info.st_size > std::numeric_limits<std::int32_t>::max()) {
    throw app::EFOpenError("Error creating file mapping object " + text::FileNameToAnsi(FMappingName));
  }
  FMapSize = static_cast<std::uint32_t>(info.st_size);
  FSize = static_cast<std::int32_t>(info.st_size);
  void* view = ::mmap(nullptr, FMapSize, PROT_READ, MAP_SHARED, FFileHandle.get(), 0);
  if (view == MAP_FAILED) {
    throw app::EFOpenError("Error creating file mapping object " + text::FileNameToAnsi(FMappingName));
  }
  FView = static_cast<const std::uint8_t*>(view);
  // The digest goes through the file once from start to end; the view's pages are the file's pages
  // in the page cache that the reads are served from, so asking for them early reads ahead.
  ::madvise(view, FMapSize, MADV_SEQUENTIAL | MADV_WILLNEED);
  FPosition = 0;
}

TMemoryMappedReadOnlyFileStream::~TMemoryMappedReadOnlyFileStream() {
  if (FView != nullptr) ::munmap(const_cast<std::uint8_t*>(FView), FMapSize);
}

std::int64_t TMemoryMappedReadOnlyFileStream::Read(void* buffer, std::int64_t count) {
  if (FPosition < 0 || count < 0) return 0;
  const std::int64_t available = FSize - FPosition;
  if (available <= 0) return 0;
  const std::int64_t n = std::min(count, available);
  // The bytes of the view's pages come through the kernel, not by a copy from the view: a file
  // that another process cuts short under the view would end this one with SIGBUS at the copy,
  // while the read merely comes up short.
  auto* out = static_cast<char*>(buffer);
  for (std::int64_t done = 0; done < n;) {
    const ssize_t got = ::pread(FFileHandle.get(), out + done, static_cast<std::size_t>(n - done), FPosition + done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw app::EReadError("Stream read error: " + text::FileNameToAnsi(FFileName));
    if (got == 0) {
      throw app::EReadError("Stream read error: \"" + text::FileNameToAnsi(FFileName) +
                            "\" became shorter while it was read");
    }
    done += got;
  }
  FPosition += n;
  return n;
}

std::int64_t TMemoryMappedReadOnlyFileStream::Write(const void*, std::int64_t) {
  throw app::EWriteError("Could not write read only MapOfFile");
}

std::int64_t TMemoryMappedReadOnlyFileStream::Seek(std::int64_t offset, int origin) {
  switch (origin) {
    case app::soFromBeginning:
      FPosition = offset;
      break;
    case app::soFromCurrent:
      FPosition += offset;
      break;
    case app::soFromEnd:
      FPosition = FSize + offset;
      break;
    default:
      break;
  }
  return FPosition;
}

void TMemoryMappedReadOnlyFileStream::SetSize(std::int64_t) {
  throw EFSizeUnChangable(std::string("Could not change the read only MapOfFile's size.") + "");
}

}  // namespace quillmox::crypto
