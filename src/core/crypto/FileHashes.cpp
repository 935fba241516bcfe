#include "core/crypto/FileHashes.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/app/FileDescriptor.h"
#include "core/app/Stream.h"
#include "core/crypto/MD5Hash.h"
#include "core/crypto/md5.h"
#include "core/text/AnsiText.h"
#include "core/text/Hex.h"

namespace quillmox::crypto {
namespace {

// Files are read in pieces of this size into a few buffers that are used again and again, so the
// memory a hash takes does not grow with the file. From kThreadedHashFrom on, a reading thread fills
// the buffers while the three digests work on the pieces before on threads of their own.
constexpr std::size_t kPiece = std::size_t{1024} * 1024;
constexpr std::size_t kBuffers = 4;

class TMD5Digester {
 public:
  TMD5Digester() { MD5Init(context_); }
  void Update(const std::uint8_t* data, std::size_t count) {
    while (count > 0) {
      const auto piece = static_cast<std::uint32_t>(std::min<std::size_t>(count, 1u << 30));
      MD5Update(context_, data, piece);
      data += piece;
      count -= piece;
    }
  }
  std::string Final() { return DigestToUpperHex(MD5Final(context_)); }

 private:
  TMD5Context context_;
};

class TSHA1Digester {
 public:
  TSHA1Digester() : context_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha1(), nullptr) != 1)
      throw std::runtime_error("SHA-1 is not available");
  }
  void Update(const std::uint8_t* data, std::size_t count) {
    if (EVP_DigestUpdate(context_.get(), data, count) != 1) throw std::runtime_error("SHA-1 update failed");
  }
  std::string Final() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context_.get(), digest, &length) != 1) throw std::runtime_error("SHA-1 failed");
    return text::UpperHex(std::string_view(reinterpret_cast<const char*>(digest), length));
  }

 private:
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context_;
};

class TCRC32Digester {
 public:
  void Update(const std::uint8_t* data, std::size_t count) { crc_ = crc32_z(crc_, data, count); }
  std::string Final() const {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08lX", static_cast<unsigned long>(crc_));
    return hex;
  }

 private:
  uLong crc_ = crc32_z(0L, Z_NULL, 0);
};

bool Canceled(const TFileHashOptions& options) {
  return options.Cancel != nullptr && options.Cancel->load(std::memory_order_relaxed);
}

[[noreturn]] void ReadFailed(const std::string& path) {
  throw app::EReadError("Stream read error: " + text::FileNameToAnsi(path));
}

