#include "core/crypto/FileHashBatch.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace quillmox::crypto {
namespace {

// How many files may wait, hashed, for their report: bounds the memory a slow reader of the
// reports makes the batch hold.
constexpr std::size_t kWindow = 256;

TBatchEntry HashEntry(const std::string& path, TFileHasher& hasher, std::mutex& longReads) {
  TBatchEntry entry;
  try {
    struct stat info {};
    const bool known = ::stat(path.c_str(), &info) == 0;
    if (known && S_ISDIR(info.st_mode)) {
      entry.Directory = true;
    } else if (known && info.st_size >= kThreadedHashFrom) {
      const std::lock_guard one(longReads);
      entry.Result = hasher.Hash(path);
    } else {
      entry.Result = hasher.Hash(path);
    }
  } catch (...) {
    entry.Failure = std::current_exception();
  }
  return entry;
}

// The files between the hashing threads and the reporting one: the threads take the next index
// while fewer than kWindow entries wait, and put each entry in the slot of its index.
class TOrderedEntries {
 public:
  explicit TOrderedEntries(std::size_t count) : count_(count), slots_(std::min(count, kWindow)) {}

  // The next file to hash; none once every file is taken or the batch stopped.
  std::optional<std::size_t> Take() {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return stopped_ || next_ == count_ || next_ < reported_ + slots_.size(); });
    if (stopped_ || next_ == count_) return std::nullopt;
    return next_++;
  }
  void Put(std::size_t index, TBatchEntry entry) {
    {
      const std::lock_guard lock(mutex_);
      slots_[index % slots_.size()] = std::move(entry);
    }
    ready_.notify_one();
  }
  // The entry of the file after the last one taken here, once it is hashed.
  TBatchEntry Next() {
    TBatchEntry entry;
    {
      std::unique_lock lock(mutex_);
      std::optional<TBatchEntry>& slot = slots_[reported_ % slots_.size()];
      ready_.wait(lock, [&] { return slot.has_value(); });
      entry = std::move(*slot);
      slot.reset();
      ++reported_;
    }
    room_.notify_one();
    return entry;
  }
  void Stop() {
    {
      const std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    room_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable room_;   // the hashing threads wait here for room in the window
  std::condition_variable ready_;  // the reporting thread waits here for its next entry
  const std::size_t count_;
  std::vector<std::optional<TBatchEntry>> slots_;
  std::size_t next_ = 0;
  std::size_t reported_ = 0;
  bool stopped_ = false;
};

}  // namespace

void HashFilesInOrder(std::span<const std::string> paths, unsigned threads,
                      const std::function<void(std::size_t index, const TBatchEntry& entry)>& report) {
  std::mutex longReads;
  if (threads <= 1 || paths.size() <= 1) {
    TFileHasher hasher;
    for (std::size_t i = 0; i < paths.size(); ++i) report(i, HashEntry(paths[i], hasher, longReads));
    return;
  }
  TOrderedEntries entries(paths.size());
  std::vector<std::jthread> workers;
  // Destroyed before the workers are joined: they stop taking files, or they would wait for room
  // that a report which threw never makes.
  struct TStopAtEnd {
    TOrderedEntries& Entries;
    ~TStopAtEnd() { Entries.Stop(); }
  } stopAtEnd{entries};
  const std::size_t count = std::min<std::size_t>(threads, paths.size());
  for (std::size_t w = 0; w < count; ++w) {
    workers.emplace_back([&] {
      TFileHasher hasher;
      while (const std::optional<std::size_t> index = entries.Take()) {
        entries.Put(*index, HashEntry(paths[*index], hasher, longReads));
      }
    });
  }
  for (std::size_t i = 0; i < paths.size(); ++i) report(i, entries.Next());
}

}  // namespace quillmox::crypto
