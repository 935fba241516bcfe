#include "core/crypto/FileHashes.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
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

// Below this size the three digests take turns over each chunk on the calling thread: starting
// threads would cost more than they save.
constexpr std::int64_t kThreadedFrom = std::int64_t{8} * 1024 * 1024;
constexpr std::int64_t kChunk = std::int64_t{4} * 1024 * 1024;
constexpr std::int64_t kSmallChunk = std::int64_t{64} * 1024;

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

// Owns a read-only mapping.
class TMapping {
 public:
  TMapping(int fd, std::size_t size) : size_(size) {
    void* view = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (view != MAP_FAILED) {
      view_ = static_cast<const std::uint8_t*>(view);
      ::madvise(view, size, MADV_SEQUENTIAL);
    }
  }
  TMapping(const TMapping&) = delete;
  TMapping& operator=(const TMapping&) = delete;
  ~TMapping() {
    if (view_ != nullptr) ::munmap(const_cast<std::uint8_t*>(view_), size_);
  }
  const std::uint8_t* View() const { return view_; }

 private:
  const std::uint8_t* view_ = nullptr;
  std::size_t size_;
};

TFileDigests DigestMapped(const std::uint8_t* view, std::int64_t size, const TFileHashOptions& options) {
  TMD5Digester md5;
  TSHA1Digester sha1;
  TCRC32Digester crc32;
  if (size < kThreadedFrom) {
    for (std::int64_t done = 0; done < size;) {
      if (Canceled(options)) throw EFileHashCanceled();
      const auto n = static_cast<std::size_t>(std::min(kSmallChunk, size - done));
      md5.Update(view + done, n);
      sha1.Update(view + done, n);
      crc32.Update(view + done, n);
      done += static_cast<std::int64_t>(n);
    }
    if (options.Progress) options.Progress(size, size);
    return {md5.Final(), sha1.Final(), crc32.Final()};
  }

  // Each digest walks the mapping on its own thread; progress is what the slowest has done.
  std::atomic<std::int64_t> done[3] = {0, 0, 0};
  std::atomic<bool> stop{false};
  std::exception_ptr failure[3];
  const auto walk = [&](int index, auto& digester) {
    try {
      for (std::int64_t at = 0; at < size;) {
        if (stop.load(std::memory_order_relaxed) || Canceled(options)) return;
        const auto n = static_cast<std::size_t>(std::min(kChunk, size - at));
        digester.Update(view + at, n);
        at += static_cast<std::int64_t>(n);
        done[index].store(at, std::memory_order_relaxed);
        if (index == 0 && options.Progress) {
          options.Progress(std::min({done[0].load(), done[1].load(), done[2].load()}), size);
        }
      }
    } catch (...) {
      failure[index] = std::current_exception();
      stop = true;
    }
  };
  {
    std::jthread sha1Thread([&] { walk(1, sha1); });
    std::jthread crc32Thread([&] { walk(2, crc32); });
    walk(0, md5);
  }
  for (const auto& f : failure) {
    if (f) std::rethrow_exception(f);
  }
  if (Canceled(options)) throw EFileHashCanceled();
  if (options.Progress) options.Progress(size, size);
  return {md5.Final(), sha1.Final(), crc32.Final()};
}

// For files that cannot be mapped (some network and FUSE file systems): one read pass, the three
// digests taking turns over each chunk.
TFileDigests DigestRead(int fd, const std::string& path, std::int64_t size, const TFileHashOptions& options) {
  TMD5Digester md5;
  TSHA1Digester sha1;
  TCRC32Digester crc32;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(kChunk));
  std::int64_t done = 0;
  for (;;) {
    if (Canceled(options)) throw EFileHashCanceled();
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw app::EReadError("Stream read error: " + text::FileNameToAnsi(path));
    if (n == 0) break;
    const auto count = static_cast<std::size_t>(n);
    md5.Update(buffer.data(), count);
    sha1.Update(buffer.data(), count);
    crc32.Update(buffer.data(), count);
    done += n;
    if (options.Progress) options.Progress(std::min(done, size), size);
  }
  return {md5.Final(), sha1.Final(), crc32.Final()};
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
  struct stat info {};
  const app::FileDescriptor fd = OpenRegularFile(path, info);
  TFileHashResult result;
  result.Size = info.st_size;
  result.ModifiedSeconds = info.st_mtim.tv_sec;
  result.ModifiedNanoseconds = static_cast<std::int32_t>(info.st_mtim.tv_nsec);
  if (result.Size == 0) {
    result.Digests = DigestMapped(nullptr, 0, options);
    return result;
  }
  const TMapping mapping(fd.get(), static_cast<std::size_t>(result.Size));
  result.Digests = mapping.View() != nullptr ? DigestMapped(mapping.View(), result.Size, options)
                                             : DigestRead(fd.get(), path, result.Size, options);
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
