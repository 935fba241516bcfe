/*
 * Shows and edits a text of any length by laying out only the rows it needs. Appended text is
 * queued and taken in by TakeSome in short timer turns, while public readers flush the queue first
 * so that they see all of it. Each change goes from text_ to layout_, then to the listeners
 * through Announce, and then AfterLayoutChange puts the view and scroll bar right. The view hangs
 * on top_, the position where its first row starts, and follow_ says whether it sticks to the end.
 * Keys, mouse and input methods end in Edit for changes and mostly in MoveCursor for movement.
 */
#include "gui/pane/TextPane.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "gui/pane/PaneFindBar.h"
#include "gui/pane/PaneSearch.h"

namespace quillmox::gui {
namespace {

using Clock = std::chrono::steady_clock;

// The margin the toolkit's plain-text editor leaves around its text.
constexpr int kMargin = 4;
// A huge text is taken in slices of this many characters, as many as fit in one turn.
constexpr qint64 kTakeChars = 1 << 20;
// The deadline is checked after a slice, so a turn takes at least one slice and may run somewhat
// longer than this.
constexpr auto kTakeTurn = std::chrono::milliseconds(8);
constexpr auto kMeasureTurn = std::chrono::milliseconds(6);
// Word moves look this far around the cursor on a huge line.
constexpr qint64 kWordWindow = 1024;
const QColor kMatchColor{0xFF, 0xC8, 0x64};
// While text streams in, the view is painted at most once per interval: each entry of a busy log
// is a pass of its own through the event loop, and a paint for each would cost more than the entry.
constexpr int kStreamPaintMs = 30;

// Replaces character by character and keeps the length, so an offset in a row's layout is also an
// offset in the row's text.
QString ShownText(QString text) {
  for (QChar& c : text) c = QChar(ShownChar(c.unicode()));
  return text;
}

// The line starts are thrown away; only the answer whether an odd break exists matters. A text
// without one is returned as it is.
QString WithoutOddBreaks(const QString& text) {
  std::vector<qint64> ignored;
  return IndexLineBreaks(text, 0, ignored) ? text : NormalizedBreaks(text);
}

bool Matches(QKeyEvent* event, std::initializer_list<QKeySequence::StandardKey> keys) {
  return std::any_of(keys.begin(), keys.end(), [event](QKeySequence::StandardKey key) { return event->matches(key); });
}

}  // namespace

TTextPane::TTextPane(QWidget* parent) : QAbstractScrollArea(parent), layout_(font()) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled, true);
  // Rows are wrapped to the width of the viewport, so there is nothing to scroll sideways.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setCursor(Qt::IBeamCursor);
  UpdateFont();
  takeTimer_.setSingleShot(true);
  connect(&takeTimer_, &QTimer::timeout, this, [this] { TakeSome(false); });
  measureTimer_.setSingleShot(true);
  connect(&measureTimer_, &QTimer::timeout, this, [this] { MeasureSome(); });
  // The flash time covers a full on and off cycle, so the caret toggles at half of it. The floor
  // of 100 also covers a flash time of 0, for which ResetCaret does not start the timer.
  caretTimer_.setInterval(std::max(100, QApplication::cursorFlashTime() / 2));
  connect(&caretTimer_, &QTimer::timeout, this, [this] {
    caretShown_ = !caretShown_;
    viewport()->update();
  });
  repaintTimer_.setSingleShot(true);
  connect(&repaintTimer_, &QTimer::timeout, this, [this] { viewport()->update(); });
  viewport()->setAcceptDrops(true);
  dragTimer_.setInterval(50);
  connect(&dragTimer_, &QTimer::timeout, this, [this] { DragScroll(); });
  // Reacts to moves of the bar by the user or by callers. UpdateScrollBar sets settingBar_ while
  // it changes the bar itself; without that check its own setValue would come back here and move
  // top_ again.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    if (settingBar_) return;
    // Read before UpdateScrollBar below, which may set another maximum.
    const bool bottom = value >= verticalScrollBar()->maximum();
    top_ = layout_.RowAtIndex(text_, value).Start;
    follow_ = bottom;
    if (bottom) ScrollToBottom();
    UpdateScrollBar();
    viewport()->update();
  });
  UpdateScrollBar();
}

TTextPane::~TTextPane() = default;

// Font and width both decide where rows break, so both are handed to the layout before the view is
// put right. The style strategy is set on a copy, so the widget's own font stays unchanged and no
// further font change event follows.
void TTextPane::UpdateFont() {
  QFont shown = font();
  // Advances add up as measured: no shaping or kerning where the script needs none.
  shown.setStyleStrategy(QFont::StyleStrategy(shown.styleStrategy() | QFont::PreferNoShaping));
  layout_.SetFont(shown, text_);
  // At least 1, because row counts and mouse positions are divided by it.
  lineHeight_ = std::max(1, static_cast<int>(std::ceil(QFontMetricsF(shown).lineSpacing())));
  layout_.SetWidth(TextArea().width(), text_);
  AfterLayoutChange(follow_);
  viewport()->update();
}

void TTextPane::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) UpdateFont();
}

QRectF TTextPane::TextArea() const {
  return QRectF(kMargin, kMargin, std::max(1, viewport()->width() - 2 * kMargin),
                std::max(1, viewport()->height() - kMargin));
}

// Counts whole rows only. With a margin of 4, a height of 110 and rows of 20, this is 106 / 20 =
// 5; the sixth, cut row is still painted by RowsInView.
int TTextPane::visibleRows() const { return std::max(1, (viewport()->height() - kMargin) / lineHeight_); }

// ---- text in and out ----

void TTextPane::flush() const { const_cast<TTextPane*>(this)->TakeSome(true); }

// Without the flush, text still waiting in the queue would be missing from the result. The other
// public readers do the same.
QString TTextPane::toPlainText() const {
  flush();
  return text_.ToPlainText();
}

qint64 TTextPane::length() const {
  flush();
  return text_.Size();
}

qint64 TTextPane::lineCount() const {
  flush();
  return text_.LineCount();
}

QString TTextPane::text(qint64 from, qint64 to) const {
  flush();
  return text_.Text(from, to);
}

TTextSnapshot TTextPane::snapshot() const {
  flush();
  return text_.Snapshot();
}

bool TTextPane::contains(const QString& needle, Qt::CaseSensitivity sensitivity) const {
  flush();
  return FindInSnapshot(text_.Snapshot(), needle, sensitivity, 0, text_.Size()) >= 0;
}

