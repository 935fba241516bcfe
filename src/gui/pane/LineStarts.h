#pragma once
// Where the lines of a pane's text start, in about four bytes a line: blocks of up to
// kLineStartsBlock lines, each a 64-bit start with 32-bit offsets from it. A log of millions of short
// lines keeps its index in a few large allocations that never double, and an edit moves the blocks
// after it by changing their starts alone.
#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillmox::gui {

inline constexpr std::size_t kLineStartsBlock = 4096;

class TLineStarts {
 public:
  TLineStarts() { Reset(); }
  // Back to one line starting at 0.
  void Reset();
  std::size_t Size() const { return count_; }
  qint64 At(std::size_t index) const;
  // The index of the first start after `position` (Size() when none is).
  std::size_t UpperBound(qint64 position) const;
  // Starts after the last one, in increasing order.
  void Append(const std::vector<qint64>& starts);
  // Starts [first, last) become `inserted`, and those after them move by `delta`; `inserted` is in
  // increasing order and fits between its neighbours once they have moved.
  void Splice(std::size_t first, std::size_t last, const std::vector<qint64>& inserted, qint64 delta);
  // Room for the blocks of that many lines; the blocks themselves never move as they fill.
  void Reserve(std::size_t lines) {
    blocks_.reserve(lines / kLineStartsBlock + 1);
    firsts_.reserve(lines / kLineStartsBlock + 1);
  }

 private:
  struct TBlock {
    qint64 Base = 0;
    std::vector<std::uint32_t> Offsets;  // from Base, increasing; the first is 0
  };
  std::size_t BlockOf(std::size_t index) const;
  // Adds the start at the end, in a new block when the last is full or too far behind.
  void PushBack(std::vector<TBlock>& blocks, qint64 start) const;
  void RecountFrom(std::size_t block);

  std::vector<TBlock> blocks_;
  std::vector<std::size_t> firsts_;  // the index of each block's first start
  std::size_t count_ = 0;
};

}  // namespace quillmox::gui
