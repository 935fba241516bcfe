#pragma once
// What the find bar asks of the text it searches, so the bar sits below the pane that owns it and
// knows nothing else of it.
#include <QString>
#include <Qt>

#include "gui/pane/PaneText.h"

namespace quillmox::gui {

class TFindTarget {
 public:
  // The text taken in so far, for reading on another thread.
  virtual TTextSnapshot takenSnapshot() const = 0;
  // Matches of this text are marked where they are in view (an empty text marks none).
  virtual void setHighlight(const QString& text, Qt::CaseSensitivity sensitivity) = 0;
  virtual void focusText() = 0;

  virtual qint64 cursorPosition() const = 0;
  virtual bool hasSelection() const = 0;
  virtual qint64 selectionStart() const = 0;
  virtual qint64 selectionEnd() const = 0;
  virtual void setSelection(qint64 anchor, qint64 position) = 0;

  virtual void ensureVisible(qint64 position) = 0;
  virtual bool isInView(qint64 position) const = 0;
  virtual qint64 firstVisiblePosition() const = 0;

 protected:
  ~TFindTarget() = default;
};

}  // namespace quillmox::gui
