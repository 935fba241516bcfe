#pragma once
// The texts a pane held before its whole text was replaced (a conversion, a report, clearing), so
// that they can be brought back one at a time. Text appended after a replacement is not part of it:
// undoing puts the text of before back and keeps what was appended since at its end, on a line of
// its own. The memory is bounded: the oldest texts are dropped first.
#include <QObject>
#include <QString>
#include <deque>

#include "gui/pane/PaneText.h"

namespace quillmox::gui {

class TTextPane;

// How much a history keeps: the oldest text goes first once either bound is passed.
struct TReplaceLimits {
  int Steps = 3;
  qint64 Bytes = qint64{256} * 1024 * 1024;  // of the kept texts, two bytes a character
};

class TPaneReplaceHistory : public QObject {
  Q_OBJECT

 public:
  // A child of the pane.
  explicit TPaneReplaceHistory(TTextPane& pane, TReplaceLimits limits = {});

  // Replaces the pane's text, keeping the text of before. An empty pane loses nothing: its
  // replacement adds no step and counts as part of the step that emptied it.
  void Replace(const QString& text);
  // The text of before the latest replacement back.
  void Undo();
  TTextPane& Pane() const { return pane_; }
  bool CanUndo() const { return !steps_.empty(); }
  int Steps() const { return static_cast<int>(steps_.size()); }
  void SetLimits(TReplaceLimits limits);

 private:
  struct TStep {
    TTextSnapshot Before;
    // Characters at the start of the pane that the replacement put there, as edited since; what
    // follows them was appended afterwards.
    qint64 Length = 0;
  };
  void Track(qint64 from, qint64 removed, qint64 added);
  void SetText(const QString& text);
  void Trim();

  TTextPane& pane_;
  TReplaceLimits limits_;
  std::deque<TStep> steps_;
  qint64 size_ = 0;  // the pane's characters taken in so far, followed through its changes
  bool setting_ = false;
};

// Characters of the text once its line breaks are read as a pane reads them (CR LF is one).
qint64 PaneLength(const QString& text);

}  // namespace quillmox::gui
