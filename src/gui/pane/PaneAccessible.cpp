/*
 * Answers the toolkit's accessibility queries by forwarding them to the text pane, which holds the
 * text, selection and cursor; nothing is cached here. A registered factory creates the interface
 * for a pane when the toolkit asks for one. The queries for text at, before and after an offset
 * share one helper that finds the unit around an offset; the before and after forms step across
 * that unit's edge and then ask the at form. Inserting and deleting are both expressed as a
 * replacement, which a read-only pane refuses.
 */
#include "gui/pane/PaneAccessible.h"

#include <QTextBoundaryFinder>
#include <algorithm>

#include "gui/pane/TextPane.h"

namespace quillmox::gui {
namespace {

// Words and sentences are looked for this far around the offset, so that a question about a
// huge line never copies the line.
constexpr qint64 kUnitWindow = 4096;

// Null hands the object back to the toolkit, which may try another factory. The match on the class
// name is what makes the static_cast below valid.
QAccessibleInterface* PaneFactory(const QString& className, QObject* object) {
  if (object == nullptr || !object->isWidgetType()) return nullptr;
  if (className != QLatin1String(TTextPane::staticMetaObject.className())) return nullptr;
  return new TPaneAccessible(static_cast<TTextPane*>(object));
}

}  // namespace

void InstallPaneAccessibility() {
  // The initialiser of a local static runs on the first call alone, so calling again does not
  // register the factory twice.
  static const bool installed = [] {
    QAccessible::installFactory(PaneFactory);
    return true;
  }();
  (void)installed;
}

TPaneAccessible::TPaneAccessible(TTextPane* pane) : QAccessibleWidget(pane, QAccessible::EditableText) {}

TTextPane* TPaneAccessible::Pane() const { return static_cast<TTextPane*>(widget()); }

// The result is a void pointer, so the cast must first go to the exact interface base: with
// several bases, each sits at its own address inside the object. The editing interface is offered
// while the pane can be edited, as found at the time of the query.
void* TPaneAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  if (type == QAccessible::EditableTextInterface && !Pane()->isReadOnly()) {
    return static_cast<QAccessibleEditableTextInterface*>(this);
  }
  return QAccessibleWidget::interface_cast(type);
}

QAccessible::State TPaneAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  state.multiLine = true;
  state.selectableText = true;
  state.readOnly = Pane()->isReadOnly();
  state.editable = !Pane()->isReadOnly();
  return state;
}

QString TPaneAccessible::text(QAccessible::Text kind) const {
  if (kind == QAccessible::Value) return Pane()->toPlainText();
  return QAccessibleWidget::text(kind);
}

// The pane has at most one selection, so index 0 is the sole valid one; any other index, or no
// selection, yields the empty range 0, 0.
void TPaneAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = 0;
  if (selectionIndex != 0 || !Pane()->hasSelection()) return;
  *startOffset = static_cast<int>(Pane()->selectionStart());
  *endOffset = static_cast<int>(Pane()->selectionEnd());
}

int TPaneAccessible::selectionCount() const { return Pane()->hasSelection() ? 1 : 0; }

// With room for one selection, adding one replaces what was selected.
void TPaneAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void TPaneAccessible::removeSelection(int selectionIndex) {
  // This relies on setting the cursor, even to the place where it already stands, to drop the
  // selection.
  if (selectionIndex == 0) Pane()->setCursorPosition(Pane()->cursorPosition());
}

void TPaneAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
  if (selectionIndex == 0) Pane()->setSelection(startOffset, endOffset);
}

int TPaneAccessible::cursorPosition() const { return static_cast<int>(Pane()->cursorPosition()); }

void TPaneAccessible::setCursorPosition(int position) { Pane()->setCursorPosition(position); }

QString TPaneAccessible::text(int startOffset, int endOffset) const { return Pane()->text(startOffset, endOffset); }

int TPaneAccessible::characterCount() const { return static_cast<int>(Pane()->length()); }

