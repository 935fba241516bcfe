/*
 * Keeps a text as an ordered list of pieces, each a range of a shared buffer, with parallel lists
 * of where pieces and lines start. New text waits in a queue until Absorb cuts off a slice, turns
 * its breaks into '\n', indexes them and adds a piece; Replace edits the indexed part by splitting
 * pieces at both ends of the range. Both return a TChange that tells a caller which lines to lay
 * out again. Reads find their piece by binary search over the starts, so piece list, starts, line
 * index and size must change together.
 */
#include "gui/pane/PaneText.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace quillmox::gui {
namespace {

// Small texts (entries of the log, typed characters) are copied into blocks of this size, so that
// neither a piece nor an allocation is spent on each of them.
constexpr qsizetype kBlockChars = qsizetype{64} * 1024;

bool IsOddBreak(char16_t c) { return c == u'\r' || c == u'\x2029'; }

// Expects starts[0] to be 0 and from not to be negative, otherwise the step back from upper_bound
// would underflow. With starts {0, 5} and the range [3, 7), the first round copies offsets 3 to 5
// of piece 0 and the second offsets 0 to 2 of piece 1.
void CopyViews(const std::vector<TTextPiece>& pieces, const std::vector<qint64>& starts, qint64 from, qint64 to,
               char16_t* out) {
  if (from >= to) return;
  auto it = std::upper_bound(starts.begin(), starts.end(), from);
  std::size_t index = static_cast<std::size_t>(it - starts.begin()) - 1;
  while (from < to && index < pieces.size()) {
    const TTextPiece& piece = pieces[index];
    const qint64 begin = from - starts[index];
    const qint64 end = std::min<qint64>(piece.Length, to - starts[index]);
    std::memcpy(out, piece.Data + begin, static_cast<std::size_t>(end - begin) * sizeof(char16_t));
    out += end - begin;
    from = starts[index] + end;
    ++index;
  }
}

}  // namespace

// Each entry is the position after a '\n', which is where the next line starts. The SSE2 loop
// skips eight characters at once when none of them is a break; the plain loop below does the rest,
// or everything without SSE2.
bool IndexLineBreaks(QStringView text, qint64 base, std::vector<qint64>& lineStarts) {
  const auto* p = reinterpret_cast<const char16_t*>(text.data());
  const qsizetype n = text.size();
  const std::size_t rollback = lineStarts.size();
  qsizetype i = 0;
#ifdef __SSE2__
  const __m128i lf = _mm_set1_epi16(u'\n');
  const __m128i cr = _mm_set1_epi16(u'\r');
  const __m128i ps = _mm_set1_epi16(static_cast<short>(0x2029));
  for (; i + 8 <= n; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i isLf = _mm_cmpeq_epi16(v, lf);
    const __m128i odd = _mm_or_si128(_mm_cmpeq_epi16(v, cr), _mm_cmpeq_epi16(v, ps));
    if (_mm_movemask_epi8(_mm_or_si128(isLf, odd)) == 0) continue;
    // Earlier blocks may already have added starts, so the vector is cut back to its old size
    // before giving up.
    if (_mm_movemask_epi8(odd) != 0) {
      lineStarts.resize(rollback);
      return false;
    }
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(isLf));
    // The byte mask has two bits for each character, hence bit / 2. A '\n' in slot 3 sets bits 6
    // and 7: the lowest is 6, the start is base + i + 4, and 3u << 6 clears both.
    while (mask != 0) {
      const int bit = __builtin_ctz(mask);
      lineStarts.push_back(base + i + bit / 2 + 1);
      mask &= ~(3u << bit);
    }
  }
#endif
  for (; i < n; ++i) {
    if (p[i] == u'\n') {
      lineStarts.push_back(base + i + 1);
    } else if (IsOddBreak(p[i])) {
      lineStarts.resize(rollback);
      return false;
    }
  }
  return true;
}