// Returns with the new text still queued, so textChanged is emitted before the text is indexed; a
// listener that reads the pane flushes it then. The undo and redo steps go because their positions
// belong to the old text, and follow_ is cleared so that the new text is shown from its start.
void TTextPane::setPlainText(const QString& text, qint64 lines) {
  const qint64 removed = text_.Size() + text_.QueuedSize();
  if (QAccessible::isActive() && text_.Size() > 0) {
    // What was taken in was announced; what was still queued never was.
    QAccessibleTextRemoveEvent gone(this, 0, text_.Text(0, text_.Size()));
    QAccessible::updateAccessibility(&gone);
  }
  text_.Clear();
  layout_.Reset(text_);
  undo_.clear();
  redo_.clear();
  anchor_ = cursor_ = 0;
  top_ = 0;
  follow_ = false;
  desiredX_ = -1;
  if (removed > 0) emit contentsChanged(0, removed, 0);
  // The room is made after the clearing and before the first slice is absorbed, so the line lists
  // have their size before they start to grow.
  if (lines > 0) {
    text_.ReserveLines(lines);
    layout_.ReserveLines(lines);
  }
  text_.Append(text);
  ScheduleTaking();
  UpdateScrollBar();
  viewport()->update();
  emit textChanged();
  emit selectionChanged();
  emit cursorPositionChanged();
}

void TTextPane::clear() { setPlainText(QString()); }

// The break goes between texts, not after them: appending "a" and then "b" to an empty pane gives
// "a\nb". Queued text counts as present, or two quick calls would run together.
void TTextPane::appendPlainText(const QString& text) {
  if (text_.Size() + text_.QueuedSize() > 0) text_.Append(QStringLiteral("\n"));
  text_.Append(text);
  ScheduleTaking();
  emit textChanged();
}

void TTextPane::appendEntry(const QString& entry) { appendEntries(QStringList{entry}); }

// Unlike appendPlainText, this ends each entry with a break. Adding a and b to "x" gives
// "x\na\nb\n", and the next call finds the break there and adds none in front.
void TTextPane::appendEntries(const QStringList& entries) {
  if (entries.isEmpty()) return;
  if (!text_.EndsInBreak()) text_.Append(QStringLiteral("\n"));
  for (const QString& entry : entries) {
    text_.Append(entry);
    text_.Append(QStringLiteral("\n"));
  }
  ScheduleTaking();
  emit textChanged();
}

// Many appends before the event loop runs again share one turn, since a running timer is left
// alone.
void TTextPane::ScheduleTaking() {
  if (text_.HasQueued() && !takeTimer_.isActive()) takeTimer_.start(0);
}

// With all set it empties the queue before returning; otherwise it stops at the deadline and
// restarts the timer. The follow state is read at the start, before listeners are called, and
// decides afterwards whether the view goes to the end. textTaken is emitted once nothing is queued
// any more.
void TTextPane::TakeSome(bool all) {
  if (!text_.HasQueued()) return;
  takeTimer_.stop();
  const bool follow = follow_;
  const auto deadline = Clock::now() + kTakeTurn;
  while (text_.HasQueued()) {
    const TPaneText::TChange change = text_.Absorb(kTakeChars);
    // Each change counts lines as they were just before its own slice, so it must reach the layout
    // before the next Absorb.
    layout_.Apply(text_, change);
    Announce(change, QString());
    if (!all && Clock::now() >= deadline) break;
  }
  AfterLayoutChange(follow);
  RepaintSoon();
  if (text_.HasQueued()) {
    takeTimer_.start(0);
  } else {
    emit textTaken();
  }
}

// Expects layout_ to match text_ already. When the view does not follow, top_ may now lie in the
// middle of a row after a new wrapping, so it is moved back to the start of the row that holds it.
// Rows not yet measured are left to the timer.
void TTextPane::AfterLayoutChange(bool follow) {
  if (follow) {
    ScrollToBottom();
    follow_ = true;
  } else {
    top_ = layout_.RowAt(text_, top_).Start;
    // A text that fits is at its end as well as at its start.
    if (layout_.TotalRows() <= visibleRows()) follow_ = true;
  }
  UpdateScrollBar();
  if (!layout_.FullyMeasured() && !measureTimer_.isActive()) measureTimer_.start(1);
}

// If the last paint was 12 ms ago, the timer is set for the remaining 18 ms; at 30 ms or more the
// update is asked for at once. Calls made while the timer runs add nothing, because the coming
// paint shows their text too.
void TTextPane::RepaintSoon() {
  if (repaintTimer_.isActive()) return;
  const qint64 since = lastPaint_.isValid() ? lastPaint_.elapsed() : kStreamPaintMs;
  if (since >= kStreamPaintMs) {
    viewport()->update();
  } else {
    repaintTimer_.start(static_cast<int>(kStreamPaintMs - since));
  }
}

// Measuring can change the number of rows, so a view that follows the end is moved there again and
// the bar gets its new range. The pause between turns lets other events through.
void TTextPane::MeasureSome() {
  const bool more = layout_.MeasureSome(text_, Clock::now() + kMeasureTurn);
  if (follow_) ScrollToBottom();
  UpdateScrollBar();
  if (more) measureTimer_.start(1);
}

// Call it after the text has changed: the inserted part is read back from text_. The removed part
// is gone by then, so the caller has to save it first; TakeSome passes an empty string because
// Absorb removes nothing.
void TTextPane::Announce(const TPaneText::TChange& change, const QString& removedText) {
  if (change.Removed == 0 && change.Inserted == 0) return;
  emit contentsChanged(change.From, change.Removed, change.Inserted);
  if (!QAccessible::isActive()) return;
  if (change.Removed > 0) {
    QAccessibleTextRemoveEvent removed(this, static_cast<int>(change.From), removedText);
    QAccessible::updateAccessibility(&removed);
  }
  if (change.Inserted > 0) {
    QAccessibleTextInsertEvent inserted(this, static_cast<int>(change.From),
                                        text_.Text(change.From, change.From + change.Inserted));
    QAccessible::updateAccessibility(&inserted);
  }
}

// ---- editing ----

void TTextPane::setReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
  if (QAccessible::isActive()) {
    // In this event a set bit means that the state has changed, not that it is now on.
    QAccessible::State changed;
    changed.readOnly = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
  }
  viewport()->update();
}

