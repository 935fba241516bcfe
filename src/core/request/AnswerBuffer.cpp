#include "core/request/AnswerBuffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace quillmox::request {

// A block's memory comes from the system and goes back to it when the block is destroyed. From
// the allocator it might not: once blocks of this size have been freed, it serves the next ones
// from its heap and keeps them there when they are freed in the order they were taken, so joining
// the body would hold the blocks and the joined string at once after all.
class TAnswerBuffer::TBlock {
 public:
  explicit TBlock(std::size_t capacity) : capacity_(capacity) {
    void* pages = mmap(nullptr, capacity_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char*>(pages);
  }
  ~TBlock() { munmap(data_, capacity_); }
  TBlock(const TBlock&) = delete;
  TBlock& operator=(const TBlock&) = delete;

  // As many of the bytes as fit; how many that was.
  std::size_t Put(std::string_view bytes) {
    const std::size_t count = std::min(bytes.size(), capacity_ - size_);
    std::memcpy(data_ + size_, bytes.data(), count);
    size_ += count;
    return count;
  }
  bool Full() const { return size_ == capacity_; }
  std::string_view Bytes() const { return {data_, size_}; }

 private:
  char* data_ = nullptr;
  std::size_t capacity_;
  std::size_t size_ = 0;
};

TAnswerBuffer::TAnswerBuffer(std::string front, TAnswerBufferSizes sizes)
    : joined_(std::move(front)), frontSize_(joined_.size()), sizes_(sizes) {
  sizes_.Block = std::max<std::size_t>(sizes_.Block, 1);
}

TAnswerBuffer::~TAnswerBuffer() = default;

void TAnswerBuffer::Restart() {
  joined_.resize(frontSize_);
  blocks_.clear();
  blockBytes_ = 0;
}

bool TAnswerBuffer::Append(std::string_view bytes) {
  if (blocks_.empty()) {
    const std::size_t room = joined_.capacity() - joined_.size();
    if (bytes.size() <= room || joined_.size() - frontSize_ + bytes.size() <= sizes_.Direct) {
      joined_.append(bytes);
      return true;
    }
    // The string is never to move once it is large: what it still has room for is filled, the
    // rest goes into blocks.
    joined_.append(bytes.substr(0, room));
    bytes.remove_prefix(room);
  }
  while (!bytes.empty()) {
    if (blocks_.empty() || blocks_.back()->Full()) blocks_.push_back(std::make_unique<TBlock>(sizes_.Block));
    const std::size_t put = blocks_.back()->Put(bytes);
    blockBytes_ += put;
    bytes.remove_prefix(put);
  }
  return true;
}

void TAnswerBuffer::Expect(std::size_t bytes) {
  if (!blocks_.empty() || joined_.capacity() - joined_.size() >= bytes) return;
  try {
    joined_.reserve(joined_.size() + bytes);
  } catch (const std::bad_alloc&) {
    // Without the room the body goes the way of one of unknown length.
  }
}

std::size_t TAnswerBuffer::BodySize() const { return joined_.size() - frontSize_ + blockBytes_; }

std::string TAnswerBuffer::Take() {
  if (!blocks_.empty()) {
    joined_.reserve(joined_.size() + blockBytes_);
    for (std::unique_ptr<TBlock>& block : blocks_) {
      joined_.append(block->Bytes());
      block.reset();
    }
    blocks_.clear();
    blockBytes_ = 0;
  }
  frontSize_ = 0;
  std::string joined = std::move(joined_);
  joined_.clear();
  return joined;
}

}  // namespace quillmox::request