// The result is at most as long as the input, so one buffer of that size is enough. A CR before LF
// is dropped and the LF copied in the next round: "a\r\nb\rc" shrinks from 6 characters to 5.
QString NormalizedBreaks(QStringView text) {
  QString out(text.size(), Qt::Uninitialized);
  auto* o = reinterpret_cast<char16_t*>(out.data());
  qsizetype length = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = text[i].unicode();
    if (c == u'\r') {
      if (i + 1 < n && text[i + 1] == u'\n') continue;
      o[length++] = u'\n';
    } else if (c == u'\x2029') {
      o[length++] = u'\n';
    } else {
      o[length++] = c;
    }
  }
  out.truncate(length);
  return out;
}

// The search uses constData(), so a shared string without odd breaks is not detached. After that,
// length never passes i, so writing in place cannot overwrite a character still to be read.
void NormalizeBreaks(QString& text) {
  const qsizetype n = text.size();
  const auto* p = reinterpret_cast<const char16_t*>(text.constData());
  qsizetype first = 0;
  while (first < n && !IsOddBreak(p[first])) ++first;
  if (first == n) return;
  auto* o = reinterpret_cast<char16_t*>(text.data());
  qsizetype length = first;
  for (qsizetype i = first; i < n; ++i) {
    const char16_t c = o[i];
    if (c == u'\r') {
      if (i + 1 < n && o[i + 1] == u'\n') continue;
      o[length++] = u'\n';
    } else if (c == u'\x2029') {
      o[length++] = u'\n';
    } else {
      o[length++] = c;
    }
  }
  text.truncate(length);
}

QString TTextSnapshot::Text(qint64 from, qint64 to) const {
  from = std::clamp<qint64>(from, 0, size_);
  to = std::clamp<qint64>(to, from, size_);
  QString out(static_cast<qsizetype>(to - from), Qt::Uninitialized);
  CopyViews(pieces_, starts_, from, to, reinterpret_cast<char16_t*>(out.data()));
  return out;
}

TPaneText::TPaneText() = default;

// The next line's start minus one is the position of the '\n' itself. The last line has no next
// start and ends at the end of the text.
qint64 TPaneText::LineEnd(qint64 line) const {
  const auto next = static_cast<std::size_t>(line + 1);
  return next < lineStarts_.Size() ? lineStarts_.At(next) - 1 : size_;
}

qint64 TPaneText::LineOf(qint64 position) const { return static_cast<qint64>(lineStarts_.UpperBound(position)) - 1; }

// Needs at least one piece and a position that is not negative. Callers rule out the empty text
// first.
std::size_t TPaneText::PieceAt(qint64 position) const {
  const auto it = std::upper_bound(pieceStarts_.begin(), pieceStarts_.end(), position);
  return static_cast<std::size_t>(it - pieceStarts_.begin()) - 1;
}

char16_t TPaneText::At(qint64 position) const {
  if (position < 0 || position >= size_) return u'\0';
  const std::size_t index = PieceAt(position);
  return pieces_[index].Data[position - pieceStarts_[index]];
}

QString TPaneText::Text(qint64 from, qint64 to) const {
  from = std::clamp<qint64>(from, 0, size_);
  to = std::clamp<qint64>(to, from, size_);
  QString out(static_cast<qsizetype>(to - from), Qt::Uninitialized);
  CopyViews(pieces_, pieceStarts_, from, to, reinterpret_cast<char16_t*>(out.data()));
  return out;
}

// The view points into a piece or into scratch, so scratch must outlive it and stay unchanged
// while the view is in use.
QStringView TPaneText::View(qint64 from, qint64 to, QString& scratch) const {
  from = std::clamp<qint64>(from, 0, size_);
  to = std::clamp<qint64>(to, from, size_);
  if (from == to) return {};
  const std::size_t index = PieceAt(from);
  const qint64 start = pieceStarts_[index];
  if (to <= start + pieces_[index].Length) {
    return QStringView(pieces_[index].Data + (from - start), static_cast<qsizetype>(to - from));
  }
  scratch = Text(from, to);
  return scratch;
}

// Copies the piece list, not the characters. Each copied piece shares ownership of its buffer, so
// the snapshot stays readable after the pane's text is edited or cleared.
TTextSnapshot TPaneText::Snapshot() const {
  TTextSnapshot snapshot;
  snapshot.pieces_ = pieces_;
  snapshot.starts_ = pieceStarts_;
  snapshot.size_ = size_;
  return snapshot;
}