// The one way for changes other than appended text and a full reset. It flushes first, because
// Replace needs an empty queue. Undo and redo pass undoable as false, so that they can manage the
// two stacks themselves.
void TTextPane::Edit(qint64 from, qint64 to, const QString& text, bool undoable, bool typing) {
  flush();
  from = std::clamp<qint64>(from, 0, text_.Size());
  to = std::clamp<qint64>(to, from, text_.Size());
  // Copying the old text can be costly for a big range, so it is done only when an undo step or an
  // accessibility event will use it.
  const QString removed = (undoable || QAccessible::isActive()) ? text_.Text(from, to) : QString();
  const QString inserted = WithoutOddBreaks(text);
  if (removed.isEmpty() && inserted.isEmpty() && from == to) return;
  const qint64 cursorBefore = cursor_;
  const TPaneText::TChange change = text_.Replace(from, to, inserted);
  layout_.Apply(text_, change);
  const qint64 delta = change.Inserted - change.Removed;
  // Carries a position over the change. Replacing [2, 5) by one character makes delta -2: position
  // 7 becomes 5, position 3 inside the range becomes 3, the end of the new text, and position 1
  // stays.
  const auto shift = [&](qint64 position) {
    if (position >= to) return position + delta;
    if (position > from) return from + change.Inserted;
    return position;
  };
  anchor_ = shift(anchor_);
  cursor_ = shift(cursor_);
  if (undoable) {
    // Steps waiting for redo hold positions in a text without this edit, so they can no longer be
    // applied.
    redo_.clear();
    TEdit* last = undo_.empty() ? nullptr : &undo_.back();
    // Joins a typed character to the step before it when it directly follows. After "a" typed at
    // 10, a "b" at 11 matches 10 + 1 and one undo removes both. A character typed elsewhere or
    // over a selection begins a new step.
    if (typing && last != nullptr && last->Typing && removed.isEmpty() &&
        last->Position + last->Inserted.size() == from) {
      last->Inserted += inserted;
    } else {
      undo_.push_back(TEdit{from, removed, inserted, cursorBefore, typing && removed.isEmpty()});
    }
  }
  Announce(change, removed);
  // Passing false keeps the place of the view during an edit; callers that move the cursor bring
  // it into sight afterwards.
  AfterLayoutChange(false);
  viewport()->update();
  emit textChanged();
}

// Replaces the selection, or inserts at the cursor when there is none. A blank does not count as
// typing, so "ab cd" typed key by key becomes three undo steps: "ab", the blank and "cd".
void TTextPane::insertText(const QString& text) {
  const qint64 from = selectionStart();
  const bool typing = text.size() == 1 && !text[0].isSpace();
  Edit(from, selectionEnd(), text, true, typing);
  // The cursor moves by the length after the breaks are normalized: a pasted "a\r\nb" has 4
  // characters but takes up 3 in the text.
  MoveCursor(from + WithoutOddBreaks(text).size(), false);
}

void TTextPane::replaceText(qint64 from, qint64 to, const QString& text) {
  Edit(from, to, text, true, false);
  viewport()->update();
}

// Applies the step backwards: the range that the inserted text takes up gets the removed text
// again. The step then moves to the redo stack, and the cursor goes behind the restored text.
void TTextPane::undo() {
  if (undo_.empty()) return;
  TEdit edit = std::move(undo_.back());
  undo_.pop_back();
  Edit(edit.Position, edit.Position + edit.Inserted.size(), edit.Removed, false, false);
  MoveCursor(edit.Position + edit.Removed.size(), false);
  redo_.push_back(std::move(edit));
}

void TTextPane::redo() {
  if (redo_.empty()) return;
  TEdit edit = std::move(redo_.back());
  redo_.pop_back();
  Edit(edit.Position, edit.Position + edit.Removed.size(), edit.Inserted, false, false);
  MoveCursor(edit.Position + edit.Inserted.size(), false);
  // Characters typed after a redo must not grow the restored step, so it no longer counts as
  // typing.
  edit.Typing = false;
  undo_.push_back(std::move(edit));
}

// ---- selection and clipboard ----

QString TTextPane::selectedText() const {
  flush();
  return text_.Text(selectionStart(), selectionEnd());
}

void TTextPane::setSelection(qint64 anchor, qint64 position) {
  flush();
  anchor_ = std::clamp<qint64>(anchor, 0, text_.Size());
  MoveCursor(position, true);
}

// Sets the cursor directly instead of through MoveCursor, so the view stays where it is and does
// not jump to the end of the text.
void TTextPane::selectAll() {
  flush();
  anchor_ = 0;
  cursor_ = text_.Size();
  desiredX_ = -1;
  viewport()->update();
  emit selectionChanged();
  emit cursorPositionChanged();
  if (QAccessible::isActive()) {
    QAccessibleTextSelectionEvent event(this, 0, static_cast<int>(cursor_));
    event.setCursorPosition(static_cast<int>(cursor_));
    QAccessible::updateAccessibility(&event);
  }
}

void TTextPane::copy() const {
  if (!hasSelection()) return;
  QApplication::clipboard()->setText(selectedText(), QClipboard::Clipboard);
}

void TTextPane::cut() {
  if (readOnly_ || !hasSelection()) return;
  copy();
  // Inserting nothing over the selection deletes it, as one undo step.
  insertText(QString());
}

void TTextPane::paste() {
  if (readOnly_) return;
  const QString text = QApplication::clipboard()->text(QClipboard::Clipboard);
  if (!text.isEmpty()) insertText(text);
}

// Clamps the position, brings its row into view and restarts the caret before any signal goes out.
// Without select the anchor follows, which ends a selection. It does not flush, so callers that
// need the queued text must do so first.
void TTextPane::MoveCursor(qint64 position, bool select) {
  const qint64 oldCursor = cursor_;
  const qint64 oldAnchor = anchor_;
  cursor_ = std::clamp<qint64>(position, 0, text_.Size());
  if (!select) anchor_ = cursor_;
  ensureVisible(cursor_);
  ResetCaret();
  viewport()->update();
  if (cursor_ != oldCursor) emit cursorPositionChanged();
  if (cursor_ != oldCursor || anchor_ != oldAnchor) {
    // A bare cursor move changes both anchor and cursor but is no change of selection; the signal
    // needs a selection now or one before.
    if (anchor_ != cursor_ || oldAnchor != oldCursor) emit selectionChanged();
    if (QAccessible::isActive()) {
      if (anchor_ != cursor_) {
        QAccessibleTextSelectionEvent event(this, static_cast<int>(selectionStart()), static_cast<int>(selectionEnd()));
        event.setCursorPosition(static_cast<int>(cursor_));
        QAccessible::updateAccessibility(&event);
      } else {
        QAccessibleTextCursorEvent event(this, static_cast<int>(cursor_));
        QAccessible::updateAccessibility(&event);
      }
    }
  }
}

// ---- scrolling ----

void TTextPane::ScrollToBottom() {
  // Starts at the last row and steps back one row less than fit: with 20 visible rows, 19 steps. A
  // shorter text stops at its first row.
  TRow row = layout_.RowAt(text_, text_.Size());
  for (int i = 1; i < visibleRows() && layout_.Previous(text_, row); ++i) {
  }
  top_ = row.Start;
}

