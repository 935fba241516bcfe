/*
 * Breaks lines into rows that fit the view's width and converts between text positions, rows and
 * row numbers. A long line is handled in segments that are wrapped separately, so that a huge line
 * need not be wrapped as a whole. Row counts start as estimates from the average character width
 * and become exact when a segment is wrapped for use or measured in slices of time; each
 * correction also goes into a tree of sums. Row numbers can therefore shift until everything is
 * measured. After an edit the change must be applied here before rows are asked for again.
 */
#include "gui/pane/PaneLayout.h"

#include <QChar>
#include <algorithm>
#include <cmath>

namespace quillmox::gui {
namespace {

// Rows of the view kept wrapped; a segment of 64 K characters has about a thousand of them.
constexpr std::size_t kCachedSegments = 512;

std::uint64_t CacheKey(qint64 line, qint64 segment) {
  return (static_cast<std::uint64_t>(line) << 20) | static_cast<std::uint64_t>(segment);
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\x3000'; }
// Scripts written without blanks between words may wrap beside any of their characters.
bool IsWide(char16_t c) { return c >= 0x2E80 && !QChar::isSurrogate(c); }

// Fills rows greedily and calls `onRow` with the start of each row after the first, so text that
// fits, or is empty, causes no call. `x` is the width used in the current row, and `xAtBreak` its
// value at the last place where a break is allowed.
template <typename OnRow>
void Wrap(QStringView text, qreal width, TAdvances& advances, OnRow onRow) {
  const auto* p = reinterpret_cast<const char16_t*>(text.data());
  const qsizetype n = text.size();
  const qreal tab = advances.TabStop();
  qreal x = 0;
  qsizetype rowStart = 0;
  qsizetype breakAt = 0;  // a row may start here (0: no chance in this row yet)
  qreal xAtBreak = 0;
  for (qsizetype i = 0; i < n;) {
    const char16_t c = p[i];
    qsizetype units = 1;
    qreal w;
    bool wide = false;
    const bool blank = IsBlank(c);
    if (c == u'\t') {
      // A tab reaches to the next stop: with stops every 40 and `x` at 50 it is 30 wide, and at 80
      // a full 40.
      w = tab - std::fmod(x, tab);
    } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
      // Both halves are measured and stepped over together, so no row starts in the middle of a
      // pair.
      w = advances.OfPair(c, p[i + 1]);
      units = 2;
      wide = true;
    } else {
      w = advances.Of(c);
      wide = IsWide(c);
    }
    // Blanks may hang over the edge instead of starting a row. Requiring one character in the row
    // first lets narrow widths still make progress.
    if (!blank && i > rowStart && x + w > width) {
      // With characters 10 wide and a width of 50, "abc defg" overflows at "e". The row breaks at
      // 4, after the blank, and "d" moves along, so `x` goes from 50 to 10. Without an allowed
      // break the word is cut at `i`.
      const bool atWord = !wide && breakAt > rowStart;
      const qsizetype at = atWord ? breakAt : i;
      x = atWord ? x - xAtBreak : 0;
      onRow(at);
      rowStart = at;
      if (c == u'\t') w = tab - std::fmod(x, tab);
    }
    // A wide character allows a break before itself as well as after, even when a narrow one
    // precedes it.
    if (wide && i > rowStart) {
      breakAt = i;
      xAtBreak = x;
    }
    x += w;
    i += units;
    if (blank || wide) {
      breakAt = i;
      xAtBreak = x;
    }
  }
}

}  // namespace

// The table has an entry for every 16-bit code unit. Its initial -1 cannot be mistaken for a
// measured width, as Measure stores nothing below 0. An average of at least 1 keeps estimates
// above zero for text that is not empty.
TAdvances::TAdvances(const QFont& font)
    : metrics_(font), table_(0x10000, -1.0f), average_(std::max<qreal>(1, metrics_.averageCharWidth())) {}

float TAdvances::Measure(char16_t c) {
  float advance;
  // Half of a pair standing alone gets the width of the replacement character.
  if (QChar::isSurrogate(c)) {
    advance = static_cast<float>(metrics_.horizontalAdvance(QChar(QChar::ReplacementCharacter)));
  } else {
    advance = static_cast<float>(metrics_.horizontalAdvance(QChar(ShownChar(c))));
  }
  table_[c] = std::max(0.0f, advance);
  return table_[c];
}

// Pairs lie outside the 16-bit table, so their widths are remembered by code point.
float TAdvances::OfPair(char16_t high, char16_t low) {
  const char32_t code = QChar::surrogateToUcs4(high, low);
  const auto it = pairs_.constFind(code);
  if (it != pairs_.constEnd()) return *it;
  const QChar pair[2] = {QChar(high), QChar(low)};
  const auto advance = static_cast<float>(metrics_.horizontalAdvance(QString(pair, 2)));
  pairs_.insert(code, advance);
  return advance;
}

// Offsets count from the start of `text`. The first is 0 even for empty text, so there is at least
// one row.
std::vector<qint32> WrapRows(QStringView text, qreal width, TAdvances& advances) {
  std::vector<qint32> starts{0};
  Wrap(text, width, advances, [&](qsizetype at) { starts.push_back(static_cast<qint32>(at)); });
  return starts;
}

// Shares Wrap with WrapRows, so the two agree on the number of rows, but builds no list of starts.
qint64 CountRows(QStringView text, qreal width, TAdvances& advances) {
  qint64 rows = 1;
  Wrap(text, width, advances, [&](qsizetype) { ++rows; });
  return rows;
}

// A Fenwick tree: entry `i` sums as many lines, ending with the `i`th, as the lowest set bit of
// `i`, and entry 0 is unused. Each sum is passed on to its parent once, so building takes linear
// time. Rows 2, 1, 3 give entries 2, 3, 3. The mask strips the top bit, leaving the bare count.
void TRowTree::Build(const std::vector<std::uint32_t>& rows) {
  tree_.assign(rows.size() + 1, 0);
  for (std::size_t i = 1; i <= rows.size(); ++i) {
    tree_[i] += rows[i - 1] & 0x7FFFFFFFu;
    const std::size_t parent = i + (i & (~i + 1));
    if (parent <= rows.size()) tree_[parent] += tree_[i];
  }
}

// The new entry may cover earlier lines too, whose sum is the difference of two prefixes.
// Appending 5 after rows 2, 1, 3 makes entry 4 cover all four lines: 5 + 6 - 0 = 11. `rows` must
// come without the estimate flag.
void TRowTree::PushBack(qint64 rows) {
  const std::size_t i = tree_.size();
  const std::size_t low = i & (~i + 1);
  tree_.push_back(rows + Prefix(i - 1) - Prefix(i - low));
}

// Visits just the entries whose range includes the line, so a correction takes logarithmic time.
void TRowTree::Add(std::size_t line, qint64 delta) {
  for (std::size_t i = line + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
}

// The rows of the first `lines` lines together, which is also the number of the first row of line
// `lines`.
qint64 TRowTree::Prefix(std::size_t lines) const {
  qint64 sum = 0;
  for (std::size_t i = lines; i > 0; i -= i & (~i + 1)) sum += tree_[i];
  return sum;
}

std::size_t TRowTree::Find(qint64 row) const {
  std::size_t at = 0;
  std::size_t step = 1;
  while (step * 2 < tree_.size()) step *= 2;
  for (; step > 0; step /= 2) {
    if (at + step < tree_.size() && tree_[at + step] <= row) {
      at += step;
      row -= tree_[at];
    }
  }
  return std::min(at, Size() == 0 ? 0 : Size() - 1);
}

TPaneLayout::TPaneLayout(const QFont& font) : font_(font), advances_(std::make_unique<TAdvances>(font)) {}

void TPaneLayout::SetFont(const QFont& font, const TPaneText& text) {
  font_ = font;
  // Remembered widths belong to the old font, so the whole table is replaced.
  advances_ = std::make_unique<TAdvances>(font);
  Reset(text);
}

bool TPaneLayout::SetWidth(qreal width, const TPaneText& text) {
  // At least 1, because Estimate divides by the width. A true result tells the caller that all
  // rows were laid out anew.
  width = std::max<qreal>(1, width);
  if (std::abs(width - width_) < 0.01) return false;
  width_ = width;
  Reset(text);
  return true;
}

// 1000 characters of average width 8 in a view 600 wide make 13.3, so 14 rows. An empty line still
// counts as one. The flag marks the number as not yet measured.
std::uint32_t TPaneLayout::Estimate(qint64 chars) const {
  const qint64 rows = static_cast<qint64>(std::ceil(static_cast<qreal>(chars) * advances_->Average() / width_));
  return static_cast<std::uint32_t>(std::clamp<qint64>(rows, 1, 0x7FFFFFFF)) | kEstimated;
}

// Returns the entry for `rows_` and, for a line of several segments, also stores its entries in
// `segments_`. The line's entry is the sum of its segments and stays flagged while any of them is
// an estimate.
std::uint32_t TPaneLayout::NewLine(const TPaneText& text, qint64 line, const std::vector<std::uint32_t>* kept) {
  const qint64 length = text.LineLength(line);
  const qint64 count = SegmentCount(length);
  if (count == 1) {
    // A single segment keeps its old count only when it is exactly full, for then it consists of
    // the kept characters alone.
    if (kept != nullptr && !kept->empty() && length == kSegmentChars) return kept->front();
    return Estimate(length);
  }
  std::vector<std::uint32_t> segments(static_cast<std::size_t>(count));
  qint64 sum = 0;
  bool estimated = false;
  for (qint64 s = 0; s < count; ++s) {
    const auto k = static_cast<std::size_t>(s);
    std::uint32_t entry;
    if (kept != nullptr && k < kept->size()) {
      entry = (*kept)[k];
    } else {
      entry = Estimate(std::min(kSegmentChars, length - s * kSegmentChars));
    }
    segments[k] = entry;
    sum += Value(entry);
    estimated = estimated || (entry & kEstimated) != 0;
  }
  segments_[line] = std::move(segments);
  return static_cast<std::uint32_t>(std::min<qint64>(sum, 0x7FFFFFFF)) | (estimated ? kEstimated : 0);
}

// Looks at line lengths but not at the characters, leaving the real wrapping to later calls.
void TPaneLayout::Reset(const TPaneText& text) {
  cache_.clear();
  segments_.clear();
  const auto lines = static_cast<std::size_t>(text.LineCount());
  rows_.resize(lines);
  for (std::size_t i = 0; i < lines; ++i) rows_[i] = NewLine(text, static_cast<qint64>(i), nullptr);
  tree_.Build(rows_);
  measureFrom_ = 0;
}

// Keys contain line numbers, so after an edit the rows of later lines would be found under the
// wrong line.
void TPaneLayout::DropCacheFrom(qint64 line) {
  for (auto it = cache_.begin(); it != cache_.end();) {
    if (static_cast<qint64>(it->first >> 20) >= line) {
      it = cache_.erase(it);
    } else {
      ++it;
    }
  }
}

// Expects `text` to hold the edit already, while `rows_` still describes the state before it. The
// first changed line is counted among both the removed and the inserted lines.
void TPaneLayout::Apply(const TPaneText& text, const TPaneText::TChange& change) {
  const qint64 first = change.FirstLine;
  const qint64 oldCount = static_cast<qint64>(rows_.size());
  // Segments of the first line that lie wholly in its unchanged start keep their rows.
  std::vector<std::uint32_t> kept;
  // The division drops a segment that is only partly unchanged.
  const qint64 keptSegments = change.KeptChars / kSegmentChars;
  if (keptSegments > 0 && first < oldCount) {
    if (const auto it = segments_.find(first); it != segments_.end()) {
      kept.assign(it->second.begin(),
                  it->second.begin() + std::min<qint64>(keptSegments, static_cast<qint64>(it->second.size())));
    } else {
      kept.push_back(rows_[static_cast<std::size_t>(first)]);
    }
  }
  DropCacheFrom(first);
  std::unordered_map<qint64, std::vector<std::uint32_t>> moved;
  for (auto it = segments_.begin(); it != segments_.end();) {
    if (it->first < first) {
      ++it;
      continue;
    }
    if (it->first >= first + change.RemovedLines) {
      moved.emplace(it->first + change.InsertedLines - change.RemovedLines, std::move(it->second));
    }
    it = segments_.erase(it);
  }
  // Text added at the end, as in a log, touches just the tail of the tree. An edit in the middle
  // shifts the later lines and needs the tree rebuilt.
  const bool atEnd = first + change.RemovedLines >= oldCount;
  if (atEnd) {
    rows_.resize(static_cast<std::size_t>(first));
    tree_.Truncate(static_cast<std::size_t>(first));
    for (qint64 i = 0; i < change.InsertedLines; ++i) {
      const std::uint32_t entry = NewLine(text, first + i, i == 0 ? &kept : nullptr);
      rows_.push_back(entry);
      tree_.PushBack(Value(entry));
    }
  } else {
    std::vector<std::uint32_t> inserted;
    for (qint64 i = 0; i < change.InsertedLines; ++i)
      inserted.push_back(NewLine(text, first + i, i == 0 ? &kept : nullptr));
    const auto at = rows_.begin() + static_cast<std::ptrdiff_t>(first);
    rows_.erase(at, at + static_cast<std::ptrdiff_t>(change.RemovedLines));
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(first), inserted.begin(), inserted.end());
    tree_.Build(rows_);
  }
  // Put back after the inserted lines were made, whose numbers the moved ones held before or may
  // now follow; they lie past the insertion, so no key is taken twice.
  for (auto& [line, segments] : moved) segments_.emplace(line, std::move(segments));
  // The changed lines may hold fresh estimates, so measuring must go back at least that far.
  measureFrom_ = std::min(measureFrom_, static_cast<std::size_t>(first));
}

// Replaces a segment's entry by its measured count and passes the difference to the tree. `rows`
// carries no flag, which marks the segment as exact. With two estimated segments of 14 and 10,
// measuring the first as 16 turns the line from 24 into 26 rows, still flagged for the second.
void TPaneLayout::SetSegmentRows(qint64 line, qint64 segment, std::uint32_t rows) {
  const auto at = static_cast<std::size_t>(line);
  const std::uint32_t old = rows_[at];
  if (const auto it = segments_.find(line); it != segments_.end()) {
    std::vector<std::uint32_t>& segments = it->second;
    const auto k = static_cast<std::size_t>(segment);
    const qint64 delta = static_cast<qint64>(rows) - Value(segments[k]);
    segments[k] = rows;
    const bool estimated =
        std::any_of(segments.begin(), segments.end(), [](std::uint32_t entry) { return (entry & kEstimated) != 0; });
    rows_[at] = static_cast<std::uint32_t>(Value(old) + delta) | (estimated ? kEstimated : 0);
    if (delta != 0) tree_.Add(at, delta);
    return;
  }
  rows_[at] = rows;
  if (rows != Value(old)) tree_.Add(at, static_cast<qint64>(rows) - Value(old));
}

// The rows are shared, so a caller's copy stays valid when the cache drops the entry.
std::shared_ptr<const std::vector<qint32>> TPaneLayout::SegmentRows(const TPaneText& text, qint64 line,
                                                                    qint64 segment) {
  const std::uint64_t key = CacheKey(line, segment);
  if (const auto it = cache_.find(key); it != cache_.end()) {
    it->second.Used = ++clock_;
    return it->second.Starts;
  }
  const qint64 start = text.LineStart(line) + segment * kSegmentChars;
  const qint64 end = std::min(text.LineEnd(line), start + kSegmentChars);
  QString scratch;
  auto starts =
      std::make_shared<const std::vector<qint32>>(WrapRows(text.View(start, end, scratch), width_, *advances_));
  // Wrapping gives the exact count at no extra cost. This can change the tree, and with it the
  // numbers of later rows.
  SetSegmentRows(line, segment, static_cast<std::uint32_t>(starts->size()));
  if (cache_.size() >= kCachedSegments) {
    // Forget the older half.
    std::vector<std::uint64_t> ages;
    ages.reserve(cache_.size());
    for (const auto& [k, cached] : cache_) ages.push_back(cached.Used);
    std::nth_element(ages.begin(), ages.begin() + static_cast<std::ptrdiff_t>(ages.size() / 2), ages.end());
    // Use stamps are distinct, so of 512 entries the 256 older than this one go, and recent rows
    // stay without a full sort.
    const std::uint64_t cut = ages[ages.size() / 2];
    for (auto it = cache_.begin(); it != cache_.end();) it = it->second.Used < cut ? cache_.erase(it) : std::next(it);
  }
  cache_[key] = TCached{starts, ++clock_};
  return starts;
}

TPaneLayout::TRow TPaneLayout::MakeRow(const TPaneText& text, qint64 line, qint64 segment, qint64 index) {
  TRow row;
  row.Line = line;
  row.Segment = segment;
  row.Starts = SegmentRows(text, line, segment);
  const std::vector<qint32>& starts = *row.Starts;
  // Clamping lets callers pass a huge index for the last row, and absorbs an index that came from
  // an estimate larger than the real count.
  row.Index = std::clamp<qint64>(index, 0, static_cast<qint64>(starts.size()) - 1);
  const qint64 lineStart = text.LineStart(line);
  const qint64 length = text.LineLength(line);
  const qint64 segmentStart = lineStart + segment * kSegmentChars;
  const qint64 segmentEnd = lineStart + std::min(length, (segment + 1) * kSegmentChars);
  const auto k = static_cast<std::size_t>(row.Index);
  row.Start = segmentStart + starts[k];
  const bool lastOfSegment = k + 1 == starts.size();
  row.End = lastOfSegment ? segmentEnd : segmentStart + starts[k + 1];
  row.LastOfLine = lastOfSegment && segment + 1 == SegmentCount(length);
  return row;
}

TPaneLayout::TRow TPaneLayout::RowAt(const TPaneText& text, qint64 position) {
  position = std::clamp<qint64>(position, 0, text.Size());
  const qint64 line = text.LineOf(position);
  const qint64 offset = position - text.LineStart(line);
  // At the end of a line that exactly fills its segments, the division names a segment past the
  // last one.
  const qint64 segment = std::min(offset / kSegmentChars, SegmentCount(text.LineLength(line)) - 1);
  const auto starts = SegmentRows(text, line, segment);
  const qint64 inSegment = offset - segment * kSegmentChars;
  // The last start not after the offset. With starts 0, 20, 45, offset 20 gives index 1, so a
  // position where two rows meet belongs to the later one.
  const auto index = std::upper_bound(starts->begin(), starts->end(), inSegment) - starts->begin() - 1;
  return MakeRow(text, line, segment, index);
}

TPaneLayout::TRow TPaneLayout::RowAtIndex(const TPaneText& text, qint64 index) {
  index = std::clamp<qint64>(index, 0, std::max<qint64>(0, TotalRows() - 1));
  const std::size_t line = tree_.Find(index);
  qint64 rest = index - tree_.Prefix(line);
  qint64 segment = 0;
  if (const auto it = segments_.find(static_cast<qint64>(line)); it != segments_.end()) {
    const std::vector<std::uint32_t>& segments = it->second;
    // Stops at the last segment even if rows remain, and MakeRow limits the rest. As wrapping may
    // correct the counts, the row returned can have a different number than asked for; IndexOf
    // gives its present one.
    for (; segment + 1 < static_cast<qint64>(segments.size()); ++segment) {
      const qint64 rows = Value(segments[static_cast<std::size_t>(segment)]);
      if (rest < rows) break;
      rest -= rows;
    }
  }
  return MakeRow(text, static_cast<qint64>(line), segment, rest);
}

// Counts the rows of earlier lines, then those of earlier segments in this line. The result holds
// until a count before the row is corrected.
qint64 TPaneLayout::IndexOf(const TRow& row) const {
  qint64 index = tree_.Prefix(static_cast<std::size_t>(row.Line)) + row.Index;
  if (const auto it = segments_.find(row.Line); it != segments_.end()) {
    for (qint64 s = 0; s < row.Segment; ++s) index += Value(it->second[static_cast<std::size_t>(s)]);
  }
  return index;
}

// Moves on within the segment, then to the next segment, then to the next line. At the end of the
// text it returns false and leaves `row` as it was.
bool TPaneLayout::Next(const TPaneText& text, TRow& row) {
  if (row.Index + 1 < static_cast<qint64>(row.Starts->size())) {
    row = MakeRow(text, row.Line, row.Segment, row.Index + 1);
  } else if (!row.LastOfLine) {
    row = MakeRow(text, row.Line, row.Segment + 1, 0);
  } else if (row.Line + 1 < text.LineCount()) {
    row = MakeRow(text, row.Line + 1, 0, 0);
  } else {
    return false;
  }
  return true;
}

bool TPaneLayout::Previous(const TPaneText& text, TRow& row) {
  if (row.Index > 0) {
    row = MakeRow(text, row.Line, row.Segment, row.Index - 1);
  } else if (row.Segment > 0) {
    // The huge index stands for the last row of that segment, whose count may not be known before
    // it is wrapped.
    row = MakeRow(text, row.Line, row.Segment - 1, 0x7FFFFFFF);
  } else if (row.Line > 0) {
    const qint64 line = row.Line - 1;
    row = MakeRow(text, line, SegmentCount(text.LineLength(line)) - 1, 0x7FFFFFFF);
  } else {
    return false;
  }
  return true;
}

// Continues from `measureFrom_`, before which every line is exact, and returns true while lines
// remain, so the caller knows to call again. It counts rows without storing them, which keeps the
// rows of the view in the cache.
bool TPaneLayout::MeasureSome(const TPaneText& text, std::chrono::steady_clock::time_point deadline) {
  QString scratch;
  int sinceCheck = 0;
  while (measureFrom_ < rows_.size()) {
    if ((rows_[measureFrom_] & kEstimated) == 0) {
      ++measureFrom_;
      continue;
    }
    const auto line = static_cast<qint64>(measureFrom_);
    const qint64 lineStart = text.LineStart(line);
    const qint64 length = text.LineLength(line);
    const qint64 count = SegmentCount(length);
    const auto it = segments_.find(line);
    for (qint64 s = 0; s < count; ++s) {
      // A long line interrupted earlier resumes at its first segment still estimated.
      if (it != segments_.end() && (it->second[static_cast<std::size_t>(s)] & kEstimated) == 0) continue;
      const qint64 start = lineStart + s * kSegmentChars;
      const qint64 end = std::min(lineStart + length, start + kSegmentChars);
      const qint64 rows = CountRows(text.View(start, end, scratch), width_, *advances_);
      SetSegmentRows(line, s, static_cast<std::uint32_t>(std::min<qint64>(rows, 0x7FFFFFFF)));
      // A long line checks the time after each segment. `measureFrom_` stays on it, and a later
      // call moves on once its flag is gone.
      if (count > 1 && std::chrono::steady_clock::now() >= deadline) return true;
    }
    ++measureFrom_;
    // Short lines check the time once in 64, since reading the clock for every one would add up
    // over millions of lines.
    if (++sinceCheck == 64) {
      sinceCheck = 0;
      if (std::chrono::steady_clock::now() >= deadline) break;
    }
  }
  return measureFrom_ < rows_.size();
}

}  // namespace quillmox::gui
