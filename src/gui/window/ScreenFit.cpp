#include "gui/window/ScreenFit.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace quillmox::gui {

void FitIntoScreen(QWidget& window, QSize wanted) {
  const QScreen* screen = window.screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    window.resize(wanted);
    return;
  }
  const QRect area = screen->availableGeometry();
  // The frame the window manager adds is known once the window is shown; before, it is none.
  const QSize frame = window.frameGeometry().size() - window.geometry().size();
  const QSize room = (area.size() - frame).expandedTo(QSize(1, 1));
  const QSize size = wanted.boundedTo(room);
  // The layout's minimum would hold the window at its contents' size, past the screen's edge.
  if (size != wanted) window.setMinimumSize(window.minimumSizeHint().boundedTo(size));
  window.resize(size);
  QRect placed(QPoint(0, 0), size + frame);
  placed.moveCenter(area.center());
  // move() places the frame: its top left corner stays inside the area.
  window.move(std::max(placed.left(), area.left()), std::max(placed.top(), area.top()));
}

}  // namespace quillmox::gui