bool TTextPane::isAtBottom() const {
  flush();
  return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

// The bar counts rows: 1000 rows with 20 visible give a maximum of 980. The total is held within
// what an int can take, and top_ is set to the start of its row on the way.
void TTextPane::UpdateScrollBar() {
  settingBar_ = true;
  const int rows = visibleRows();
  const qint64 total = layout_.TotalRows();
  const TRow top = layout_.RowAt(text_, top_);
  top_ = top.Start;
  const qint64 maximum = std::clamp<qint64>(total - rows, 0, 0x7FFFFFFF);
  QScrollBar* bar = verticalScrollBar();
  // The range comes before the value, since a scroll bar cuts a value to the range it has at that
  // moment.
  bar->setRange(0, static_cast<int>(maximum));
  bar->setPageStep(rows);
  bar->setSingleStep(1);
  bar->setValue(static_cast<int>(std::min(layout_.IndexOf(top), maximum)));
  settingBar_ = false;
}

void TTextPane::scrollContentsBy(int, int) {
  // The view follows the scroll bar through its value; there is nothing to move.
}

// Walks the rows in view to look for the target and leaves top_ alone if it is found. A row that
// is cut at the bottom edge does not count as visible, so it is scrolled in fully.
void TTextPane::ensureVisible(qint64 position) {
  const TRow target = layout_.RowAt(text_, position);
  const int rows = visibleRows();
  int shownAt = -1;
  TRow row = layout_.RowAt(text_, top_);
  for (int i = 0; i < rows; ++i) {
    if (row.Start == target.Start) {
      shownAt = i;
      break;
    }
    if (!layout_.Next(text_, row)) break;
  }
  if (shownAt < 0) {
    // From above it goes to the top of the view, from below to its last row.
    const int back = target.Start < top_ ? 0 : rows - 1;
    row = target;
    for (int i = 0; i < back && layout_.Previous(text_, row); ++i) {
    }
    top_ = row.Start;
  }
  UpdateScrollBar();
  // Moving the cursor up and away from the end thus stops the view from following new text, and
  // moving it back to the last row turns that on again.
  follow_ = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
  viewport()->update();
}

bool TTextPane::isInView(qint64 position) const {
  flush();
  const qint64 target = layout_.RowAt(text_, position).Start;
  TRow row = layout_.RowAt(text_, top_);
  for (int i = 0; i < visibleRows(); ++i) {
    if (row.Start == target) return true;
    if (!layout_.Next(text_, row)) break;
  }
  return false;
}

std::pair<qint64, qint64> TTextPane::rowRange(qint64 position) const {
  flush();
  const TRow row = layout_.RowAt(text_, position);
  return {row.Start, row.End};
}

std::pair<qint64, qint64> TTextPane::lineRange(qint64 position) const {
  flush();
  const qint64 line = text_.LineOf(std::clamp<qint64>(position, 0, text_.Size()));
  return {text_.LineStart(line), text_.LineEnd(line)};
}

// ---- rows on screen ----

std::unique_ptr<QTextLayout> TTextPane::RowLayout(const TRow& row) const {
  // One QTextLayout is built for each row when it is drawn or hit by a point, and none is kept.
  // The text goes through ShownText, which keeps offsets equal to those in the row.
  auto layout = std::make_unique<QTextLayout>(ShownText(text_.Text(row.Start, row.End)), layout_.Font(), viewport());
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  // Uses the tab stop of the layout's own advances, so that tabs are drawn with the distance kept
  // there.
  option.setTabStopDistance(layout_.Advances().TabStop());
  layout->setTextOption(option);
  layout->setCacheEnabled(true);
  if (!preedit_.isEmpty() && cursor_ >= row.Start && cursor_ <= row.End) {
    layout->setPreeditArea(static_cast<int>(cursor_ - row.Start), preedit_);
  }
  layout->beginLayout();
  QTextLine line = layout->createLine();
  if (line.isValid()) {
    // The row was already wrapped by layout_, so the line gets a width far beyond a usual row and
    // is not wrapped again.
    line.setLineWidth(1e6);
    line.setPosition(QPointF(0, 0));
  }
  layout->endLayout();
  return layout;
}

// The result is measured from the start of the row, without the margin, in the same terms that
// PositionInRow takes.
qreal TTextPane::XOf(qint64 position) const {
  const TRow row = layout_.RowAt(text_, position);
  const auto layout = RowLayout(row);
  if (layout->lineCount() == 0) return 0;
  return layout->lineAt(0).cursorToX(static_cast<int>(position - row.Start));
}

// The layout may also hold pre-edit text, so the offset found is clamped to the row's own
// characters.
qint64 TTextPane::PositionInRow(const TRow& row, qreal x) const {
  const auto layout = RowLayout(row);
  if (layout->lineCount() == 0) return row.Start;
  const int at = layout->lineAt(0).xToCursor(x, QTextLine::CursorBetweenCharacters);
  qint64 position = row.Start + std::clamp<qint64>(at, 0, row.End - row.Start);
  // The end of a wrapped row is the start of the next one: stay on this row.
  if (!row.LastOfLine && position == row.End && row.End > row.Start) position = PreviousCharacter(row.End);
  return position;
}

// A point outside the viewport still gives a position: above it, rows before top_ are walked;
// below the last row, the end of the text is returned. DragScroll depends on this to move the
// view.
qint64 TTextPane::positionAt(const QPoint& point) const {
  flush();
  const qreal y = point.y() - kMargin;
  // Rounding down matters above the first row: with rows of 20, a y of -3 must give -1, where
  // cutting off the fraction would give 0.
  auto steps = static_cast<qint64>(std::floor(y / lineHeight_));
  TRow row = layout_.RowAt(text_, top_);
  if (steps < 0) {
    while (steps++ < 0 && layout_.Previous(text_, row)) {
    }
  } else {
    while (steps-- > 0) {
      if (!layout_.Next(text_, row)) return text_.Size();
    }
  }
  return PositionInRow(row, point.x() - kMargin);
}

// Gives an empty rectangle when the row is not on screen. One row more than visibleRows is
// searched, because the last row may be cut by the edge.
QRect TTextPane::characterRect(qint64 position) const {
  flush();
  const TRow row = layout_.RowAt(text_, position);
  TRow walk = layout_.RowAt(text_, top_);
  int y = kMargin;
  const int rows = visibleRows() + 1;
  int i = 0;
  for (; i < rows && walk.Start != row.Start; ++i) {
    if (!layout_.Next(text_, walk)) break;
    y += lineHeight_;
  }
  if (walk.Start != row.Start) return {};
  const auto layout = RowLayout(row);
  if (layout->lineCount() == 0) return {};
  const QTextLine line = layout->lineAt(0);
  const int offset = static_cast<int>(position - row.Start);
  const qreal x = line.cursorToX(offset);
  // The last position of a row has no character after it to measure, so it gets the width of a
  // blank.
  const qreal next = offset < row.End - row.Start ? line.cursorToX(offset + 1) : x + layout_.Advances().Of(u' ');
  return QRectF(kMargin + x, y, std::max<qreal>(1, next - x), lineHeight_).toAlignedRect();
}

namespace {

// The text's range [from, to) as a range of the row's layout, which shows the pre-edit text at the
// cursor too.
void AddRowRange(QList<QTextLayout::FormatRange>& ranges, const TPaneLayout::TRow& row, qint64 from, qint64 to,
                 const QTextCharFormat& format, qint64 cursor, const QString& preedit) {
  from = std::max(from, row.Start);
  to = std::min(to, row.End);
  if (from >= to) return;
  int start = static_cast<int>(from - row.Start);
  int end = static_cast<int>(to - row.Start);
  if (!preedit.isEmpty() && cursor >= row.Start && cursor <= row.End) {
    const int preeditAt = static_cast<int>(cursor - row.Start);
    // With 3 pre-edit characters at offset 4, the range [2, 6) becomes [2, 9) and spans them, [4,
    // 6) becomes [7, 9) behind them, and [2, 4) stays as it is.
    if (start >= preeditAt) start += static_cast<int>(preedit.size());
    if (end > preeditAt) end += static_cast<int>(preedit.size());
  }
  ranges.append(QTextLayout::FormatRange{start, end - start, format});
}

}  // namespace

// The character formats of a paint, made once for all its rows.
struct TTextPane::TPaintFormats {
  std::vector<std::pair<qint64, qint64>> Matches;
  QTextCharFormat Match;
  qint64 SelectedFrom = 0;
  qint64 SelectedTo = 0;
  QTextCharFormat Selection;
};

// Paints what has been taken in so far and does not flush, so a long queue cannot hold up a paint.
// The time noted first is what RepaintSoon measures from.
void TTextPane::paintEvent(QPaintEvent*) {
  lastPaint_.start();
  QPainter painter(viewport());
  const QPalette& colours = palette();
  painter.setPen(colours.color(QPalette::Text));
  const std::vector<TRow> rows = RowsInView();
  TPaintFormats formats;
  formats.Matches = MatchesInView(rows);
  formats.SelectedFrom = selectionStart();
  formats.SelectedTo = selectionEnd();
  formats.Match.setBackground(kMatchColor);
  formats.Selection.setBackground(colours.brush(QPalette::Highlight));
  formats.Selection.setForeground(colours.brush(QPalette::HighlightedText));
  int y = kMargin;
  // The rows of a line are in view together; its tone is asked once.
  qint64 tonedLine = -1;
  QColor tone;
  for (const TRow& row : rows) {
    if (lineTone_ && row.Line != tonedLine) {
      tonedLine = row.Line;
      tone = lineTone(row.Line);
    }
    PaintRow(painter, row, y, formats, tone);
    y += lineHeight_;
  }
}

void TTextPane::setLineTone(TLineTone tone) {
  lineTone_ = std::move(tone);
  viewport()->update();
}

// Passes on at most kToneChars characters from the start of the line, so a huge line costs no more
// than a short one. An invalid colour means no tone, and PaintRow then leaves the text in the
// pen's colour.
QColor TTextPane::lineTone(qint64 line) const {
  if (!lineTone_ || line < 0 || line >= text_.LineCount()) return {};
  const qint64 from = text_.LineStart(line);
  QString scratch;
  return lineTone_(text_.View(from, std::min(text_.LineEnd(line), from + kToneChars), scratch));
}

// Goes on until the bottom edge is passed and so includes a row that is only partly in view,
// unlike visibleRows.
std::vector<TTextPane::TRow> TTextPane::RowsInView() const {
  std::vector<TRow> rows;
  TRow row = layout_.RowAt(text_, top_);
  const int height = viewport()->height();
  for (int y = kMargin; y < height; y += lineHeight_) {
    rows.push_back(row);
    if (!layout_.Next(text_, row)) break;
  }
  return rows;
}

// Found in the text shown and a needle's length either side of it, so that a match cut by the edge
// of the view is still marked.
std::vector<std::pair<qint64, qint64>> TTextPane::MatchesInView(const std::vector<TRow>& rows) const {
  std::vector<std::pair<qint64, qint64>> matches;
  if (highlight_.isEmpty() || rows.empty()) return matches;
  // A match that shares at least one character with the view can start at most its length less one
  // before it. For a needle of 5 characters, 4 on either side are enough.
  const qint64 reach = highlight_.size() - 1;
  const qint64 from = std::max<qint64>(0, rows.front().Start - reach);
  const qint64 to = std::min(text_.Size(), rows.back().End + reach);
  QString scratch;
  const QStringView shown = text_.View(from, to, scratch);
  // The search goes on behind each match, so matches do not overlap: "aa" is found in "aaaa" at 0
  // and 2.
  for (qsizetype at = shown.indexOf(highlight_, 0, highlightCase_); at >= 0;
       at = shown.indexOf(highlight_, at + highlight_.size(), highlightCase_)) {
    matches.emplace_back(from + at, from + at + highlight_.size());
  }
  return matches;
}

void TTextPane::PaintRow(QPainter& painter, const TRow& row, int y, const TPaintFormats& formats,
                         const QColor& tone) const {
  const auto layout = RowLayout(row);
  QList<QTextLayout::FormatRange> ranges;
  // First, so that a match and the selection are drawn over it.
  if (tone.isValid()) {
    QTextCharFormat toned;
    toned.setForeground(tone);
    ranges.append(QTextLayout::FormatRange{0, static_cast<int>(layout->text().size()), toned});
  }
  for (const auto& [from, to] : formats.Matches) AddRowRange(ranges, row, from, to, formats.Match, cursor_, preedit_);
  // Added after the matches, so that the selection's colours win where both cover the same
  // characters.
  AddRowRange(ranges, row, formats.SelectedFrom, formats.SelectedTo, formats.Selection, cursor_, preedit_);
  const QPointF at(kMargin, y);
  layout->draw(&painter, at, ranges);
  if (layout->lineCount() == 0) return;
  // A selected line break shows as a selected blank after the row.
  if (row.LastOfLine && formats.SelectedFrom <= row.End && row.End < formats.SelectedTo) {
    painter.fillRect(
        QRectF(kMargin + layout->lineAt(0).naturalTextWidth(), y, layout_.Advances().Of(u' '), lineHeight_),
        palette().brush(QPalette::Highlight));
  }
  // The end of a wrapped row is the same position as the start of the next one. The caret is drawn
  // on that next row, and at the end of a row only when the line ends there.
  const bool cursorHere = cursor_ >= row.Start && (cursor_ < row.End || (cursor_ == row.End && row.LastOfLine));
  if (cursorHere && hasFocus() && caretShown_ && !readOnly_) {
    int offset = static_cast<int>(cursor_ - row.Start);
    // The pre-edit text stands at the cursor, so the caret goes behind it.
    if (!preedit_.isEmpty()) offset += static_cast<int>(preedit_.size());
    layout->drawCursor(&painter, at, offset, 1);
  }
}

void TTextPane::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A new width wraps the lines anew; a view that stood at the end is brought back to the end and
  // not left at its old top row.
  const bool follow = follow_;
  layout_.SetWidth(TextArea().width(), text_);
  AfterLayoutChange(follow);
  PlaceFindBar();
}