void TPaneText::Append(const QString& text) {
  if (text.isEmpty()) return;
  queue_.push_back({text, 0, nullptr});
  queuedSize_ += text.size();
}

// Queued text is still raw, so a CR or U+2029 counts there; indexed text holds only '\n'. Append
// drops empty strings, which makes back() valid here.
bool TPaneText::EndsInBreak() const {
  if (!queue_.empty()) {
    const char16_t last = queue_.back().Text.back().unicode();
    return last == u'\n' || IsOddBreak(last);
  }
  return size_ == 0 || At(size_ - 1) == u'\n';
}

// A block without enough room is replaced, not grown: pieces hold pointers into it and keep it
// alive through Owner.
TTextPiece TPaneText::CopyToBlock(QStringView text) {
  const qsizetype n = text.size();
  if (!block_ || block_->Capacity - block_->Used < n) block_ = std::make_shared<TBlock>(std::max(kBlockChars, n));
  char16_t* at = block_->Data.get() + block_->Used;
  std::memcpy(at, text.data(), static_cast<std::size_t>(n) * sizeof(char16_t));
  block_->Used += n;
  return TTextPiece{block_, at, n};
}

// Slices of one buffer that follow each other grow the last piece, so many log entries in one
// block stay a single piece. Skipping empty pieces keeps the starts strictly increasing.
void TPaneText::AddPiece(TTextPiece piece) {
  if (piece.Length == 0) return;
  if (!pieces_.empty()) {
    TTextPiece& last = pieces_.back();
    if (last.Owner == piece.Owner && last.Data + last.Length == piece.Data) {
      last.Length += piece.Length;
      size_ += piece.Length;
      return;
    }
  }
  pieceStarts_.push_back(size_);
  size_ += piece.Length;
  pieces_.push_back(std::move(piece));
}

// The last line is reported as replaced by itself plus what follows. With "ab" indexed and "c\nd"
// queued, the result is FirstLine 0, KeptChars 2, RemovedLines 1, InsertedLines 2 and Inserted 3.
TPaneText::TChange TPaneText::Absorb(qint64 chars) {
  TChange change;
  change.FirstLine = LineCount() - 1;
  change.RemovedLines = 1;
  change.KeptChars = LineLength(change.FirstLine);
  change.From = size_;
  std::vector<qint64> starts;
  while (chars > 0 && !queue_.empty()) {
    TQueued& queued = queue_.front();
    const qsizetype remaining = queued.Text.size() - queued.Done;
    qsizetype take = static_cast<qsizetype>(std::min<qint64>(chars, remaining));
    // A CR LF pair is read in one slice: a slice never ends in CR before the end of the text.
    while (take < remaining && queued.Text.at(queued.Done + take - 1) == u'\r') ++take;
    const QStringView slice = QStringView(queued.Text).mid(queued.Done, take);
    starts.clear();
    if (IndexLineBreaks(slice, size_, starts)) {
      if (take >= kOwnPieceChars) {
        // The piece shares the caller's buffer: a huge answer is never copied.
        if (!queued.Owner) queued.Owner = std::make_shared<const QString>(queued.Text);
        const auto* data = reinterpret_cast<const char16_t*>(queued.Owner->constData());
        AddPiece(TTextPiece{queued.Owner, data + queued.Done, take});
      } else {
        AddPiece(CopyToBlock(slice));
      }
    } else {
      const QString normal = NormalizedBreaks(slice);
      IndexLineBreaks(normal, size_, starts);
      if (normal.size() >= kOwnPieceChars) {
        auto owner = std::make_shared<const QString>(normal);
        const auto* data = reinterpret_cast<const char16_t*>(owner->constData());
        AddPiece(TTextPiece{std::move(owner), data, normal.size()});
      } else {
        AddPiece(CopyToBlock(normal));
      }
    }
    lineStarts_.Append(starts);
    queued.Done += take;
    // Counts raw characters, while size_ grew by the normalized length, which may be smaller.
    queuedSize_ -= take;
    chars -= take;
    if (queued.Done == queued.Text.size()) queue_.pop_front();
  }
  change.InsertedLines = LineCount() - change.FirstLine;
  change.Inserted = size_ - change.From;
  return change;
}

