/*
 * Finds the matches of a needle in a text snapshot, either one at a time for the caller or all of
 * them in the background. For the latter, Launch starts a thread that runs SearchSlices, which
 * shares the slices among several searchers and merges their results in text order. Batches travel
 * back as queued calls to Receive, which alone adds them to the members, so those need no lock.
 * Each launch and each stop raises the generation, and batches of an older one are ignored.
 */
#include "gui/pane/PaneSearch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace quillmox::gui {
namespace {

// A searcher takes this many positions at a time; the window gets a batch every kSlicesPerBatch
// slices, and searchers stay at most kLookaheadSlices ahead of the slices merged.
constexpr qint64 kChunkChars = qint64{256} * 1024;
// 16 slices of 262,144 positions make a batch cover about 4.2 million positions.
constexpr qint64 kSlicesPerBatch = 16;
// This bounds the results held in memory when one slice takes longer than those after it.
constexpr qint64 kLookaheadSlices = 64;

// The lower bound matters because hardware_concurrency may return 0 when the number is unknown.
unsigned SearchThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

// Match starts in [from, limit), greedy from `from`.
void SearchChunk(const TTextSnapshot& text, QStringView needle, Qt::CaseSensitivity sensitivity, qint64 from,
                 qint64 limit, std::vector<qint64>& found) {
  const qint64 n = needle.size();
  QString scratch;
  // The view reaches n - 1 characters past the limit, so that a match starting at limit - 1 fits
  // whole. A range stored in one piece is searched in place; otherwise it is copied to scratch,
  // which is declared outside the lambda because the view must not outlive it.
  const QStringView view = [&]() -> QStringView {
    const qint64 to = std::min(text.Size(), limit + n - 1);
    QStringView single;
    int pieces = 0;
    text.ForEachView(from, to, [&](QStringView part, qint64) {
      single = part;
      ++pieces;
    });
    if (pieces == 1) return single;
    scratch = text.Text(from, to);
    return scratch;
  }();
  for (qsizetype at = view.indexOf(needle, 0, sensitivity); at >= 0 && from + at < limit;
       at = view.indexOf(needle, at + n, sensitivity)) {
    found.push_back(from + at);
  }
}

}  // namespace

qint64 FindInSnapshot(const TTextSnapshot& text, QStringView needle, Qt::CaseSensitivity sensitivity, qint64 from,
                      qint64 limit) {
  if (needle.isEmpty()) return -1;
  constexpr qint64 kWindow = qint64{64} * 1024;
  // A text of 10 characters and a needle of 3 give a limit of 8, so the last start tried is 7. A
  // needle longer than the text leaves no window to search.
  limit = std::min(limit, text.Size() - needle.size() + 1);
  for (qint64 at = std::max<qint64>(0, from); at < limit; at += kWindow) {
    const qint64 end = std::min(limit, at + kWindow);
    // Neighbouring windows overlap by the needle's length less one, or a match across their edge
    // would be missed.
    const QString window = text.Text(at, end + needle.size() - 1);
    const qsizetype hit = QStringView(window).indexOf(needle, 0, sensitivity);
    if (hit >= 0 && at + hit < end) return at + hit;
  }
  return -1;
}

qint64 FindLastInSnapshot(const TTextSnapshot& text, QStringView needle, Qt::CaseSensitivity sensitivity,
                          qint64 before) {
  if (needle.isEmpty()) return -1;
  constexpr qint64 kWindow = qint64{64} * 1024;
  // Windows go from the end to the front, so the first hit is the last match. With `before` at
  // 100,000 in a longer text, the first window covers starts 34,464 to 99,999 and the second those
  // below.
  for (qint64 end = std::min(before, text.Size() - needle.size() + 1); end > 0; end -= kWindow) {
    const qint64 start = std::max<qint64>(0, end - kWindow);
    const QString window = text.Text(start, end + needle.size() - 1);
    const qsizetype hit = QStringView(window).lastIndexOf(needle, end - start - 1, sensitivity);
    if (hit >= 0) return start + hit;
  }
  return -1;
}

