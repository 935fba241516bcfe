#pragma once
// The rows of a result pane: its lines wrapped to the pane's width. A line is wrapped in segments of
// at most kSegmentChars characters, each on its own, so that the rows of any part of a huge line are
// found without laying out what comes before it (a segment's last row may end short of the width).
// Rows are measured where the view shows them and, a slice at a time, everywhere else; until then a
// line counts the rows its length suggests.
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <chrono>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "gui/pane/PaneText.h"

namespace quillmox::gui {

inline constexpr qint64 kSegmentChars = qint64{64} * 1024;

// A text's visible form of a character that the toolkit would otherwise lay out as a line break.
inline char16_t ShownChar(char16_t c) { return c == u'\x2028' ? u' ' : c; }

// The advances of one font, each character measured once.
class TAdvances {
 public:
  explicit TAdvances(const QFont& font);
  float Of(char16_t c) {
    const float known = table_[c];
    return known >= 0 ? known : Measure(c);
  }
  float OfPair(char16_t high, char16_t low);
  qreal Average() const { return average_; }
  qreal TabStop() const { return 80; }

 private:
  float Measure(char16_t c);
  QFontMetricsF metrics_;
  std::vector<float> table_;
  QHash<char32_t, float> pairs_;
  qreal average_;
};

// Where the rows of a text wrapped to `width` start: at the last blank or beside a wide (CJK)
// character before the edge, anywhere in a run without either. Blanks at a row's end hang over it.
std::vector<qint32> WrapRows(QStringView text, qreal width, TAdvances& advances);
qint64 CountRows(QStringView text, qreal width, TAdvances& advances);

// Sums of row counts over lines (a Fenwick tree).
class TRowTree {
 public:
  void Build(const std::vector<std::uint32_t>& rows);
  void Truncate(std::size_t lines) { tree_.resize(lines + 1); }
  void PushBack(qint64 rows);
  void Reserve(std::size_t lines) { tree_.reserve(lines + 1); }
  void Add(std::size_t line, qint64 delta);
  qint64 Prefix(std::size_t lines) const;  // rows of lines [0, lines)
  // The line holding row `row`: the last line whose prefix is at most `row`.
  std::size_t Find(qint64 row) const;
  std::size_t Size() const { return tree_.size() - 1; }

 private:
  std::vector<qint64> tree_{0};
};

class TPaneLayout {
 public:
  struct TRow {
    qint64 Line = 0;
    qint64 Segment = 0;
    qint64 Index = 0;  // within the segment
    qint64 Start = 0;
    qint64 End = 0;  // before the line break on a line's last row
    bool LastOfLine = true;
    std::shared_ptr<const std::vector<qint32>> Starts;  // the segment's rows
  };

  explicit TPaneLayout(const QFont& font);

  void SetFont(const QFont& font, const TPaneText& text);
  const QFont& Font() const { return font_; }
  TAdvances& Advances() { return *advances_; }
  // The width the text is wrapped to; true when it changed (every row is measured anew).
  bool SetWidth(qreal width, const TPaneText& text);
  qreal Width() const { return width_; }

  void Reset(const TPaneText& text);
  void Apply(const TPaneText& text, const TPaneText::TChange& change);
  void ReserveLines(qint64 lines) {
    rows_.reserve(static_cast<std::size_t>(lines));
    tree_.Reserve(static_cast<std::size_t>(lines));
  }

  qint64 TotalRows() const { return tree_.Prefix(tree_.Size()); }
  TRow RowAt(const TPaneText& text, qint64 position);
  // The row of that number; while rows are estimated it is the nearest one the estimate gives.
  TRow RowAtIndex(const TPaneText& text, qint64 index);
  qint64 IndexOf(const TRow& row) const;
  bool Next(const TPaneText& text, TRow& row);
  bool Previous(const TPaneText& text, TRow& row);

  // Measures lines still estimated until `deadline`; true while some remain.
  bool MeasureSome(const TPaneText& text, std::chrono::steady_clock::time_point deadline);
  bool FullyMeasured() const { return measureFrom_ >= rows_.size(); }

 private:
  static constexpr std::uint32_t kEstimated = 0x80000000u;
  static std::uint32_t Value(std::uint32_t entry) { return entry & ~kEstimated; }
  static qint64 SegmentCount(qint64 length) { return length == 0 ? 1 : (length + kSegmentChars - 1) / kSegmentChars; }

  std::uint32_t Estimate(qint64 chars) const;
  // The row count of a new line and, for a line of several segments, those of its segments.
  std::uint32_t NewLine(const TPaneText& text, qint64 line, const std::vector<std::uint32_t>* kept);
  std::shared_ptr<const std::vector<qint32>> SegmentRows(const TPaneText& text, qint64 line, qint64 segment);
  void SetSegmentRows(qint64 line, qint64 segment, std::uint32_t rows);
  TRow MakeRow(const TPaneText& text, qint64 line, qint64 segment, qint64 index);
  void DropCacheFrom(qint64 line);

  QFont font_;
  std::unique_ptr<TAdvances> advances_;
  qreal width_ = 1;
  std::vector<std::uint32_t> rows_;                                  // per line, kEstimated while not measured
  std::unordered_map<qint64, std::vector<std::uint32_t>> segments_;  // lines of several segments
  TRowTree tree_;
  std::size_t measureFrom_ = 0;
  struct TCached {
    std::shared_ptr<const std::vector<qint32>> Starts;
    std::uint64_t Used = 0;
  };
  std::unordered_map<std::uint64_t, TCached> cache_;
  std::uint64_t clock_ = 0;
};

}  // namespace quillmox::gui
