#pragma once
// Where request workers leave their log entries for the window, without waiting for it: the window
// takes them in batches on a timer of its own. The ends of runs travel in the same queue, so the
// window sees every entry of a run before that run's end.
#include <QString>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quillmox::request {
struct TRunControl;
struct TSendCapture;
}  // namespace quillmox::request

namespace quillmox::gui {

// Longest run of text (in UTF-16 units) the window inserts in one step; a longer entry is queued as
// several entries cut after line breaks (a single longer line stays whole), so that a huge answer
// reaches the pane in steps and the window goes on between them.
inline constexpr qsizetype kLogSliceChars = qsizetype{256} * 1024;

class TRunLogQueue {
 public:
  struct TItem {
    QString Entry;        // one entry, LF line ends, no final line break; empty for a run's end
    bool RunEnd = false;  // the end of a run: its entries are all before it
    std::shared_ptr<request::TRunControl> EndedRun;  // that run's control, when it has one
    QString RunTotal;                                // what the status bar says at the run's end
    // Who pushed it (a worker's log), so that a send's entries are told from another run's.
    const void* Source = nullptr;
    // A send's end, right behind its separator: everything it did, for the response view.
    std::shared_ptr<const request::TSendCapture> Capture;
  };

  // Text the queue may hold before a worker waits for the window to catch up.
  static constexpr qsizetype kMaxQueuedChars = qsizetype{32} * 1024 * 1024;

  // Called on the pushing thread when an item arrives in an empty queue; the window asks to be woken.
  std::function<void()> OnFirstItem;

  // Worker side. The entry's slices go in together, so entries of different runs never mix.
  void PushEntry(const QString& entry, const void* source = nullptr);
  // An entry pushed a slice at a time, for one made as it goes: while it lives no other entry is
  // pushed, and each slice waits for room like an entry.
  class TEntryParts {
   public:
    explicit TEntryParts(TRunLogQueue& queue, const void* source = nullptr)
        : queue_(queue), source_(source), entry_(queue.entryMutex_) {}
    void Add(QString slice);

   private:
    TRunLogQueue& queue_;
    const void* source_;
    std::lock_guard<std::mutex> entry_;
  };
  void PushRunEnd(std::shared_ptr<request::TRunControl> run, QString total = {}, const void* source = nullptr);
  void PushSendEnd(const void* source, std::shared_ptr<const request::TSendCapture> capture);

  // Window side: items from the front, up to `budget` characters of entries (always at least one
  // item when there is one).
  std::vector<TItem> Take(qsizetype budget);
  bool Empty() const;
  // Frees waiting workers; what is pushed from now on is dropped.
  void Close();

 private:
  void Push(std::vector<TItem> items, qsizetype chars);

  std::mutex entryMutex_;  // held while an entry's slices go in; taken before mutex_
  mutable std::mutex mutex_;
  std::condition_variable roomFreed_;
  std::deque<TItem> items_;
  qsizetype chars_ = 0;
  bool closed_ = false;
  bool woken_ = false;  // OnFirstItem was called and the queue has not been emptied since
};

// The entry cut after line breaks into pieces of at most kLogSliceChars (a longer single line whole),
// each without its final line break.
std::vector<QString> SliceEntry(const QString& entry);

}  // namespace quillmox::gui
