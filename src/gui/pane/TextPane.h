#pragma once
// A text pane for any amount of text: only the rows in view are laid out, a huge text is taken
// without a copy and indexed a slice at a time between events, and a line of any length wraps
// without laying out what comes before the part in view. It offers what the plain-text editor of
// the toolkit offers the result panes: selection with mouse and keys, copy, editing with undo,
// input methods, the accessible text, and a find bar (Ctrl+F).
#include <QAbstractScrollArea>
#include <QColor>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "gui/pane/FindTarget.h"
#include "gui/pane/PaneLayout.h"
#include "gui/pane/PaneText.h"

class QPainter;
class QTextLayout;

namespace quillmox::gui {

class TPaneFindBar;

class TTextPane : public QAbstractScrollArea, public TFindTarget {
  Q_OBJECT

 public:
  explicit TTextPane(QWidget* parent = nullptr);
  ~TTextPane() override;

  // The whole text, lines joined by '\n'.
  QString toPlainText() const;
  // Replaces the text; the view goes to the top and the undo history is dropped. `lines`, when
  // the caller counted them (off the window's thread), makes room for them at once.
  void setPlainText(const QString& text, qint64 lines = 0);
  // The text on a new line at the end (at the start of an empty pane).
  void appendPlainText(const QString& text);
  // A log entry at the end: on a line of its own and followed by a line break, so that an entry
  // never changes the line before it. The view stays at the bottom when it was there.
  void appendEntry(const QString& entry);
  void appendEntries(const QStringList& entries);
  void clear();

  bool isEmpty() const { return length() == 0; }
  // Characters of the text, a line break counting one.
  qint64 length() const;
  // Where text appended now would begin to count: the length with what is still queued, taken in
  // or not. Takes nothing in.
  qint64 queuedEnd() const { return text_.Size() + text_.QueuedSize(); }
  qint64 lineCount() const;
  QString text(qint64 from, qint64 to) const;
  // The text at this moment, for reading on another thread.
  TTextSnapshot snapshot() const;
  // True while appended text is still being taken in.
  bool isTakingText() const { return text_.HasQueued(); }
  // Takes in every appended text now.
  void flush() const;
  // The text taken in so far, for reading on another thread; takes nothing in.
  TTextSnapshot takenSnapshot() const override { return text_.Snapshot(); }
  // Whether the text holds `needle`, searched without a copy of the whole text.
  bool contains(const QString& needle, Qt::CaseSensitivity sensitivity = Qt::CaseSensitive) const;

  bool isReadOnly() const { return readOnly_; }
  void setReadOnly(bool readOnly);

  qint64 cursorPosition() const override { return cursor_; }
  qint64 anchorPosition() const { return anchor_; }
  bool hasSelection() const override { return cursor_ != anchor_; }
  qint64 selectionStart() const override { return std::min(cursor_, anchor_); }
  qint64 selectionEnd() const override { return std::max(cursor_, anchor_); }
  QString selectedText() const;
  void setSelection(qint64 anchor, qint64 position) override;
  void setCursorPosition(qint64 position) { setSelection(position, position); }
  void selectAll();
  void copy() const;
  void cut();
  void paste();
  void undo();
  void redo();
  bool isUndoAvailable() const { return !undo_.empty(); }
  // Replaces the selection as typing does (one step of undo).
  void insertText(const QString& text);
  // Replaces a range as an edit of the user (one step of undo).
  void replaceText(qint64 from, qint64 to, const QString& text);

  // Scrolls so that the position is in view.
  void ensureVisible(qint64 position) override;
  bool isAtBottom() const;
  // Whether the row of the position is in view.
  bool isInView(qint64 position) const override;
  // The position under a point of the viewport, and a character's box in viewport coordinates.
  qint64 positionAt(const QPoint& point) const;
  QRect characterRect(qint64 position) const;
  // The first row in view and how many rows the view holds.
  qint64 firstVisiblePosition() const override { return top_; }
  int visibleRows() const;
  // The text of the visual row that holds the position: [start, end).
  std::pair<qint64, qint64> rowRange(qint64 position) const;
  // The line that holds the position, without its line break: [start, end).
  std::pair<qint64, qint64> lineRange(qint64 position) const;

