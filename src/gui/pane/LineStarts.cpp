/*
 * Keeps the start positions of a text's lines in blocks, each a 64-bit base with 32-bit offsets
 * from it, so that an edit rebuilds few blocks and only moves the rest. firsts_ holds the line
 * index at which each block begins; lookups search for the block first and then inside it. Append
 * and Splice need at least one block, which Reset provides, and starts in ascending order.
 */
#include "gui/pane/LineStarts.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace quillmox::gui {

void TLineStarts::Reset() {
  blocks_.clear();
  // Even an empty text has one line, starting at 0.
  PushBack(blocks_, 0);
  firsts_.assign(1, 0);
  count_ = 1;
}

std::size_t TLineStarts::BlockOf(std::size_t index) const {
  // With firsts_ 0, 1000, 2000, index 1500 finds the entry 2000 at position 2, and one less is
  // block 1.
  return static_cast<std::size_t>(std::upper_bound(firsts_.begin(), firsts_.end(), index) - firsts_.begin()) - 1;
}

qint64 TLineStarts::At(std::size_t index) const {
  const std::size_t block = BlockOf(index);
  return blocks_[block].Base + blocks_[block].Offsets[index - firsts_[block]];
}

// Gives the number of starts at or before the position: for starts 0, 10, 25, both 10 and 12 give
// 2.
std::size_t TLineStarts::UpperBound(qint64 position) const {
  // The last block whose first start is at most the position holds the answer's predecessor.
  const auto after = std::upper_bound(blocks_.begin(), blocks_.end(), position,
                                      [](qint64 p, const TBlock& block) { return p < block.Base; });
  if (after == blocks_.begin()) return 0;
  const auto block = static_cast<std::size_t>(after - blocks_.begin()) - 1;
  const TBlock& b = blocks_[block];
  const qint64 offset = position - b.Base;
  // Tested before the cast, which would wrap a larger offset. No stored offset exceeds this
  // maximum, so the whole block counts.
  if (offset >= static_cast<qint64>(std::numeric_limits<std::uint32_t>::max())) {
    return firsts_[block] + b.Offsets.size();
  }
  const auto within = std::upper_bound(b.Offsets.begin(), b.Offsets.end(), static_cast<std::uint32_t>(offset));
  return firsts_[block] + static_cast<std::size_t>(within - b.Offsets.begin());
}

void TLineStarts::PushBack(std::vector<TBlock>& blocks, qint64 start) const {
  if (!blocks.empty()) {
    TBlock& last = blocks.back();
    const qint64 offset = start - last.Base;
    // A new block begins when the last is full or the distance from its base no longer fits in 32
    // bits.
    if (last.Offsets.size() < kLineStartsBlock && offset <= std::numeric_limits<std::uint32_t>::max()) {
      last.Offsets.push_back(static_cast<std::uint32_t>(offset));
      return;
    }
  }
  TBlock block;
  block.Base = start;
  // Room for the whole block at once, so that no block's offsets grow by doubling.
  block.Offsets.reserve(kLineStartsBlock);
  block.Offsets.push_back(0);
  blocks.push_back(std::move(block));
}

void TLineStarts::RecountFrom(std::size_t block) {
  firsts_.resize(blocks_.size());
  // Relies on the entries before the block still being right, so callers pass the first block they
  // changed.
  std::size_t at = block == 0 ? 0 : firsts_[block - 1] + blocks_[block - 1].Offsets.size();
  for (std::size_t i = block; i < blocks_.size(); ++i) {
    firsts_[i] = at;
    at += blocks_[i].Offsets.size();
  }
  count_ = at;
}

void TLineStarts::Append(const std::vector<qint64>& starts) {
  if (starts.empty()) return;
  // The last block may still have room, so counting starts there and not at the first new block.
  const std::size_t from = blocks_.size() - 1;
  for (const qint64 start : starts) PushBack(blocks_, start);
  RecountFrom(from);
}

// Replaces the starts from first up to but not including last, and moves the later ones by delta.
// With 0, 10, 20, 30, first 1, last 2, inserted 12 and 15 and delta 5, the result is 0, 12, 15,
// 25, 35.
void TLineStarts::Splice(std::size_t first, std::size_t last, const std::vector<qint64>& inserted, qint64 delta) {
  // The blocks that hold `first` and `last` are made again from what they keep and what comes
  // in; the blocks after them only move.
  const std::size_t from = BlockOf(std::min(first, count_ - 1));
  const std::size_t to = last < count_ ? BlockOf(last) : blocks_.size() - 1;
  std::vector<TBlock> made;
  const TBlock& head = blocks_[from];
  for (std::size_t i = firsts_[from]; i < first; ++i) PushBack(made, head.Base + head.Offsets[i - firsts_[from]]);
  for (const qint64 start : inserted) PushBack(made, start);
  const TBlock& tail = blocks_[to];
  for (std::size_t i = std::max(last, firsts_[to]); i < firsts_[to] + tail.Offsets.size(); ++i) {
    PushBack(made, tail.Base + tail.Offsets[i - firsts_[to]] + delta);
  }
  // Offsets count from the base, so changing it moves all of a block's lines at once.
  for (std::size_t i = to + 1; i < blocks_.size(); ++i) blocks_[i].Base += delta;
  const auto begin = blocks_.begin() + static_cast<std::ptrdiff_t>(from);
  blocks_.erase(begin, begin + static_cast<std::ptrdiff_t>(to - from + 1));
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(from), std::make_move_iterator(made.begin()),
                 std::make_move_iterator(made.end()));
  RecountFrom(from);
}

}  // namespace quillmox::gui
