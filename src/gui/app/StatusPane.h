// A pane of the status bar whose text may be longer than the pane.
#pragma once

#include <QLabel>
#include <QString>

namespace quillmox::gui {

// A status bar pane that ends a text too long for it in "…", with the whole text as its tooltip.
// text() stays whole; a screen reader gets it as the pane's description (and value), the pane's
// accessible name saying which pane it is.
class TStatusPane : public QLabel {
  Q_OBJECT

 public:
  explicit TStatusPane(QWidget* parent = nullptr);

  // The text as the pane paints it: whole, or cut to the pane's width and ended in "…".
  QString ShownText() const;
  // A pane can shrink to the "…" alone; the text's width is only its size hint.
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void SyncToolTip(const QString& shown);
};

}  // namespace quillmox::gui
