#pragma once
// The text of a result pane: lines over pieces of buffers that never change once written, so a huge
// answer is taken without a copy, is indexed a slice at a time, and can be read by another thread
// while the window goes on.
#include <QString>
#include <QStringView>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "gui/pane/LineStarts.h"

namespace quillmox::gui {

// A range of characters in a buffer that `Owner` keeps alive. The characters never change.
struct TTextPiece {
  std::shared_ptr<const void> Owner;
  const char16_t* Data = nullptr;
  qsizetype Length = 0;
};

// The pieces of a text at one moment. Reading it is safe on any thread.
class TTextSnapshot {
 public:
  qint64 Size() const { return size_; }
  QString Text(qint64 from, qint64 to) const;
  // Calls f(view, position of its first character) for the ranges that make up [from, to).
  template <typename F>
  void ForEachView(qint64 from, qint64 to, F&& f) const;

 private:
  friend class TPaneText;
  std::vector<TTextPiece> pieces_;
  std::vector<qint64> starts_;
  qint64 size_ = 0;
};

// Lines of text. A line break is one '\n': CR LF, a lone CR and U+2029 are read as one on the way
// in, as the plain-text editors of the toolkit read them.
class TPaneText {
 public:
  // What a change did to the lines: lines [FirstLine, FirstLine + RemovedLines) of the text before
  // became [FirstLine, FirstLine + InsertedLines); the first KeptChars characters of FirstLine are
  // the same as before.
  struct TChange {
    qint64 FirstLine = 0;
    qint64 RemovedLines = 0;
    qint64 InsertedLines = 0;
    qint64 KeptChars = 0;
    qint64 From = 0;  // where characters were removed and inserted
    qint64 Removed = 0;
    qint64 Inserted = 0;
  };

  TPaneText();

  qint64 Size() const { return size_; }
  qint64 LineCount() const { return static_cast<qint64>(lineStarts_.Size()); }
  // Room for that many lines, so that taking in a text of millions of lines never copies the line
  // index as it grows.
  void ReserveLines(qint64 lines) { lineStarts_.Reserve(static_cast<std::size_t>(lines)); }
  qint64 LineStart(qint64 line) const { return lineStarts_.At(static_cast<std::size_t>(line)); }
  // Where the line ends, before its line break.
  qint64 LineEnd(qint64 line) const;
  qint64 LineLength(qint64 line) const { return LineEnd(line) - LineStart(line); }
  qint64 LineOf(qint64 position) const;
  char16_t At(qint64 position) const;
  QString Text(qint64 from, qint64 to) const;
  // The range without a copy when one piece holds it, otherwise copied into `scratch`.
  QStringView View(qint64 from, qint64 to, QString& scratch) const;
  QString ToPlainText() const { return Text(0, size_); }
  TTextSnapshot Snapshot() const;

  // Text appended is queued and indexed by Absorb, so that the window can take a huge text in
  // slices between events. Nothing queued is part of the text yet.
  void Append(const QString& text);
  bool HasQueued() const { return !queue_.empty(); }
  // Whether the text given last, queued or not, ends in a line break (true for no text at all).
  bool EndsInBreak() const;
  qint64 QueuedSize() const { return queuedSize_; }
  // Indexes up to about `chars` characters of the queue.
  TChange Absorb(qint64 chars);

  // Replaces [from, to) of the indexed text; the queue must be empty.
  TChange Replace(qint64 from, qint64 to, const QString& text);
  void Clear();

 private:
  struct TQueued {
    QString Text;
    qsizetype Done = 0;
    std::shared_ptr<const QString> Owner;  // made once the first piece shares the text
  };
  // Where new small texts are copied; a block is never moved, only filled further.
  struct TBlock {
    explicit TBlock(qsizetype capacity) : Data(new char16_t[static_cast<std::size_t>(capacity)]), Capacity(capacity) {}
    std::unique_ptr<char16_t[]> Data;
    qsizetype Capacity;
    qsizetype Used = 0;
  };

  std::size_t PieceAt(qint64 position) const;
  // Stores characters that have no line break other than '\n' at the end of the text.
  void AddPiece(TTextPiece piece);
  TTextPiece CopyToBlock(QStringView text);
  void SplitAt(qint64 position);
  void RecountStarts(std::size_t fromPiece);

  std::vector<TTextPiece> pieces_;
  std::vector<qint64> pieceStarts_;
  TLineStarts lineStarts_;
  qint64 size_ = 0;
  std::shared_ptr<TBlock> block_;
  std::deque<TQueued> queue_;
  qint64 queuedSize_ = 0;
};

// Texts longer than this are taken as pieces of their own; shorter ones are copied together.
inline constexpr qsizetype kOwnPieceChars = 4096;

// Appends to `lineStarts` the position after every '\n' of the text, counted from `base`.
// Returns false, having appended nothing, when the text holds a CR or U+2029.
bool IndexLineBreaks(QStringView text, qint64 base, std::vector<qint64>& lineStarts);

// The text with CR LF, a lone CR and U+2029 as '\n'.
QString NormalizedBreaks(QStringView text);
// The same in place, in one pass (QString::replace moves the rest of the text at every batch of
// matches, which takes seconds on a long text of many lines).
void NormalizeBreaks(QString& text);

template <typename F>
void TTextSnapshot::ForEachView(qint64 from, qint64 to, F&& f) const {
  if (from >= to) return;
  auto it = std::upper_bound(starts_.begin(), starts_.end(), from);
  std::size_t index = static_cast<std::size_t>(it - starts_.begin()) - 1;
  while (from < to && index < pieces_.size()) {
    const TTextPiece& piece = pieces_[index];
    const qint64 start = starts_[index];
    const qint64 begin = from - start;
    const qint64 end = std::min<qint64>(piece.Length, to - start);
    f(QStringView(piece.Data + begin, static_cast<qsizetype>(end - begin)), from);
    from = start + end;
    ++index;
  }
}

}  // namespace quillmox::gui
