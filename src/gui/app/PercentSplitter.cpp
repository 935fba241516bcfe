/*
 * Stores the left pane's fraction when the bar is dragged and applies it after a resize, so pixel
 * rounding does not build up.
 */
#include "gui/app/PercentSplitter.h"

#include <QResizeEvent>
#include <cmath>

namespace quillmox::gui {

TPercentSplitter::TPercentSplitter(double share, QWidget* parent) : QSplitter(Qt::Horizontal, parent), share_(share) {
  connect(this, &QSplitter::splitterMoved, this, [this] {
    const QList<int> panes = sizes();
    const int total = panes.value(0) + panes.value(1);
    if (total > 0) share_ = static_cast<double>(panes.value(0)) / total;
  });
}

void TPercentSplitter::resizeEvent(QResizeEvent* event) {
  QSplitter::resizeEvent(event);
  ApplyShare();
}

void TPercentSplitter::ApplyShare() {
  const QList<int> panes = sizes();
  if (panes.size() != 2) return;
  const int total = panes[0] + panes[1];
  if (total <= 0) return;
  // The right pane takes the remainder: 301 pixels at 0.5 give 151 and 150.
  const int left = static_cast<int>(std::lround(total * share_));
  setSizes({left, total - left});
}

}  // namespace quillmox::gui