// ---- keys ----

qint64 TTextPane::NextCharacter(qint64 position) const {
  if (position >= text_.Size()) return text_.Size();
  // A character outside the basic plane takes two units, and the cursor must not stop between
  // them: from 5 it goes to 7. At the end of the text At gives 0 for the missing second unit.
  if (QChar::isHighSurrogate(text_.At(position)) && QChar::isLowSurrogate(text_.At(position + 1))) {
    return position + 2;
  }
  return position + 1;
}

qint64 TTextPane::PreviousCharacter(qint64 position) const {
  if (position <= 0) return 0;
  if (position >= 2 && QChar::isLowSurrogate(text_.At(position - 1)) &&
      QChar::isHighSurrogate(text_.At(position - 2))) {
    return position - 2;
  }
  return position - 1;
}

// Moves to the start of a word: in "foo bar", forward from 0 passes the end of "foo" at 3 and
// stops at 4. At either end of a line it steps over the break to the neighbouring line. If no word
// starts within the window, it stops at the window's edge, so a huge line is crossed in several
// moves.
qint64 TTextPane::WordBoundary(qint64 position, bool forward) const {
  const qint64 line = text_.LineOf(position);
  const qint64 lineStart = text_.LineStart(line);
  const qint64 lineEnd = text_.LineEnd(line);
  if (forward && position >= lineEnd) return std::min(text_.Size(), lineEnd + 1);
  if (!forward && position <= lineStart) return std::max<qint64>(0, lineStart - 1);
  const qint64 from = std::max(lineStart, position - kWordWindow);
  const qint64 to = std::min(lineEnd, position + kWordWindow);
  const QString window = text_.Text(from, to);
  QTextBoundaryFinder finder(QTextBoundaryFinder::Word, window);
  finder.setPosition(static_cast<qsizetype>(position - from));
  for (;;) {
    const qsizetype at = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
    if (at < 0) return forward ? to : from;
    if (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem) return from + at;
    if (forward && at == window.size()) return to;
  }
}