// Fills the buffer from the file as far as it goes; less only at the end of the file.
std::size_t ReadPiece(int fd, std::uint8_t* buffer, std::size_t size, const std::string& path) {
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t n = ::read(fd, buffer + filled, size - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ReadFailed(path);
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  return filled;
}

// A file that ends before the size it had when it was opened was cut while it was read; its
// digests would be those of bytes that were never the file. A file whose size still reads the
// same was not cut: the kernel's files (sysfs, procfs) report a size that is only an estimate of
// their content, and md5sum hashes what they give.
void CheckNotCut(int fd, std::int64_t read, std::int64_t sizeAtOpen, const std::string& path) {
  if (read >= sizeAtOpen) return;
  struct stat now {};
  const bool sizeUnchanged = ::fstat(fd, &now) == 0 && now.st_size == sizeAtOpen;
  if (!sizeUnchanged) {
    throw app::EReadError("Stream read error: \"" + text::FileNameToAnsi(path) +
                          "\" became shorter while it was read (" + std::to_string(read) + " of " +
                          std::to_string(sizeAtOpen) + " bytes)");
  }
}

struct TDigests {
  TMD5Digester MD5;
  TSHA1Digester SHA1;
  TCRC32Digester CRC32;
  TFileDigests Final() { return {MD5.Final(), SHA1.Final(), CRC32.Final()}; }
};

// One thread: read a piece, let the three digests take it in turn. For small files, and for
// files that report no size (those of /proc), read up to their end.
// `buffer` holds kPiece bytes.
std::int64_t DigestOnOneThread(int fd, const std::string& path, const TFileHashOptions& options, TDigests& digests,
                               std::uint8_t* buffer) {
  std::int64_t done = 0;
  for (;;) {
    if (Canceled(options)) throw EFileHashCanceled();
    const std::size_t n = ReadPiece(fd, buffer, kPiece, path);
    digests.MD5.Update(buffer, n);
    digests.SHA1.Update(buffer, n);
    digests.CRC32.Update(buffer, n);
    done += static_cast<std::int64_t>(n);
    if (n < kPiece) break;  // ReadPiece saw the end: no read more to find it again
  }
  return done;
}

// The buffers between the reading thread and the digest threads. Piece n goes into buffer
// n % count; the reader fills a buffer again only when every digest is done with it.
class TBufferRing {
 public:
  TBufferRing(std::size_t count, std::size_t size, int digests) : slots_(count), digests_(digests) {
    // Not cleared: every piece is read into its buffer before a digest sees it.
    for (TSlot& slot : slots_) slot.Bytes = std::make_unique_for_overwrite<std::uint8_t[]>(size);
  }

  // The buffer for piece n, or null once stopped.
  std::uint8_t* ForWriting(std::uint64_t n) {
    std::unique_lock lock(mutex_);
    TSlot& slot = Slot(n);
    freed_.wait(lock, [&] { return stopped_ || slot.Pending == 0; });
    return stopped_ ? nullptr : slot.Bytes.get();
  }
  void Written(std::uint64_t n, std::size_t count, bool last) {
    {
      const std::lock_guard lock(mutex_);
      TSlot& slot = Slot(n);
      slot.Piece = n;
      slot.Count = count;
      slot.Last = last;
      slot.Pending = digests_;
    }
    filled_.notify_all();
  }
  // Piece n once it is written; false once stopped.
  bool ForReading(std::uint64_t n, const std::uint8_t*& data, std::size_t& count, bool& last) {
    std::unique_lock lock(mutex_);
    TSlot& slot = Slot(n);
    filled_.wait(lock, [&] { return stopped_ || (slot.Pending > 0 && slot.Piece == n); });
    if (stopped_) return false;
    data = slot.Bytes.get();
    count = slot.Count;
    last = slot.Last;
    return true;
  }
  void Done(std::uint64_t n) {
    bool free = false;
    {
      const std::lock_guard lock(mutex_);
      free = --Slot(n).Pending == 0;
    }
    // Only the last digest of a piece wakes the reader, and nobody else waits for a free buffer.
    if (free) freed_.notify_one();
  }
  void Stop() {
    {
      const std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    filled_.notify_all();
    freed_.notify_all();
  }

 private:
  struct TSlot {
    std::unique_ptr<std::uint8_t[]> Bytes;
    std::uint64_t Piece = 0;
    std::size_t Count = 0;
    bool Last = false;
    int Pending = 0;  // digests still to take the piece
  };
  TSlot& Slot(std::uint64_t n) { return slots_[n % slots_.size()]; }

  std::mutex mutex_;
  std::condition_variable filled_;  // the digests wait here for pieces
  std::condition_variable freed_;   // the reader waits here for a buffer
  std::vector<TSlot> slots_;
  int digests_;
  bool stopped_ = false;
};

// The calling thread reads, each digest runs on a thread of its own; the whole takes about as
// long as the slowest digest (MD5). Progress is what all three have done.
std::int64_t DigestOnFourThreads(int fd, const std::string& path, std::int64_t size, const TFileHashOptions& options,
                                 TDigests& digests) {
  TBufferRing ring(kBuffers, kPiece, 3);
  std::atomic<std::int64_t> done[3] = {0, 0, 0};
  std::exception_ptr failure[3];
  const auto digest = [&](int index, auto& digester) {
    try {
      const std::uint8_t* data = nullptr;
      std::size_t count = 0;
      bool last = false;
      for (std::uint64_t n = 0; ring.ForReading(n, data, count, last); ++n) {
        digester.Update(data, count);
        ring.Done(n);
        done[index].fetch_add(static_cast<std::int64_t>(count), std::memory_order_relaxed);
        if (index == 0 && options.Progress) {
          const std::int64_t all = std::min({done[0].load(), done[1].load(), done[2].load()});
          options.Progress(all, std::max(all, size));
        }
        if (last) return;
      }
    } catch (...) {
      failure[index] = std::current_exception();
      ring.Stop();
    }
  };
  std::int64_t read = 0;
  std::exception_ptr readFailure;
  {
    std::vector<std::jthread> threads;
    // Destroyed before the threads are joined: unless the last piece went out, the digests are
    // told to stop, or they would wait for pieces that never come.
    struct TStopUnlessFinished {
      TBufferRing& Ring;
      bool Finished = false;
      ~TStopUnlessFinished() {
        if (!Finished) Ring.Stop();
      }
    } stopper{ring};
    try {
      threads.emplace_back([&] { digest(0, digests.MD5); });
      threads.emplace_back([&] { digest(1, digests.SHA1); });
      threads.emplace_back([&] { digest(2, digests.CRC32); });
      for (std::uint64_t n = 0;; ++n) {
        if (Canceled(options)) throw EFileHashCanceled();
        std::uint8_t* buffer = ring.ForWriting(n);
        if (buffer == nullptr) break;  // a digest failed
        const std::size_t count = ReadPiece(fd, buffer, kPiece, path);
        read += static_cast<std::int64_t>(count);
        const bool last = count < kPiece;
        if (last) CheckNotCut(fd, read, size, path);
        ring.Written(n, count, last);
        if (last) break;
      }
      stopper.Finished = true;
    } catch (...) {
      readFailure = std::current_exception();
    }
  }
  if (readFailure) std::rethrow_exception(readFailure);
  for (const auto& f : failure) {
    if (f) std::rethrow_exception(f);
  }
  return read;
}

app::FileDescriptor OpenRegularFile(const std::string& path, struct stat& info) {
  // O_NONBLOCK keeps a named pipe from blocking the open; it changes nothing for regular files.
  app::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) {
    throw app::EFOpenError("Cannot open file \"" + text::FileNameToAnsi(path) + "\". " + std::strerror(errno));
  }
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    throw app::EFOpenError("Cannot open file \"" + text::FileNameToAnsi(path) + "\". Not a regular file");
  }
  return fd;
}

}  // namespace

