#include "gui/request/RunLogQueue.h"

#include <utility>

#include "core/request/SendCapture.h"

namespace quillmox::gui {

std::vector<QString> SliceEntry(const QString& entry) {
  std::vector<QString> slices;
  qsizetype pos = 0;
  while (entry.size() - pos > kLogSliceChars) {
    // Cuts at the last line break within the limit, else at the next one beyond it, and drops that
    // break. With a limit of 10, "aaaa\nbbbbbbbb" gives "aaaa" and "bbbbbbbb". Text without a
    // further break stays whole, however long.
    qsizetype cut = entry.lastIndexOf(u'\n', pos + kLogSliceChars);
    if (cut < pos) cut = entry.indexOf(u'\n', pos + kLogSliceChars);
    if (cut < 0) break;
    slices.push_back(entry.mid(pos, cut - pos));
    pos = cut + 1;
  }
  slices.push_back(pos == 0 ? entry : entry.mid(pos));
  return slices;
}

void TRunLogQueue::PushEntry(const QString& entry, const void* source) {
  const std::lock_guard whole(entryMutex_);
  std::vector<TItem> items;
  qsizetype chars = 0;
  for (QString& slice : SliceEntry(entry)) {
    chars += slice.size();
    items.push_back(TItem{std::move(slice), false, nullptr, {}, source, nullptr});
  }
  Push(std::move(items), chars);
}

void TRunLogQueue::TEntryParts::Add(QString slice) {
  const qsizetype chars = slice.size();
  std::vector<TItem> items;
  items.push_back(TItem{std::move(slice), false, nullptr, {}, source_, nullptr});
  queue_.Push(std::move(items), chars);
}

void TRunLogQueue::PushRunEnd(std::shared_ptr<request::TRunControl> run, QString total, const void* source) {
  std::vector<TItem> items;
  items.push_back(TItem{QString(), true, std::move(run), std::move(total), source, nullptr});
  Push(std::move(items), 0);
}

void TRunLogQueue::PushSendEnd(const void* source, std::shared_ptr<const request::TSendCapture> capture) {
  std::vector<TItem> items;
  items.push_back(TItem{QString(), false, nullptr, {}, source, std::move(capture)});
  Push(std::move(items), 0);
}

void TRunLogQueue::Push(std::vector<TItem> items, qsizetype chars) {
  bool wake = false;
  {
    std::unique_lock lock(mutex_);
    // A run's end never waits: it carries no text, and the window needs it to enable its buttons.
    if (chars > 0) roomFreed_.wait(lock, [this] { return closed_ || chars_ < kMaxQueuedChars; });
    if (closed_) return;
    // The slices of one entry go in under a single lock, so no other worker's text lands between
    // them. The limit was checked before adding, so the queue may exceed it.
    for (TItem& item : items) items_.push_back(std::move(item));
    chars_ += chars;
    wake = !woken_;
    woken_ = true;
  }
  // Called outside the lock, so the callback may use the queue itself without deadlocking.
  if (wake && OnFirstItem) OnFirstItem();
}

std::vector<TRunLogQueue::TItem> TRunLogQueue::Take(qsizetype budget) {
  std::vector<TItem> taken;
  {
    std::lock_guard lock(mutex_);
    qsizetype chars = 0;
    // The first item is taken whatever its size; otherwise one larger than the budget would block
    // the queue for good. With a budget of 100, sizes 60, 30 and 20 yield the first two.
    while (!items_.empty() && (taken.empty() || chars + items_.front().Entry.size() <= budget)) {
      chars += items_.front().Entry.size();
      taken.push_back(std::move(items_.front()));
      items_.pop_front();
    }
    chars_ -= chars;
    // While items remain the flag stays set and pushes send no new wake-up, so the reader must
    // keep calling Take until the queue is empty.
    if (items_.empty()) woken_ = false;
  }
  if (!taken.empty()) roomFreed_.notify_all();
  return taken;
}

bool TRunLogQueue::Empty() const {
  std::lock_guard lock(mutex_);
  return items_.empty();
}

void TRunLogQueue::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    items_.clear();
    chars_ = 0;
  }
  roomFreed_.notify_all();
}

}  // namespace quillmox::gui
