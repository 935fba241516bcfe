#pragma once
// Bytes that a streaming codec keeps back until later input decides what becomes of them (the text of
// a character reference whose ";" has not come yet, blanks that may turn out to end the text). Such a
// stretch has no bound, so past a bound in memory the bytes go to an unnamed temporary file; when no
// temporary file can be made they stay in memory.
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "core/text/StreamCodec.h"

namespace quillmox::text {

class THeldBytes {
 public:
  static constexpr std::size_t kMemoryBound = std::size_t{1} << 20;

  explicit THeldBytes(std::size_t memoryBound = kMemoryBound) : memoryBound_(memoryBound) {}

  void Append(std::string_view bytes);
  std::size_t Size() const { return memory_.size() + fileSize_; }
  bool Empty() const { return Size() == 0; }
  // Writes every held byte to the sink, in order, and holds nothing after.
  void MoveTo(IByteSink& sink);
  void Clear() {
    memory_.clear();
    fileSize_ = 0;
  }

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  std::size_t memoryBound_;
  std::string memory_;  // the first bytes; the rest follow in file_
  std::unique_ptr<std::FILE, FileCloser> file_;
  bool noFile_ = false;       // tmpfile failed once: memory only from then on
  std::size_t fileSize_ = 0;  // bytes of file_ in use, from its start
};

}  // namespace quillmox::text
