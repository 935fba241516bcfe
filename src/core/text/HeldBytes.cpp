#include "core/text/HeldBytes.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace quillmox::text {

void THeldBytes::Append(std::string_view bytes) {
  if (fileSize_ == 0 && (noFile_ || memory_.size() + bytes.size() <= memoryBound_)) {
    memory_.append(bytes);
    return;
  }
  if (!file_ && !noFile_) {
    file_.reset(std::tmpfile());
    noFile_ = !file_;
    if (noFile_) {
      memory_.append(bytes);
      return;
    }
  }
  const std::size_t room = memoryBound_ > memory_.size() && fileSize_ == 0 ? memoryBound_ - memory_.size() : 0;
  memory_.append(bytes.substr(0, room));
  bytes.remove_prefix(room);
  if (std::fseek(file_.get(), static_cast<long>(fileSize_), SEEK_SET) != 0 ||
      std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) {
    throw std::runtime_error("Cannot write a temporary file");
  }
  fileSize_ += bytes.size();
}

void THeldBytes::MoveTo(IByteSink& sink) {
  if (!memory_.empty()) sink.Write(memory_);
  if (fileSize_ > 0) {
    if (std::fflush(file_.get()) != 0 || std::fseek(file_.get(), 0, SEEK_SET) != 0) {
      throw std::runtime_error("Cannot read a temporary file");
    }
    std::vector<char> piece(std::min(fileSize_, std::size_t{64} * 1024));
    for (std::size_t left = fileSize_; left > 0;) {
      const std::size_t n = std::fread(piece.data(), 1, std::min(left, piece.size()), file_.get());
      if (n == 0) throw std::runtime_error("Cannot read a temporary file");
      sink.Write(std::string_view(piece.data(), n));
      left -= n;
    }
  }
  Clear();
}

}  // namespace quillmox::text
