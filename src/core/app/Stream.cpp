/*
 * Implements the byte streams over a string in memory and over a POSIX descriptor. The base-class
 * helpers rest on the virtual Read, Write and Seek. The memory stream keeps its own position,
 * while the file stream leaves it to the kernel. Read and Write report trouble as a short count,
 * which ReadBuffer and WriteBuffer turn into exceptions.
 */
#include "core/app/Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/text/AnsiText.h"

namespace quillmox::app {

// Moves the shared position to the end and back, so nothing else may use the stream during the
// call.
std::int64_t TStream::Size() {
  const std::int64_t position = Seek(0, soFromCurrent);
  const std::int64_t size = Seek(0, soFromEnd);
  Seek(position, soFromBeginning);
  return size;
}

// A negative count throws as well, since both streams' Read returns 0 for it.
void TStream::ReadBuffer(void* buffer, std::int64_t count) {
  if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

// ---- TMemoryStream ----

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
  const auto size = static_cast<std::int64_t>(data_.size());
  if (count <= 0 || position_ < 0 || position_ >= size) return 0;
  const std::int64_t n = std::min(count, size - position_);
  std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0 || position_ < 0) return 0;
  const std::int64_t end = position_ + count;
  // With 4 bytes held and the position at 10, writing 3 bytes grows the data to 13 and leaves
  // bytes 4 to 9 zero.
  if (end > static_cast<std::int64_t>(data_.size())) data_.resize(static_cast<std::size_t>(end), '\0');
  std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(count));
  position_ = end;
  return count;
}

// The result is not clamped: a position before 0 or past the end is kept, and Read and Write check
// for it. An unknown origin leaves the position alone.
std::int64_t TMemoryStream::Seek(std::int64_t offset, int origin) {
  switch (origin) {
    case soFromBeginning:
      position_ = offset;
      break;
    case soFromCurrent:
      position_ += offset;
      break;
    case soFromEnd:
      position_ = static_cast<std::int64_t>(data_.size()) + offset;
      break;
    default:
      break;
  }
  return position_;
}

void TMemoryStream::SetSize(std::int64_t size) {
  data_.resize(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)), '\0');
  position_ = std::min(position_, static_cast<std::int64_t>(data_.size()));
}

// The exchange leaves the data empty and the position is back at 0, so the stream can be filled
// again.
std::string TMemoryStream::TakeBytes() {
  position_ = 0;
  return std::exchange(data_, std::string());
}

// ---- TFileStream ----

TFileStream::TFileStream(const std::string& fileName, Mode mode) : fileName_(fileName) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::OpenRead:
      flags |= O_RDONLY;
      break;
    case Mode::OpenReadWrite:
      flags |= O_RDWR;
      break;
    case Mode::Create:
      flags |= O_RDWR | O_CREAT | O_TRUNC;
      break;
  }
  fd_ = FileDescriptor(::open(fileName.c_str(), flags, 0666));
  if (!fd_) {
    const char* verb = mode == Mode::Create ? "Cannot create file \"" : "Cannot open file \"";
    throw EFOpenError(verb + text::FileNameToAnsi(fileName) + "\". " + std::strerror(errno));
  }
  // open() accepts a directory for reading, so that case has to be caught here.
  struct stat info {};
  if (::fstat(fd_.get(), &info) == 0 && S_ISDIR(info.st_mode)) {
    throw EFOpenError("Cannot open file \"" + text::FileNameToAnsi(fileName) + "\". " + std::strerror(EISDIR));
  }
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
  auto* out = static_cast<char*>(buffer);
  std::int64_t done = 0;
  // One read() may return less than asked, so the loop goes on until the count, the end of the
  // file or an error. An error after some bytes returns those bytes; one before any returns 0,
  // just like the end.
  while (done < count) {
    const ssize_t n =
        ::read(fd_.get(), out + done, static_cast<std::size_t>(std::min<std::int64_t>(count - done, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
  const auto* in = static_cast<const char*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    const ssize_t n =
        ::write(fd_.get(), in + done, static_cast<std::size_t>(std::min<std::int64_t>(count - done, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, int origin) {
  const int whence = origin == soFromBeginning ? SEEK_SET : origin == soFromCurrent ? SEEK_CUR : SEEK_END;
  // An origin outside 0 to 2 would have become SEEK_END above, so it is caught first and only
  // reports the position.
  if (origin < soFromBeginning || origin > soFromEnd) return ::lseek(fd_.get(), 0, SEEK_CUR);
  return ::lseek(fd_.get(), offset, whence);
}

void TFileStream::SetSize(std::int64_t size) {
  if (::ftruncate(fd_.get(), size) != 0) {
    throw EStreamError("Cannot change the size of \"" + text::FileNameToAnsi(fileName_) + "\". " +
                       std::strerror(errno));
  }
  // ftruncate() leaves the file offset where it was; a write from beyond the new end would leave a
  // gap of zeros.
  if (Position() > size) Seek(size, soFromBeginning);
}

}  // namespace quillmox::app