void TPaneSearch::SearchSlices(const TTextSnapshot& text, const QString& needle, Qt::CaseSensitivity sensitivity,
                               qint64 from, qint64 lastEnd, std::size_t kept, const std::atomic<bool>& cancel,
                               const std::function<void(TBatch)>& post) {
  const qint64 n = needle.size();
  const qint64 lastStart = text.Size() - n;  // the last position a match can start at
  // Rounded up: 600,000 characters, a needle of 5 and `from` 0 leave 599,996 starts, which make 3
  // slices, the last one shorter.
  const qint64 slices = lastStart < from ? 0 : (lastStart + 1 - from + kChunkChars - 1) / kChunkChars;
  const auto sliceEnd = [&](qint64 k) { return std::min(from + (k + 1) * kChunkChars, lastStart + 1); };
  // Searchers take the next slice from `next`; this thread merges the slices in order.
  std::mutex lock;
  std::condition_variable changed;
  // An empty slot means the slice is not searched yet; a searched slice without matches holds an
  // empty vector.
  std::vector<std::optional<std::vector<qint64>>> results(static_cast<std::size_t>(slices));
  qint64 merged = 0;
  std::atomic<qint64> next{0};
  // Returns on cancelling as well as on readiness, so callers check `cancel` before they rely on
  // the result.
  const auto wait = [&](std::unique_lock<std::mutex>& guard, const auto& ready) {
    // The window sets `cancel` without a word to the condition, so it is looked at now and then.
    while (!changed.wait_for(guard, std::chrono::milliseconds(20), [&] { return ready() || cancel.load(); })) {
    }
  };
  const auto searcher = [&] {
    for (qint64 k = next.fetch_add(1); k < slices && !cancel.load(); k = next.fetch_add(1)) {
      {
        std::unique_lock guard(lock);
        // The slice the merging thread waits for is number `merged`, which always passes this
        // test, so the two sides cannot block each other.
        wait(guard, [&] { return k < merged + kLookaheadSlices; });
      }
      if (cancel.load()) return;
      std::vector<qint64> found;
      // Searched without the lock, so that the searchers run side by side.
      SearchChunk(text, needle, sensitivity, from + k * kChunkChars, sliceEnd(k), found);
      {
        std::lock_guard guard(lock);
        results[static_cast<std::size_t>(k)] = std::move(found);
      }
      changed.notify_all();
    }
  };
  std::vector<std::thread> searchers;
  for (unsigned t = 0; t < SearchThreads() && slices > 0; ++t) searchers.emplace_back(searcher);
  TBatch batch;
  for (qint64 k = 0; k < slices; ++k) {
    std::vector<qint64> part;
    {
      std::unique_lock guard(lock);
      auto& slot = results[static_cast<std::size_t>(k)];
      wait(guard, [&] { return slot.has_value(); });
      if (cancel.load()) break;
      part = std::move(*slot);
      slot.reset();
      merged = k + 1;
    }
    changed.notify_all();
    // A slice that starts inside the last match is searched again from that match's end, as a
    // reader going forward would; that happens only where a match crosses a slice's edge.
    if (!part.empty() && part.front() < lastEnd) {
      // The whole part goes, not just its first match, since in a run of equal characters every
      // later match shifts too. With a needle of 2, a match at 262,143 ends at 262,145, and the
      // second slice is searched again from there.
      part.clear();
      if (lastEnd < sliceEnd(k)) SearchChunk(text, needle, sensitivity, lastEnd, sliceEnd(k), part);
    }
    for (const qint64 at : part) {
      // `kept` starts at the number of positions the window already holds, so the bound spans
      // extended searches.
      if (kept++ < kKeptMatches) batch.Positions.push_back(at);
      ++batch.Count;
      lastEnd = at + n;
    }
    if ((k + 1) % kSlicesPerBatch == 0 || k + 1 == slices) {
      batch.SearchedTo = sliceEnd(k);
      batch.LastEnd = lastEnd;
      post(std::move(batch));
      // Moving leaves the plain counters as they were, so the batch is made anew.
      batch = TBatch{};
    }
  }
  // The searchers use this function's locals by reference, so they must all be joined before it
  // returns, also after cancelling.
  next.store(slices);
  changed.notify_all();
  for (std::thread& thread : searchers) thread.join();
  if (cancel.load()) return;
  TBatch done;
  done.Done = true;
  // Starts past this one lacked the characters for a full needle and stay open for a later Extend:
  // 100 characters and a needle of 5 give 96.
  done.SearchedTo = std::max(from, lastStart + 1);
  done.LastEnd = lastEnd;
  post(std::move(done));
}

TPaneSearch::TPaneSearch(QObject* parent) : QObject(parent) {}