// Makes position the start of a piece. A piece [0, 10) split at 4 becomes [0, 4) and [4, 10), both
// sharing the owner; at either end of the text there is nothing to split.
void TPaneText::SplitAt(qint64 position) {
  if (position <= 0 || position >= size_) return;
  const std::size_t index = PieceAt(position);
  const qint64 start = pieceStarts_[index];
  if (start == position) return;
  TTextPiece tail = pieces_[index];
  const auto head = static_cast<qsizetype>(position - start);
  tail.Data += head;
  tail.Length -= head;
  pieces_[index].Length = head;
  pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(index) + 1, std::move(tail));
  pieceStarts_.insert(pieceStarts_.begin() + static_cast<std::ptrdiff_t>(index) + 1, position);
}

// Starts before fromPiece must already be right, since the first new one is derived from the piece
// before it.
void TPaneText::RecountStarts(std::size_t fromPiece) {
  pieceStarts_.resize(pieces_.size());
  qint64 at = fromPiece == 0 ? 0 : pieceStarts_[fromPiece - 1] + pieces_[fromPiece - 1].Length;
  for (std::size_t i = fromPiece; i < pieces_.size(); ++i) {
    pieceStarts_[i] = at;
    at += pieces_[i].Length;
  }
}

TPaneText::TChange TPaneText::Replace(qint64 from, qint64 to, const QString& text) {
  from = std::clamp<qint64>(from, 0, size_);
  to = std::clamp<qint64>(to, from, size_);
  std::vector<qint64> newStarts;
  QString normal = text;
  if (!IndexLineBreaks(normal, from, newStarts)) {
    normal = NormalizedBreaks(text);
    IndexLineBreaks(normal, from, newStarts);
  }
  TChange change;
  change.From = from;
  change.Removed = to - from;
  change.Inserted = normal.size();
  change.FirstLine = LineOf(from);
  change.KeptChars = from - LineStart(change.FirstLine);
  change.RemovedLines = LineOf(to) - change.FirstLine + 1;
  change.InsertedLines = static_cast<qint64>(newStarts.size()) + 1;
  const qint64 delta = change.Inserted - change.Removed;

  // After both splits the range covers whole pieces, so lower_bound finds the exact first and last
  // piece to erase.
  SplitAt(from);
  SplitAt(to);
  const auto first =
      static_cast<std::size_t>(std::lower_bound(pieceStarts_.begin(), pieceStarts_.end(), from) - pieceStarts_.begin());
  const auto last =
      static_cast<std::size_t>(std::lower_bound(pieceStarts_.begin(), pieceStarts_.end(), to) - pieceStarts_.begin());
  pieces_.erase(pieces_.begin() + static_cast<std::ptrdiff_t>(first),
                pieces_.begin() + static_cast<std::ptrdiff_t>(last));
  if (!normal.isEmpty()) {
    TTextPiece piece;
    if (normal.size() >= kOwnPieceChars) {
      auto owner = std::make_shared<const QString>(normal);
      piece = TTextPiece{owner, reinterpret_cast<const char16_t*>(owner->constData()), normal.size()};
    } else {
      piece = CopyToBlock(normal);
    }
    TTextPiece* before = first > 0 ? &pieces_[first - 1] : nullptr;
    if (before != nullptr && before->Owner == piece.Owner && before->Data + before->Length == piece.Data) {
      before->Length += piece.Length;
    } else {
      pieces_.insert(pieces_.begin() + static_cast<std::ptrdiff_t>(first), std::move(piece));
    }
  }
  // pieceStarts_ still describes the list before the erase and the insert; entries ahead of the
  // edited place remain valid.
  RecountStarts(first > 0 ? first - 1 : 0);
  size_ += delta;

  // A break at p gives a start at p + 1, so the breaks removed from [from, to) own the starts in
  // (from, to]. Later starts move by delta.
  lineStarts_.Splice(lineStarts_.UpperBound(from), lineStarts_.UpperBound(to), newStarts, delta);
  return change;
}

void TPaneText::Clear() {
  pieces_.clear();
  pieceStarts_.clear();
  lineStarts_.Reset();
  size_ = 0;
  block_.reset();
  queue_.clear();
  queuedSize_ = 0;
}

}  // namespace quillmox::gui