// In "foo bar", position 5 gives [4, 7). Position 3 is a boundary but no word start, so the search
// goes back to 0 and gives "foo". An empty line gives an empty range.
std::pair<qint64, qint64> TTextPane::WordAt(qint64 position) const {
  const qint64 line = text_.LineOf(position);
  const qint64 lineStart = text_.LineStart(line);
  const qint64 lineEnd = text_.LineEnd(line);
  const qint64 from = std::max(lineStart, position - kWordWindow);
  const qint64 to = std::min(lineEnd, position + kWordWindow);
  const QString window = text_.Text(from, to);
  if (window.isEmpty()) return {position, position};
  QTextBoundaryFinder finder(QTextBoundaryFinder::Word, window);
  qsizetype at = std::clamp<qsizetype>(static_cast<qsizetype>(position - from), 0, window.size());
  finder.setPosition(at);
  const qsizetype start = finder.isAtBoundary() && (finder.boundaryReasons() & QTextBoundaryFinder::StartOfItem)
                              ? at
                              : std::max<qsizetype>(0, finder.toPreviousBoundary());
  finder.setPosition(start);
  qsizetype end = finder.toNextBoundary();
  if (end < 0) end = window.size();
  return {from + start, from + end};
}

// Negative rows go up. Running out of rows gives the start or the end of the text and ignores x,
// so Down on the last row moves the cursor to the end.
qint64 TTextPane::RowsAway(qint64 position, qint64 rows, qreal x) const {
  TRow row = layout_.RowAt(text_, position);
  for (; rows > 0; --rows) {
    if (!layout_.Next(text_, row)) return text_.Size();
  }
  for (; rows < 0; ++rows) {
    if (!layout_.Previous(text_, row)) return 0;
  }
  return PositionInRow(row, x);
}

bool TTextPane::IsHandledShortcut(QKeyEvent* event, bool readOnly) {
  if (Matches(event,
              {QKeySequence::SelectAll, QKeySequence::Copy, QKeySequence::Find, QKeySequence::FindNext,
               QKeySequence::FindPrevious, QKeySequence::MoveToStartOfDocument, QKeySequence::MoveToEndOfDocument,
               QKeySequence::SelectStartOfDocument, QKeySequence::SelectEndOfDocument, QKeySequence::MoveToNextWord,
               QKeySequence::MoveToPreviousWord, QKeySequence::SelectNextWord, QKeySequence::SelectPreviousWord})) {
    return true;
  }
  if (readOnly) return false;
  return Matches(event, {QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Redo,
                         QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord, QKeySequence::Delete}) ||
         event->key() == Qt::Key_Backspace;
}