  // The colour of a line's text, asked for the lines being painted only, with the line's first
  // kToneChars characters: a function of the text alone, so that a tone follows its line through
  // every edit, undo and new text. An invalid colour leaves the line in the pane's own.
  using TLineTone = std::function<QColor(QStringView line)>;
  static constexpr qint64 kToneChars = 4096;
  void setLineTone(TLineTone tone);
  QColor lineTone(qint64 line) const;

  // Matches of this text are marked where they are in view (an empty text marks none).
  void setHighlight(const QString& text, Qt::CaseSensitivity sensitivity) override;
  void focusText() override { setFocus(Qt::OtherFocusReason); }
  TPaneFindBar* findBar();
  void openFindBar();

 signals:
  void textChanged();
  void selectionChanged();
  void cursorPositionChanged();
  // Characters [from, from + removed) became `added` characters.
  void contentsChanged(qint64 from, qint64 removed, qint64 added);
  // Every appended text has been taken in.
  void textTaken();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void changeEvent(QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  struct TEdit {
    qint64 Position = 0;
    QString Removed;
    QString Inserted;
    qint64 CursorBefore = 0;
    bool Typing = false;
  };
  using TRow = TPaneLayout::TRow;

  void TakeSome(bool all);
  void ScheduleTaking();
  void MeasureSome();
  void AfterLayoutChange(bool follow);
  void Announce(const TPaneText::TChange& change, const QString& removedText);
  void Edit(qint64 from, qint64 to, const QString& text, bool undoable, bool typing);
  void MoveCursor(qint64 position, bool select);
  void ScrollToBottom();
  void RepaintSoon();
  void UpdateScrollBar();
  void PlaceFindBar();
  void ResetCaret();
  void DragScroll();
  int LineHeight() const { return lineHeight_; }
  QRectF TextArea() const;
  std::unique_ptr<QTextLayout> RowLayout(const TRow& row) const;
  struct TPaintFormats;
  std::vector<TRow> RowsInView() const;
  std::vector<std::pair<qint64, qint64>> MatchesInView(const std::vector<TRow>& rows) const;
  void PaintRow(QPainter& painter, const TRow& row, int y, const TPaintFormats& formats, const QColor& tone) const;
  qreal XOf(qint64 position) const;
  qint64 PositionInRow(const TRow& row, qreal x) const;
  qint64 NextCharacter(qint64 position) const;
  qint64 PreviousCharacter(qint64 position) const;
  qint64 WordBoundary(qint64 position, bool forward) const;
  std::pair<qint64, qint64> WordAt(qint64 position) const;
  qint64 RowsAway(qint64 position, qint64 rows, qreal x) const;
  bool HandleMoveKey(QKeyEvent* event);
  bool HandleEditKey(QKeyEvent* event);
  static bool IsHandledShortcut(QKeyEvent* event, bool readOnly);
  void UpdateFont();

  mutable TPaneText text_;
  mutable TPaneLayout layout_;
  int lineHeight_ = 14;
  qint64 anchor_ = 0;
  qint64 cursor_ = 0;
  qreal desiredX_ = -1;  // the column Up and Down keep
  qint64 top_ = 0;       // start of the first row in view
  bool follow_ = true;   // the view stays at the bottom as text comes
  bool readOnly_ = false;
  bool settingBar_ = false;
  mutable QTimer takeTimer_;
  QTimer measureTimer_;
  QTimer caretTimer_;
  QTimer dragTimer_;
  QTimer repaintTimer_;
  QElapsedTimer lastPaint_;
  bool caretShown_ = true;
  bool selecting_ = false;
  QPoint dragPoint_;
  QElapsedTimer lastDoubleClick_;
  QPoint doubleClickPoint_;
  QString preedit_;
  QString highlight_;
  Qt::CaseSensitivity highlightCase_ = Qt::CaseInsensitive;
  TLineTone lineTone_;
  std::vector<TEdit> undo_;
  std::vector<TEdit> redo_;
  TPaneFindBar* findBar_ = nullptr;
};

}  // namespace quillmox::gui
