/*
 * Connects a search field and its buttons to a background search and to the selection of the
 * target being searched. A new text or case setting takes a snapshot and starts the search over;
 * its update signal refreshes the count and carries out a step that was waiting for matches.
 * Changes of the target are gathered for a short pause and then lead to an extended search if text
 * was only appended, or to a new one. Steps look in the sorted match positions first and search
 * the text itself where those do not reach.
 */
#include "gui/pane/PaneFindBar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

namespace quillmox::gui {
namespace {

// Changes of the pane are searched after a pause, not at every entry of a busy log.
constexpr int kChangePauseMs = 100;

// The button has no parent yet; adding it to the bar's layout gives it one. Focus by Tab alone
// means that a click leaves the keyboard in the field.
QToolButton* NewButton(const char* objectName, const char* caption, const char* name, const char* hint) {
  auto* button = new QToolButton;
  button->setObjectName(QString::fromLatin1(objectName));
  button->setText(QString::fromUtf8(caption));
  button->setAccessibleName(QString::fromUtf8(name));
  button->setToolTip(QString::fromUtf8(hint));
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::TabFocus);
  return button;
}

}  // namespace

TPaneFindBar::TPaneFindBar(QWidget* parent, TFindTarget& target) : QFrame(parent), pane_(&target) {
  setObjectName(QStringLiteral("FindBar"));
  setFrameShape(QFrame::StyledPanel);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Window);
  Text = new QLineEdit;
  Text->setObjectName(QStringLiteral("FindText"));
  Text->setAccessibleName(QStringLiteral("查找内容"));
  Text->setPlaceholderText(QStringLiteral("查找"));
  Text->setClearButtonEnabled(true);
  MatchCase = new QCheckBox(QStringLiteral("区分大小写"));
  MatchCase->setObjectName(QStringLiteral("FindMatchCase"));
  MatchCase->setAccessibleName(QStringLiteral("区分大小写"));
  MatchCase->setFocusPolicy(Qt::TabFocus);
  Previous = NewButton("FindPrevious", "↑", "上一个", "上一个 (Shift+Enter)");
  Next = NewButton("FindNext", "↓", "下一个", "下一个 (Enter)");
  CloseButton = NewButton("FindClose", "×", "关闭查找", "关闭 (Esc)");
  Count = new QLabel;
  Count->setObjectName(QStringLiteral("FindCount"));
  Count->setAccessibleName(QStringLiteral("匹配数"));
  // Room for four-digit numbers is reserved up front, so that the row does not shift as the count
  // grows.
  Count->setMinimumWidth(Count->fontMetrics().horizontalAdvance(QStringLiteral("第 8888 处，共 8888 处")));
  Text->setMinimumWidth(Text->fontMetrics().horizontalAdvance(QStringLiteral("查找查找查找查找")));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 2, 2, 2);
  row->setSpacing(3);
  row->addWidget(Text, 1);
  row->addWidget(MatchCase);
  row->addWidget(Previous);
  row->addWidget(Next);
  row->addWidget(Count);
  row->addWidget(CloseButton);
  setFocusProxy(Text);
  Text->installEventFilter(this);

  connect(Text, &QLineEdit::textChanged, this, [this] { Restart(); });
  connect(MatchCase, &QCheckBox::toggled, this, [this] { Restart(); });
  connect(Previous, &QToolButton::clicked, this, [this] { Step(false); });
  connect(Next, &QToolButton::clicked, this, [this] { Step(true); });
  connect(CloseButton, &QToolButton::clicked, this, [this] { Close(); });
  connect(&search_, &TPaneSearch::Updated, this, [this] { Searched(); });
  changeTimer_.setSingleShot(true);
  changeTimer_.setInterval(kChangePauseMs);
  connect(&changeTimer_, &QTimer::timeout, this, [this] {
    // Nothing is lost by returning here: opening a hidden bar or typing a text starts a fresh
    // search.
    if (!isVisible() || Text->text().isEmpty()) return;
    if (onlyAppended_) {
      search_.Extend(pane_->takenSnapshot());
    } else {
      Restart();
    }
    onlyAppended_ = true;
  });
}

