#pragma once
// The find bar over a text pane (Ctrl+F): the text to find, match case, next and previous, and the
// count of matches. Matches are found off the window's thread and counted as they come; a pane that
// grows is searched in the part that came.
#include <QFrame>
#include <QTimer>

#include "gui/pane/FindTarget.h"
#include "gui/pane/PaneSearch.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace quillmox::gui {

class TPaneFindBar : public QFrame {
  Q_OBJECT

 public:
  // A child of `parent` (the pane, which places it) that searches `target`.
  TPaneFindBar(QWidget* parent, TFindTarget& target);

  // Shows the bar with the field focused; a non-empty seed becomes the text to find.
  void Open(const QString& seed);
  void Close();
  // Selects the next match after the selection (or the previous one before it), from the other
  // end of the text when there is none.
  void Step(bool forward);
  const TPaneSearch& Search() const { return search_; }
  // The number (from 1) of the match the pane's selection is, 0 when it is none.
  qint64 CurrentNumber() const;
  // Characters [from, from + removed) of the target became `added` characters.
  void PaneChanged(qint64 from, qint64 removed, qint64 added);

  QLineEdit* Text = nullptr;
  QCheckBox* MatchCase = nullptr;
  QToolButton* Previous = nullptr;
  QToolButton* Next = nullptr;
  QLabel* Count = nullptr;
  QToolButton* CloseButton = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Restart();
  void Searched();
  void ShowCount();
  void Select(qint64 position);
  bool TryStep(bool forward, qint64 from);
  Qt::CaseSensitivity Sensitivity() const;

  TFindTarget* pane_;
  TPaneSearch search_;
  QTimer changeTimer_;
  qint64 knownSize_ = 0;
  bool onlyAppended_ = true;
  // A step waits for matches not found yet: which way and from where.
  bool stepWaiting_ = false;
  bool stepForward_ = true;
  qint64 stepFrom_ = 0;
};

}  // namespace quillmox::gui
