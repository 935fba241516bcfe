/*
 * Searches text snapshots for a needle, either at once for the nearest match forward or backward,
 * or in the background for all matches. The two snapshot functions run in the caller's thread and
 * copy the text window by window. TPaneSearch starts a worker that splits each round among
 * threads, merges their finds in text order and posts them as batches to the object's own thread,
 * where Receive adds them up. The worker works on copies and leaves the members to Receive, and a
 * generation number tells current batches from outdated ones.
 */
#include "gui/app/PaneSearch.h"

#include <algorithm>

namespace quillmox::gui {
namespace {

// Each thread of a round searches this many positions; a round is one batch for the window.
constexpr qint64 kChunkChars = 1 << 20;

// hardware_concurrency may return 0 when the count is unknown; the clamp then gives one thread.
unsigned SearchThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

// Match starts in [from, limit), greedy from `from`.
void SearchChunk(const TTextSnapshot& text, QStringView needle, Qt::CaseSensitivity sensitivity, qint64 from,
                 qint64 limit, std::vector<qint64>& found) {
  const qint64 n = needle.size();
  QString scratch;
  const QStringView view = [&]() -> QStringView {
    // The limit bounds where a match starts, not where it ends, so the view runs n - 1 characters
    // past it.
    const qint64 to = std::min(text.Size(), limit + n - 1);
    QStringView single;
    int pieces = 0;
    text.ForEachView(from, to, [&](QStringView part, qint64) {
      single = part;
      ++pieces;
    });
    // A range within one piece is searched in place. One that spans pieces is copied into scratch,
    // which must outlive the view, so that a match across a seam is found.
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
  constexpr qint64 kWindow = 64 * 1024;
  // With a needle longer than the text this limit is zero or less, so the loop never runs and the
  // result is -1.
  limit = std::min(limit, text.Size() - needle.size() + 1);
  for (qint64 at = std::max<qint64>(0, from); at < limit; at += kWindow) {
    const qint64 end = std::min(limit, at + kWindow);
    const QString window = text.Text(at, end + needle.size() - 1);
    const qsizetype hit = QStringView(window).indexOf(needle, 0, sensitivity);
    if (hit >= 0 && at + hit < end) return at + hit;
  }
  return -1;
}

qint64 FindLastInSnapshot(const TTextSnapshot& text, QStringView needle, Qt::CaseSensitivity sensitivity,
                          qint64 before) {
  if (needle.isEmpty()) return -1;
  constexpr qint64 kWindow = 64 * 1024;
  // Windows go backwards and `before` is exclusive. From end 100000 the first covers starts 34464
  // to 99999, the second 0 to 34463, and then end is negative and the loop stops.
  for (qint64 end = std::min(before, text.Size() - needle.size() + 1); end > 0; end -= kWindow) {
    const qint64 start = std::max<qint64>(0, end - kWindow);
    const QString window = text.Text(start, end + needle.size() - 1);
    const qsizetype hit = QStringView(window).lastIndexOf(needle, end - start - 1, sensitivity);
    if (hit >= 0) return start + hit;
  }
  return -1;
}

TPaneSearch::TPaneSearch(QObject* parent) : QObject(parent) {}

// The worker posts through this object, so it has to end before the object does.
TPaneSearch::~TPaneSearch() { Join(); }

// Blocks until the worker has finished its current round, since the flag is read only between
// rounds.
void TPaneSearch::Join() {
  if (cancel_) cancel_->store(true);
  if (worker_.joinable()) worker_.join();
  cancel_.reset();
}

void TPaneSearch::Stop() {
  Join();
  // Batches already queued by the old worker still arrive; the new number makes Receive drop them.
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
    // A later Extend replaces the waiting snapshot, so only the newest text is searched.
    waitingText_ = std::make_unique<TTextSnapshot>(text);
    return;
  }
  // Earlier starts are not searched again, so the old text must be unchanged. With 10 characters
  // and a needle of 3, searchedTo_ is 8, and a match across the old end is still found; a match at
  // 7 moves the start to 10.
  Launch(text, std::max(lastEnd_, searchedTo_));
}

void TPaneSearch::Launch(TTextSnapshot text, qint64 from) {
  Join();
  running_ = true;
  const quint64 generation = ++generation_;
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  const auto cancel = cancel_;
  const QString needle = needle_;
  const Qt::CaseSensitivity sensitivity = sensitivity_;
  const qint64 startLastEnd = lastEnd_;
  const std::size_t keptBefore = positions_.size();
  worker_ = std::thread(
      [this, text = std::move(text), needle, sensitivity, from, startLastEnd, keptBefore, generation, cancel] {
        const qint64 n = needle.size();
        const qint64 lastStart = text.Size() - n;  // the last position a match can start at
        const unsigned threads = SearchThreads();
        std::size_t kept = keptBefore;
        qint64 lastEnd = startLastEnd;
        const auto post = [&](TBatch batch) {
          QMetaObject::invokeMethod(
              this, [this, generation, batch = std::move(batch)] { Receive(generation, batch); }, Qt::QueuedConnection);
        };
        for (qint64 round = from; round <= lastStart && !cancel->load(); round += kChunkChars * threads) {
          std::vector<std::vector<qint64>> found(threads);
          std::vector<std::thread> helpers;
          // Each thread writes only its own entry of found, so no lock is needed. Near the end of
          // the text some parts are empty.
          const auto searchPart = [&](unsigned t) {
            const qint64 a = round + kChunkChars * t;
            const qint64 b = std::min(a + kChunkChars, lastStart + 1);
            if (a < b) SearchChunk(text, needle, sensitivity, a, b, found[t]);
          };
          for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(searchPart, t);
          searchPart(0);
          for (std::thread& helper : helpers) helper.join();
          TBatch batch;
          for (unsigned t = 0; t < threads; ++t) {
            std::vector<qint64>& part = found[t];
            // A part that starts inside the last match is searched again from that match's end, as a
            // reader going forward would; that happens only where a match crosses a part's edge.
            if (!part.empty() && part.front() < lastEnd) {
              // For "aaa" in a long run of a's, part 0 ends with a match at 1048575, so lastEnd is
              // 1048578. Part 1 began at 1048576, overlapping it, and is searched again from
              // 1048578.
              const qint64 partEnd = std::min(round + kChunkChars * (t + 1), lastStart + 1);
              part.clear();
              if (lastEnd < partEnd) SearchChunk(text, needle, sensitivity, lastEnd, partEnd, part);
            }
            for (std::size_t next = 0; next < part.size(); ++next) {
              // Matches beyond kKeptMatches are still counted, but their positions are dropped.
              if (kept++ < kKeptMatches) batch.Positions.push_back(part[next]);
              ++batch.Count;
              lastEnd = part[next] + n;
            }
          }
          batch.SearchedTo = std::min(round + kChunkChars * threads, lastStart + 1);
          batch.LastEnd = lastEnd;
          post(std::move(batch));
        }
        TBatch done;
        done.Done = true;
        // For a text shorter than the needle, lastStart + 1 can be negative; the maximum keeps the
        // mark from falling below the start.
        done.SearchedTo = std::max(from, lastStart + 1);
        done.LastEnd = lastEnd;
        if (!cancel->load()) post(std::move(done));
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
    // Done is the worker's last post, so this join is short. It comes before a waiting Extend
    // launches the next worker, and Updated then reports a search that is running again.
    Join();
    if (extendWaiting_) {
      extendWaiting_ = false;
      auto text = std::move(waitingText_);
      Launch(*text, std::max(lastEnd_, searchedTo_));
    }
  }
  emit Updated();
}

}  // namespace quillmox::gui