// An append removes nothing and begins exactly at the known end: with 500 characters known, 20
// added at 500 make it 520, where the next append must begin. Anything else calls for a full
// search, and Restart then reads the size anew.
void TPaneFindBar::PaneChanged(qint64 from, qint64 removed, qint64 added) {
  if (removed == 0 && from == knownSize_) {
    knownSize_ += added;
  } else {
    onlyAppended_ = false;
  }
  // A running pause is not started again, so a log that keeps growing is still searched at
  // intervals instead of being put off for as long as it grows.
  if (isVisible() && !Text->text().isEmpty() && !changeTimer_.isActive()) changeTimer_.start();
}

Qt::CaseSensitivity TPaneFindBar::Sensitivity() const {
  return MatchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

void TPaneFindBar::Open(const QString& seed) {
  const bool wasHidden = isHidden();
  show();
  raise();
  // Setting a different text triggers Restart through textChanged. With the text unchanged, a bar
  // that was hidden must restart by hand, as changes of the pane were not searched meanwhile.
  if (!seed.isEmpty() && seed != Text->text()) {
    Text->setText(seed);
  } else if (wasHidden) {
    Restart();
  }
  Text->setFocus(Qt::ShortcutFocusReason);
  Text->selectAll();
}

void TPaneFindBar::Close() {
  search_.Stop();
  changeTimer_.stop();
  // Forgetting the waiting step keeps a late result from moving the selection after the bar is
  // gone.
  stepWaiting_ = false;
  pane_->setHighlight(QString(), Sensitivity());
  hide();
  pane_->focusText();
}

void TPaneFindBar::Restart() {
  changeTimer_.stop();
  onlyAppended_ = true;
  const TTextSnapshot text = pane_->takenSnapshot();
  // The size comes from the very snapshot being searched, so that PaneChanged can tell what was
  // appended after it.
  knownSize_ = text.Size();
  pane_->setHighlight(Text->text(), Sensitivity());
  // Finding as one types: the first match from the selection on, or from the view when the
  // selection is out of sight.
  stepWaiting_ = !Text->text().isEmpty();
  stepForward_ = true;
  stepFrom_ = pane_->isInView(pane_->selectionStart()) ? pane_->selectionStart() : pane_->firstVisiblePosition();
  // The waiting step is set up before this call, so that the first update already finds it.
  search_.Start(text, Text->text(), Sensitivity());
}

void TPaneFindBar::Searched() {
  if (stepWaiting_) {
    // Cleared before the attempt, because TryStep sets it again when the match has still not come.
    stepWaiting_ = false;
    TryStep(stepForward_, stepFrom_);
  }
  ShowCount();
}

// The selection counts as a match when it is as long as the needle and starts at a kept position.
// With positions 3, 10, 25 and a needle of 4, the selection [10, 14) is number 2. A match past the
// kept positions yields 0, and the total is then shown alone.
qint64 TPaneFindBar::CurrentNumber() const {
  const qint64 n = search_.Needle().size();
  if (n == 0 || pane_->selectionEnd() - pane_->selectionStart() != n) return 0;
  const std::vector<qint64>& positions = search_.Positions();
  const auto it = std::lower_bound(positions.begin(), positions.end(), pane_->selectionStart());
  if (it == positions.end() || *it != pane_->selectionStart()) return 0;
  return (it - positions.begin()) + 1;
}

void TPaneFindBar::ShowCount() {
  QString shown;
  // No match is reported only once the search has ended; until then a zero count may still grow.
  const bool none = search_.Count() == 0 && !search_.Running() && !search_.Needle().isEmpty();
  if (search_.Needle().isEmpty()) {
    shown.clear();
  } else if (search_.Count() == 0) {
    shown = search_.Running() ? QStringLiteral("查找中…") : QStringLiteral("无匹配");
  } else {
    const qint64 number = CurrentNumber();
    shown = number > 0 ? QStringLiteral("第 %1 处，共 %2 处").arg(number).arg(search_.Count())
                       : QStringLiteral("共 %1 处").arg(search_.Count());
    if (search_.Running()) shown += QStringLiteral("…");
  }
  Count->setText(shown);
  QPalette colours = Text->palette();
  // The normal colour is taken from the bar, since the field's own palette may still hold the
  // warning colour.
  colours.setColor(QPalette::Base, none ? QColor(0xFF, 0xE0, 0xE0) : palette().color(QPalette::Base));
  Text->setPalette(colours);
}

void TPaneFindBar::Select(qint64 position) {
  const qint64 n = search_.Needle().size();
  pane_->setSelection(position, position + n);
  pane_->ensureVisible(position);
  // The count is refreshed after the selection is set, because the match number is read from it.
  ShowCount();
}

// Going forward takes the first match at or after `from`, going back the last one strictly before
// it. With positions 3, 10, 25 and `from` 11, these are 25 and 10; forward from 26 wraps round to
// 3.
bool TPaneFindBar::TryStep(bool forward, qint64 from) {
  const std::vector<qint64>& positions = search_.Positions();
  // Past the kept positions the text itself is searched.
  const bool allKept = search_.Count() <= static_cast<qint64>(positions.size());
  const auto it = std::lower_bound(positions.begin(), positions.end(), from);
  qint64 found = -1;
  if (forward) {
    if (it != positions.end()) {
      found = *it;
    } else if (!allKept) {
      const TTextSnapshot text = pane_->takenSnapshot();
      found = FindInSnapshot(text, search_.Needle(), search_.Sensitivity(), from, text.Size());
    }
  } else {
    // Beyond the last kept position there may be matches that were counted but not kept, so the
    // text is searched backwards. At or before it, the kept positions are enough.
    if (!allKept && !positions.empty() && from > positions.back()) {
      found = FindLastInSnapshot(pane_->takenSnapshot(), search_.Needle(), search_.Sensitivity(), from);
    } else if (it != positions.begin()) {
      found = *std::prev(it);
    }
  }
  // While the search runs, the match may still arrive, so the request is stored for Searched to
  // try again rather than wrapping round too early.
  if (found < 0 && search_.Running()) {
    stepWaiting_ = true;
    stepForward_ = forward;
    stepFrom_ = from;
    return false;
  }
  if (found < 0) {
    // From the other end of the text.
    if (!forward && !allKept) {
      const TTextSnapshot text = pane_->takenSnapshot();
      found = FindLastInSnapshot(text, search_.Needle(), search_.Sensitivity(), text.Size());
    } else if (!positions.empty()) {
      found = forward ? positions.front() : positions.back();
    }
  }
  if (found < 0) return false;
  Select(found);
  return true;
}

void TPaneFindBar::Step(bool forward) {
  if (Text->text().isEmpty()) {
    Open(QString());
    return;
  }
  // Opening a hidden bar starts a search that queues a step of its own. It is cancelled below, so
  // that the step asked for here is the one that happens.
  if (isHidden()) Open(QString());
  // Starting one past the selection's start keeps the selected match from being found again. Going
  // back needs no such shift, as TryStep looks strictly before `from`.
  const qint64 from = forward ? (pane_->hasSelection() ? pane_->selectionStart() + 1 : pane_->cursorPosition())
                              : pane_->selectionStart();
  stepWaiting_ = false;
  TryStep(forward, from);
}

bool TPaneFindBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Text && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool ours = key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                      key->matches(QKeySequence::FindNext) || key->matches(QKeySequence::FindPrevious);
    if (!ours) return false;
    // Accepting the override keeps a window shortcut from taking the key; it then arrives as an
    // ordinary key press and is handled below.
    if (event->type() == QEvent::ShortcutOverride) {
      event->accept();
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      Close();
    } else if (key->matches(QKeySequence::FindNext)) {
      Step(true);
    } else if (key->matches(QKeySequence::FindPrevious)) {
      Step(false);
    } else {
      // Return and Enter are the keys left at this point; Shift turns the direction round.
      Step(!(key->modifiers() & Qt::ShiftModifier));
    }
    return true;
  }
  return QFrame::eventFilter(watched, event);
}

}  // namespace quillmox::gui