TPaneSearch::~TPaneSearch() {
  Retire();
  // Here the window does wait: the threads post to this object, and destroying a joinable
  // std::thread would end the program.
  for (TWorker& worker : retired_) worker.Thread.join();
}

void TPaneSearch::Retire() {
  if (worker_.Thread.joinable()) {
    worker_.Cancel->store(true);
    retired_.push_back(std::move(worker_));
    worker_ = TWorker{};
  }
  JoinEnded();
}

void TPaneSearch::JoinEnded() {
  for (auto it = retired_.begin(); it != retired_.end();) {
    // The flag is set as the thread's body ends, so this join is short.
    if (it->Ended->load()) {
      it->Thread.join();
      it = retired_.erase(it);
    } else {
      ++it;
    }
  }
}

void TPaneSearch::Stop() {
  Retire();
  // Batches already queued by the stopped thread now carry an old generation, and Receive drops
  // them.
  ++generation_;
  running_ = false;
  extendWaiting_ = false;
  waitingText_.reset();
}

void TPaneSearch::Start(const TTextSnapshot& text, const QString& needle, Qt::CaseSensitivity sensitivity) {
  Stop();
  needle_ = needle;
  sensitivity_ = sensitivity;
  positions_.clear();
  // Clearing alone would keep the capacity, up to 32 MB or more for 4,000,000 positions.
  positions_.shrink_to_fit();
  count_ = 0;
  searchedTo_ = 0;
  lastEnd_ = 0;
  if (needle_.isEmpty()) {
    emit Updated();
    return;
  }
  Launch(text, 0);
  emit Updated();
}

void TPaneSearch::Extend(const TTextSnapshot& text) {
  if (needle_.isEmpty()) return;
  if (running_) {
    // Searched when the running search ends, from where it ended.
    extendWaiting_ = true;
    // A newer snapshot replaces one still waiting, so several growths are covered by one search.
    waitingText_ = std::make_unique<TTextSnapshot>(text);
    return;
  }
  // If the search reached 96 but the last match ended at 99, it resumes at 99, so matches do not
  // overlap.
  Launch(text, std::max(lastEnd_, searchedTo_));
}

void TPaneSearch::Launch(TTextSnapshot text, qint64 from) {
  Retire();
  running_ = true;
  const quint64 generation = ++generation_;
  worker_.Cancel = std::make_shared<std::atomic<bool>>(false);
  worker_.Ended = std::make_shared<std::atomic<bool>>(false);
  const auto cancel = worker_.Cancel;
  const auto ended = worker_.Ended;
  const QString needle = needle_;
  const Qt::CaseSensitivity sensitivity = sensitivity_;
  const qint64 startLastEnd = lastEnd_;
  const std::size_t keptBefore = positions_.size();
  // The thread gets copies of all it needs and uses `this` only to address its queued calls.
  worker_.Thread = std::thread(
      [this, text = std::move(text), needle, sensitivity, from, startLastEnd, keptBefore, generation, cancel, ended] {
        struct TEnd {
          std::atomic<bool>& ended;
          ~TEnd() { ended.store(true); }
        } end{*ended};
        SearchSlices(text, needle, sensitivity, from, startLastEnd, keptBefore, *cancel, [&](TBatch batch) {
          QMetaObject::invokeMethod(
              this, [this, generation, batch = std::move(batch)] { Receive(generation, batch); }, Qt::QueuedConnection);
        });
      });
}

void TPaneSearch::Receive(quint64 generation, const TBatch& batch) {
  if (generation != generation_) return;
  const std::size_t room = kKeptMatches - std::min(kKeptMatches, positions_.size());
  positions_.insert(positions_.end(), batch.Positions.begin(),
                    batch.Positions.begin() + static_cast<std::ptrdiff_t>(std::min(room, batch.Positions.size())));
  count_ += batch.Count;
  searchedTo_ = std::max(searchedTo_, batch.SearchedTo);
  lastEnd_ = std::max(lastEnd_, batch.LastEnd);
  if (batch.Done) {
    running_ = false;
    // The thread may not have set its ended flag yet; it then stays among the retired until a
    // later call joins it.
    Retire();
    if (extendWaiting_) {
      extendWaiting_ = false;
      auto text = std::move(waitingText_);
      // Launched before the signal, so listeners see the search still running.
      Launch(*text, std::max(lastEnd_, searchedTo_));
    }
  }
  emit Updated();
}

}  // namespace quillmox::gui
