/*
 * Keeps earlier texts of a pane as snapshots on a stack. Replace pushes the present text and sets
 * the new one; Undo pops the latest step and joins its text to what follows the replaced part. In
 * between, the pane's change signal drives Track, which adjusts the lengths that tell Undo where
 * the replaced part ends.
 */
#include "gui/pane/PaneReplaceHistory.h"

#include <algorithm>
#include <utility>

#include "gui/pane/TextPane.h"

namespace quillmox::gui {

// "a\r\nb" has size 4 and gives 3.
qint64 PaneLength(const QString& text) {
  qint64 length = text.size();
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == u'\r' && text[i + 1] == u'\n') --length;
  }
  return length;
}

TPaneReplaceHistory::TPaneReplaceHistory(TTextPane& pane, TReplaceLimits limits)
    : QObject(&pane), pane_(pane), limits_(limits), size_(pane.length()) {
  connect(&pane_, &TTextPane::contentsChanged, this, &TPaneReplaceHistory::Track);
}

void TPaneReplaceHistory::SetLimits(TReplaceLimits limits) {
  limits_ = limits;
  Trim();
}

void TPaneReplaceHistory::Track(qint64 from, qint64 removed, qint64 added) {
  // Text taken in at the end (appended, or the replacement's own text arriving) moves no step; an
  // edit before the end grows or shrinks the replaced part it falls in.
  const bool atEnd = removed == 0 && from == size_;
  // Clearing removes what was still queued too, which was never counted.
  size_ = std::max<qint64>(0, size_ + added - removed);
  // The size is updated before this return because it has to follow the pane while SetText runs
  // too.
  if (setting_ || atEnd) return;
  for (TStep& step : steps_) {
    if (from >= step.Length) continue;
    // With Length 10, replacing 2 characters at 4 by 5 gives 13; replacing 5 at 8 by 1 runs past
    // the end and gives 9.
    step.Length = from + removed <= step.Length ? step.Length + added - removed : from + added;
  }
}

void TPaneReplaceHistory::SetText(const QString& text) {
  setting_ = true;
  pane_.setPlainText(text);
  setting_ = false;
}

void TPaneReplaceHistory::Replace(const QString& text) {
  const TTextSnapshot before = pane_.snapshot();
  if (before.Size() > 0) {
    steps_.push_back(TStep{before, 0});
  }
  SetText(text);
  if (!steps_.empty()) steps_.back().Length = PaneLength(text);
  Trim();
}

void TPaneReplaceHistory::Undo() {
  if (steps_.empty()) return;
  const TStep step = std::move(steps_.back());
  steps_.pop_back();
  const qint64 size = pane_.length();
  QString appended = pane_.text(std::min(step.Length, size), size);
  QString text = step.Before.Text(0, step.Before.Size());
  // "a" restored before "\nc" gives "a\nc", without a blank line between.
  if (appended.startsWith(u'\n')) appended.remove(0, 1);
  if (!appended.isEmpty() && !text.isEmpty() && !text.endsWith(u'\n')) text += u'\n';
  text += appended;
  SetText(text);
}

void TPaneReplaceHistory::Trim() {
  qint64 bytes = 0;
  for (const TStep& step : steps_) bytes += step.Before.Size() * 2;
  // A single text over the byte limit is dropped as well, which leaves nothing to undo.
  while (!steps_.empty() && (static_cast<int>(steps_.size()) > limits_.Steps || bytes > limits_.Bytes)) {
    bytes -= steps_.front().Before.Size() * 2;
    steps_.pop_front();
  }
}

}  // namespace quillmox::gui