bool TTextPane::event(QEvent* event) {
  // Qt asks with this event before it triggers a shortcut. Accepting it makes the key arrive as a
  // normal key press here, so the window's shortcuts do not take it.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Esc belongs to the window unless it closes the find bar.
    if (key->key() == Qt::Key_Escape && findBar_ != nullptr && findBar_->isVisible()) {
      event->accept();
      return true;
    }
    // With no edit of its own to undo, Ctrl+Z is left to the window's shortcut.
    if (key->matches(QKeySequence::Undo) && !isUndoAvailable()) return QAbstractScrollArea::event(event);
    // Plain printable keys are claimed too while the pane is editable, or a window shortcut on a
    // single letter would fire during typing.
    if (IsHandledShortcut(key, readOnly_) ||
        (!readOnly_ && !key->text().isEmpty() && key->text()[0].isPrint() &&
         !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))) {
      event->accept();
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

// Tries each move with its selecting variant and returns true for the first that fits; false
// leaves the key to the next handler. The new position is worked out first and then goes through
// one MoveCursor call.
bool TTextPane::HandleMoveKey(QKeyEvent* event) {
  struct TMove {
    QKeySequence::StandardKey Move;
    QKeySequence::StandardKey Select;
    int Kind;
  };
  enum { kNext, kPrevious, kNextWord, kPreviousWord, kDown, kUp, kPageDown, kPageUp, kRowStart, kRowEnd, kStart, kEnd };
  static const TMove moves[] = {
      {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, kNext},
      {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, kPrevious},
      {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, kNextWord},
      {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, kPreviousWord},
      {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, kDown},
      {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, kUp},
      {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, kPageDown},
      {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, kPageUp},
      {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, kRowStart},
      {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, kRowEnd},
      {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, kStart},
      {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, kEnd},
  };
  for (const TMove& move : moves) {
    const bool select = event->matches(move.Select);
    if (!select && !event->matches(move.Move)) continue;
    qint64 to = cursor_;
    const bool vertical = move.Kind == kDown || move.Kind == kUp || move.Kind == kPageDown || move.Kind == kPageUp;
    // Up, Down and page moves share the x at which the first of them began, so the cursor comes
    // back to its column after crossing a short row. Other moves reset it to -1.
    if (vertical && desiredX_ < 0) desiredX_ = XOf(cursor_);
    switch (move.Kind) {
      case kNext:
        // Without Shift, an arrow key on a selection only ends it, at the side the arrow points
        // to.
        to = hasSelection() && !select ? selectionEnd() : NextCharacter(cursor_);
        break;
      case kPrevious:
        to = hasSelection() && !select ? selectionStart() : PreviousCharacter(cursor_);
        break;
      case kNextWord:
        to = WordBoundary(cursor_, true);
        break;
      case kPreviousWord:
        to = WordBoundary(cursor_, false);
        break;
      case kDown:
        to = RowsAway(cursor_, 1, desiredX_);
        break;
      case kUp:
        to = RowsAway(cursor_, -1, desiredX_);
        break;
      case kPageDown:
      case kPageUp: {
        const qint64 rows = move.Kind == kPageDown ? visibleRows() : -visibleRows();
        to = RowsAway(cursor_, rows, desiredX_);
        // The view moves by as many rows as the cursor, so the cursor tends to keep its place on
        // screen. This comes before MoveCursor, which would otherwise scroll just far enough to
        // show the new row.
        const TRow top = layout_.RowAt(text_, top_);
        top_ = layout_.RowAtIndex(text_, layout_.IndexOf(top) + rows).Start;
        UpdateScrollBar();
        break;
      }
      case kRowStart:
        to = layout_.RowAt(text_, cursor_).Start;
        break;
      case kRowEnd: {
        const TRow row = layout_.RowAt(text_, cursor_);
        to = row.End;
        // A row wrapped at a blank ends before that blank.
        if (!row.LastOfLine && row.End > row.Start && QChar(text_.At(row.End - 1)).isSpace()) --to;
        break;
      }
      case kStart:
        to = 0;
        break;
      case kEnd:
        to = text_.Size();
        break;
    }
    const qreal keepX = desiredX_;
    MoveCursor(to, select);
    desiredX_ = vertical ? keepX : -1;
    return true;
  }
  return false;
}

// The delete keys first stretch a selection from the cursor to the far end and then insert nothing
// over it. At the start of the text, Backspace leaves an empty range and Edit returns without a
// change. False means that the key was not used and goes to the base class.
bool TTextPane::HandleEditKey(QKeyEvent* event) {
  if (event->matches(QKeySequence::Paste)) {
    paste();
  } else if (event->matches(QKeySequence::Cut)) {
    cut();
  } else if (event->matches(QKeySequence::Undo)) {
    undo();
  } else if (event->matches(QKeySequence::Redo)) {
    redo();
  } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
    if (!hasSelection()) anchor_ = WordBoundary(cursor_, false);
    insertText(QString());
  } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
    if (!hasSelection()) anchor_ = WordBoundary(cursor_, true);
    insertText(QString());
  } else if (event->matches(QKeySequence::Delete)) {
    if (!hasSelection()) anchor_ = NextCharacter(cursor_);
    insertText(QString());
  } else if (event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier)) {
    if (!hasSelection()) anchor_ = PreviousCharacter(cursor_);
    insertText(QString());
  } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    insertText(QStringLiteral("\n"));
  } else {
    const QString typed = event->text();
    if (typed.isEmpty() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
      return false;
    }
    // The text of a key can be a control character; of those, only a tab is typed into the pane.
    if (!typed[0].isPrint() && typed[0] != u'\t') return false;
    insertText(typed);
  }
  return true;
}

// The flush comes first because all moves and edits below work on positions in the indexed text.
// Copying, finding and moving are tried before the read-only check, so they work in a read-only
// pane too.
void TTextPane::keyPressEvent(QKeyEvent* event) {
  flush();
  if (event->matches(QKeySequence::SelectAll)) {
    selectAll();
  } else if (event->matches(QKeySequence::Copy) ||
             (event->key() == Qt::Key_Insert && event->modifiers() == Qt::ControlModifier)) {
    copy();
  } else if (event->matches(QKeySequence::Find)) {
    openFindBar();
  } else if (event->matches(QKeySequence::FindNext) || event->matches(QKeySequence::FindPrevious)) {
    findBar()->Step(event->matches(QKeySequence::FindNext));
  } else if (event->key() == Qt::Key_Escape && findBar_ != nullptr && findBar_->isVisible()) {
    findBar_->Close();
  } else if (HandleMoveKey(event)) {
  } else if (readOnly_ || !HandleEditKey(event)) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  event->accept();
}

bool TTextPane::focusNextPrevChild(bool next) {
  // Tab is typed into an editable pane, as in the toolkit's editors.
  if (!readOnly_) return false;
  return QAbstractScrollArea::focusNextPrevChild(next);
}

// ---- mouse ----

void TTextPane::mousePressEvent(QMouseEvent* event) {
  flush();
  const qint64 at = positionAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton) {
    // Qt has no event for a triple click, so it is a press soon after a double click and close to
    // its point. It selects the line with its break and clears the timer, so that the next press
    // counts as a plain click.
    const bool triple =
        lastDoubleClick_.isValid() && lastDoubleClick_.elapsed() < QApplication::doubleClickInterval() &&
        (event->position().toPoint() - doubleClickPoint_).manhattanLength() < QApplication::startDragDistance();
    if (triple) {
      const qint64 line = text_.LineOf(at);
      anchor_ = text_.LineStart(line);
      MoveCursor(std::min(text_.Size(), text_.LineEnd(line) + 1), true);
      lastDoubleClick_.invalidate();
      return;
    }
    MoveCursor(at, (event->modifiers() & Qt::ShiftModifier) != 0);
    desiredX_ = -1;
    selecting_ = true;
    dragPoint_ = event->position().toPoint();
  } else if (event->button() == Qt::MiddleButton && !readOnly_ && QApplication::clipboard()->supportsSelection()) {
    const QString text = QApplication::clipboard()->text(QClipboard::Selection);
    if (!text.isEmpty()) {
      // The cursor goes to the clicked place first, which ends the selection; otherwise the pasted
      // text would replace it.
      MoveCursor(at, false);
      insertText(text);
    }
  }
}

void TTextPane::mouseMoveEvent(QMouseEvent* event) {
  if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
  dragPoint_ = event->position().toPoint();
  const bool outside = dragPoint_.y() < 0 || dragPoint_.y() > viewport()->height();
  // No move events arrive while the mouse is held still outside the view, so the timer keeps the
  // selection growing.
  if (outside && !dragTimer_.isActive()) dragTimer_.start();
  if (!outside) dragTimer_.stop();
  MoveCursor(positionAt(dragPoint_), true);
}