TPathKind KindOfPath(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return TPathKind::Unreadable;
  if (S_ISDIR(info.st_mode)) return TPathKind::Directory;
  if (S_ISREG(info.st_mode)) return TPathKind::RegularFile;
  return TPathKind::Other;
}

TFileHashResult HashFile(const std::string& path, const TFileHashOptions& options) {
  return TFileHasher().Hash(path, options);
}

TFileHashResult TFileHasher::Hash(const std::string& path, const TFileHashOptions& options) {
  struct stat info {};
  const app::FileDescriptor fd = OpenRegularFile(path, info);
  ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  TFileHashResult result;
  result.ModifiedSeconds = info.st_mtim.tv_sec;
  result.ModifiedNanoseconds = static_cast<std::int32_t>(info.st_mtim.tv_nsec);
  TDigests digests;
  if (info.st_size >= kThreadedHashFrom) {
    result.Size = DigestOnFourThreads(fd.get(), path, info.st_size, options, digests);
  } else {
    if (!buffer_) buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(kPiece);
    result.Size = DigestOnOneThread(fd.get(), path, options, digests, buffer_.get());
  }
  CheckNotCut(fd.get(), result.Size, info.st_size, path);
  if (Canceled(options)) throw EFileHashCanceled();
  // The last report comes once every digest has the whole file (MD5's thread, which reports on
  // the way, may take its last piece before the others), and counts what the file really held.
  if (options.Progress) options.Progress(result.Size, result.Size);
  result.Digests = digests.Final();
  return result;
}

std::string SHA1Hex(std::string_view bytes) {
  TSHA1Digester sha1;
  sha1.Update(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return sha1.Final();
}

std::string CRC32Hex(std::string_view bytes) {
  TCRC32Digester crc32;
  crc32.Update(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return crc32.Final();
}

std::string FileSHA1Hex(const std::string& path) { return HashFile(path).Digests.SHA1; }
std::string FileCRC32Hex(const std::string& path) { return HashFile(path).Digests.CRC32; }

}  // namespace quillmox::crypto
