#include "core/request/CapturedBody.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace quillmox::request {
namespace {

std::string TemporaryDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

// A file no other process can open: without a name where the file system allows it, otherwise
// unlinked at once.
app::FileDescriptor NamelessFile() {
  const std::string dir = TemporaryDirectory();
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::string name = dir + "/quillmox-body-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
  }
  if (fd < 0)
    throw std::runtime_error("cannot make a temporary file for an answer body: " + std::string(std::strerror(errno)));
  return app::FileDescriptor(fd);
}

void WriteAll(int fd, std::string_view bytes, std::uint64_t offset) {
  while (!bytes.empty()) {
    const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) throw std::runtime_error("cannot keep an answer body: " + std::string(std::strerror(errno)));
    bytes.remove_prefix(static_cast<std::size_t>(written));
    offset += static_cast<std::uint64_t>(written);
  }
}

}  // namespace

void TCapturedBody::TWriter::Restart() {
  memory_.clear();
  file_.Reset();
  size_ = 0;
}

void TCapturedBody::TWriter::Append(std::string_view bytes) {
  if (bytes.empty()) return;
  if (!file_ && memory_.size() + bytes.size() <= kInMemoryBytes) {
    memory_.append(bytes);
    size_ += bytes.size();
    return;
  }
  if (!file_) {
    file_ = NamelessFile();
    WriteAll(file_.get(), memory_, 0);
    std::string().swap(memory_);
  }
  WriteAll(file_.get(), bytes, size_);
  size_ += bytes.size();
}

std::shared_ptr<const TCapturedBody> TCapturedBody::TWriter::Finish() {
  std::shared_ptr<const TCapturedBody> body(
      new TCapturedBody(std::exchange(memory_, {}), std::exchange(file_, {}), std::exchange(size_, 0)));
  return body;
}

std::shared_ptr<const TCapturedBody> TCapturedBody::FromBytes(std::string bytes) {
  const std::uint64_t size = bytes.size();
  return std::shared_ptr<const TCapturedBody>(new TCapturedBody(std::move(bytes), {}, size));
}

std::string TCapturedBody::Read(std::uint64_t offset, std::size_t count) const {
  if (offset >= size_) return {};
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
  if (!file_) return memory_.substr(static_cast<std::size_t>(offset), n);
  std::string bytes(n, '\0');
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(file_.get(), bytes.data() + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw std::runtime_error("cannot read a kept answer body: " + std::string(std::strerror(errno)));
    done += static_cast<std::size_t>(got);
  }
  return bytes;
}

std::string TCapturedBody::All(std::uint64_t limit) const {
  if (size_ > limit) throw std::length_error("the answer body is too large to read whole");
  return Read(0, static_cast<std::size_t>(size_));
}

}  // namespace quillmox::request