void TTextPane::DragScroll() {
  if (!selecting_) {
    dragTimer_.stop();
    return;
  }
  // The point outside the view maps to a row beyond its edge, and MoveCursor scrolls that row in.
  // With rows of 20 and the margin of 4, a y of -30 gives two rows for each tick, so a greater
  // distance scrolls faster.
  MoveCursor(positionAt(dragPoint_), true);
}

void TTextPane::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  selecting_ = false;
  dragTimer_.stop();
  // On platforms with a selection clipboard, such as X11, selected text can be pasted elsewhere
  // with the middle button.
  if (hasSelection() && QApplication::clipboard()->supportsSelection()) {
    QApplication::clipboard()->setText(selectedText(), QClipboard::Selection);
  }
}

void TTextPane::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  flush();
  // The end of the word becomes the cursor and its start the anchor. Time and place are kept for
  // mousePressEvent, which detects a third click from them.
  const auto [from, to] = WordAt(positionAt(event->position().toPoint()));
  anchor_ = from;
  MoveCursor(to, true);
  lastDoubleClick_.start();
  doubleClickPoint_ = event->position().toPoint();
}

// ---- text dropped on the pane ----

void TTextPane::dragEnterEvent(QDragEnterEvent* event) {
  if (!readOnly_ && event->mimeData()->hasText()) event->acceptProposedAction();
}

void TTextPane::dragMoveEvent(QDragMoveEvent* event) {
  if (readOnly_ || !event->mimeData()->hasText()) return;
  // The caret moves along with the drag and shows where the text would go in.
  setCursorPosition(positionAt(event->position().toPoint()));
  event->acceptProposedAction();
}

void TTextPane::dropEvent(QDropEvent* event) {
  if (readOnly_ || !event->mimeData()->hasText()) return;
  setCursorPosition(positionAt(event->position().toPoint()));
  insertText(event->mimeData()->text());
  event->acceptProposedAction();
}

// ---- focus, caret and input methods ----

void TTextPane::ResetCaret() {
  // The caret is shown at once and its interval begins anew, so it stays visible while the cursor
  // keeps moving. With a flash time of 0 the timer is not started and the caret does not blink.
  caretShown_ = true;
  if (hasFocus() && QApplication::cursorFlashTime() > 0) caretTimer_.start();
}

void TTextPane::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  ResetCaret();
  viewport()->update();
}

void TTextPane::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  caretTimer_.stop();
  viewport()->update();
}

void TTextPane::inputMethodEvent(QInputMethodEvent* event) {
  if (readOnly_) {
    event->ignore();
    return;
  }
  if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
    // The text to be replaced is given relative to the cursor and is turned into a selection for
    // insertText to replace. With the cursor at 10, a start of -3 and a length of 3, the anchor
    // becomes 7 and the cursor 10.
    if (event->replacementLength() > 0 && !hasSelection()) {
      anchor_ = std::clamp<qint64>(cursor_ + event->replacementStart(), 0, length());
      cursor_ = std::clamp<qint64>(anchor_ + event->replacementLength(), 0, length());
    }
    insertText(event->commitString());
  }
  // Pre-edit text is drawn at the cursor but is not part of text_, so it makes no undo step. It is
  // set after the commit, which has moved the cursor.
  preedit_ = event->preeditString();
  viewport()->update();
  event->accept();
}

QVariant TTextPane::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled:
      return !readOnly_;
    case Qt::ImCursorRectangle: {
      QRect rect = characterRect(cursor_);
      rect.setWidth(1);
      return QRect(viewport()->mapTo(this, rect.topLeft()), rect.size());
    }
    case Qt::ImFont:
      return font();
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
    case Qt::ImSurroundingText: {
      const qint64 line = text_.LineOf(cursor_);
      // Input methods get a window of the line around the cursor, and both positions count from
      // its start. With the cursor at 5000 in a long line the window starts at 3976, so the cursor
      // is reported at 1024. An anchor outside the window is moved to its edge.
      const qint64 from = std::max(text_.LineStart(line), cursor_ - kWordWindow);
      const qint64 to = std::min(text_.LineEnd(line), cursor_ + kWordWindow);
      if (query == Qt::ImSurroundingText) return text_.Text(from, to);
      const qint64 at = query == Qt::ImCursorPosition ? cursor_ : anchor_;
      return static_cast<int>(std::clamp(at, from, to) - from);
    }
    case Qt::ImCurrentSelection:
      return selectedText();
    case Qt::ImHints:
      return static_cast<int>(Qt::ImhMultiLine);
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

// ---- find ----

void TTextPane::setHighlight(const QString& text, Qt::CaseSensitivity sensitivity) {
  // Nothing is searched here; the matches are looked for at each paint, and only around the rows
  // in view.
  highlight_ = text;
  highlightCase_ = sensitivity;
  viewport()->update();
}

TPaneFindBar* TTextPane::findBar() {
  if (findBar_ == nullptr) {
    findBar_ = new TPaneFindBar(this, *this);
    connect(this, &TTextPane::contentsChanged, findBar_, &TPaneFindBar::PaneChanged);
    // Hidden before the event filter is installed, so this first hiding does not lead to
    // PlaceFindBar.
    findBar_->hide();
    // Shown or closed, the bar takes its strip above the view or gives it back.
    findBar_->installEventFilter(this);
  }
  return findBar_;
}

void TTextPane::openFindBar() {
  TPaneFindBar* bar = findBar();
  QString seed;
  // The length is checked before the text is copied, so a huge selection is not read just to be
  // dropped. A selection over more than one line gives an empty seed.
  if (hasSelection() && selectionEnd() - selectionStart() <= 256) {
    seed = selectedText();
    if (seed.contains(u'\n')) seed.clear();
  }
  PlaceFindBar();
  bar->Open(seed);
}

void TTextPane::PlaceFindBar() {
  if (findBar_ == nullptr) return;
  // The open bar stands in a strip above the view, so that it covers none of the text: the first
  // line stays in sight and a match is in view wherever the view shows it.
  const QSize size = findBar_->sizeHint();
  // The margins are set before the geometry is read, because they move the viewport that the bar
  // is placed against.
  setViewportMargins(0, findBar_->isHidden() ? 0 : size.height(), 0, 0);
  const QRect area = viewport()->geometry();
  const int width = std::min(area.width(), std::max(size.width(), 320));
  // Places the bar at the right edge, directly above the viewport. With an area from 0 to 599 and
  // a width of 320, it starts at 599 - 320 + 1 = 280.
  findBar_->setGeometry(area.right() - width + 1, area.top() - size.height(), width, size.height());
}

bool TTextPane::eventFilter(QObject* watched, QEvent* event) {
  // Hidden with the pane the bar stays open (isHidden() is false) and keeps its strip.
  if (watched == findBar_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) PlaceFindBar();
  return QAbstractScrollArea::eventFilter(watched, event);
}

}  // namespace quillmox::gui
