// The main window's first size and place on its screen.
#pragma once

#include <QSize>

class QWidget;

namespace quillmox::gui {

// Gives the window the size wanted, centred in its screen's available area; where the area is
// smaller (a small screen, a large scale factor) the window takes the area's size instead, its
// minimum lowered to match, so its tab bar and status bar stay on the screen.
void FitIntoScreen(QWidget& window, QSize wanted);

}  // namespace quillmox::gui