// Rows and lines come straight from the pane. The other kinds run a boundary finder over a window
// of text, and a unit that reaches beyond the window is cut at its edge.
std::pair<qint64, qint64> TPaneAccessible::Unit(qint64 offset, QAccessible::TextBoundaryType boundaryType) const {
  TTextPane* pane = Pane();
  const qint64 length = pane->length();
  offset = std::clamp<qint64>(offset, 0, length);
  switch (boundaryType) {
    case QAccessible::NoBoundary:
      return {0, length};
    case QAccessible::LineBoundary:
      return pane->rowRange(offset);
    case QAccessible::ParagraphBoundary:
      return pane->lineRange(offset);
    default:
      break;
  }
  // For offset 10000 in a long text the window is [5904, 14096), and positions inside it are
  // relative to 5904.
  const qint64 from = std::max<qint64>(0, offset - kUnitWindow);
  const qint64 to = std::min(length, offset + kUnitWindow);
  const QString window = pane->text(from, to);
  if (window.isEmpty()) return {offset, offset};
  QTextBoundaryFinder::BoundaryType type = QTextBoundaryFinder::Grapheme;
  if (boundaryType == QAccessible::WordBoundary) type = QTextBoundaryFinder::Word;
  if (boundaryType == QAccessible::SentenceBoundary) type = QTextBoundaryFinder::Sentence;
  QTextBoundaryFinder finder(type, window);
  // The end of the text has no character of its own, so the last one stands in: with length 5 and
  // offset 5, the finder starts at 4.
  const auto at = static_cast<qsizetype>(std::min(offset, to - 1) - from);
  finder.setPosition(at);
  if (type == QTextBoundaryFinder::Grapheme) {
    // The offset may fall inside a character made of several code units, such as a surrogate pair;
    // go back to where it starts.
    if (!finder.isAtBoundary()) finder.toPreviousBoundary();
    const qsizetype start = finder.position();
    const qsizetype end = finder.toNextBoundary();
    return {from + start, from + (end < 0 ? window.size() : end)};
  }
  // Boundaries that neither start nor end an item are passed over in both directions, so a gap
  // between words is a unit too. In "ab cd", offset 4 gives [3, 5) and offset 2 gives the blank,
  // [2, 3).
  const auto itemEdge = QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem;
  while (!(finder.boundaryReasons() & itemEdge) && finder.toPreviousBoundary() > 0) {
  }
  // The finder's position is -1 once it has run out of boundaries going back, and the forward walk
  // needs a valid place to begin.
  const qsizetype start = std::max<qsizetype>(0, finder.position());
  finder.setPosition(start);
  qsizetype end;
  do {
    end = finder.toNextBoundary();
  } while (end >= 0 && end < window.size() && !(finder.boundaryReasons() & itemEdge));
  return {from + start, from + (end < 0 ? window.size() : end)};
}

QString TPaneAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                      int* endOffset) const {
  const qint64 length = Pane()->length();
  // An offset of -1 stands for the end of the text. Offsets out of range return an empty string
  // and leave both results at -1.
  if (offset == -1) offset = static_cast<int>(length);
  *startOffset = *endOffset = -1;
  if (offset < 0 || offset > length) return QString();
  if (offset == length && boundaryType == QAccessible::CharBoundary) return QString();
  const auto [start, end] = Unit(offset, boundaryType);
  *startOffset = static_cast<int>(start);
  *endOffset = static_cast<int>(end);
  return Pane()->text(start, end);
}

QString TPaneAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                          int* endOffset) const {
  *startOffset = *endOffset = -1;
  const qint64 length = Pane()->length();
  if (offset == -1) offset = static_cast<int>(length);
  if (offset <= 0 || offset > length) return QString();
  // The unit before is the one holding the character just ahead of this unit's start. In "ab cd",
  // the word unit at offset 4 starts at 3, so the answer is the unit around 2, the blank.
  const qint64 start = Unit(offset, boundaryType).first;
  if (start <= 0) return QString();
  return textAtOffset(static_cast<int>(start - 1), boundaryType, startOffset, endOffset);
}

QString TPaneAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                         int* endOffset) const {
  *startOffset = *endOffset = -1;
  const qint64 length = Pane()->length();
  if (offset == -1) offset = static_cast<int>(length);
  if (offset < 0 || offset >= length) return QString();
  qint64 end = Unit(offset, boundaryType).second;
  // A line or paragraph ends before its line break; the next one starts after it.
  if (end < length && Pane()->text(end, end + 1) == QStringLiteral("\n") &&
      (boundaryType == QAccessible::ParagraphBoundary || boundaryType == QAccessible::LineBoundary)) {
    // A wrapped row can end without a line break, hence the look at the character itself. In
    // "ab\ncd" the paragraph at offset 1 ends at 2, and the next begins at 3.
    ++end;
  }
  if (end >= length) return QString();
  return textAtOffset(static_cast<int>(end), boundaryType, startOffset, endOffset);
}

QRect TPaneAccessible::characterRect(int offset) const {
  const QRect rect = Pane()->characterRect(offset);
  // A null rectangle is returned as it is, since mapping it would turn it into a real-looking
  // place on the screen.
  if (rect.isNull()) return {};
  return QRect(Pane()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

int TPaneAccessible::offsetAtPoint(const QPoint& point) const {
  return static_cast<int>(Pane()->positionAt(Pane()->viewport()->mapFromGlobal(point)));
}

void TPaneAccessible::scrollToSubstring(int startIndex, int endIndex) {
  // The start is brought into view last, so it wins when the range is larger than the view.
  Pane()->ensureVisible(endIndex);
  Pane()->ensureVisible(startIndex);
}

QString TPaneAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
  // One font and one colour for the whole text.
  *startOffset = 0;
  *endOffset = characterCount();
  if (offset < 0 || offset > *endOffset) *startOffset = *endOffset = -1;
  return QString();
}

void TPaneAccessible::deleteText(int startOffset, int endOffset) { replaceText(startOffset, endOffset, QString()); }

void TPaneAccessible::insertText(int offset, const QString& text) { replaceText(offset, offset, text); }

void TPaneAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
  // Checked again here because a client may still hold the editing interface from before the pane
  // became read-only.
  if (Pane()->isReadOnly()) return;
  Pane()->replaceText(startOffset, endOffset, text);
}

}  // namespace quillmox::gui
