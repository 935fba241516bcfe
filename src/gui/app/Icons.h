#pragma once
// Icons made when they are first needed. A theme icon costs a look-up through the icon theme's
// folders and the reading of an image; at start-up that cost more than laying out the window.
#include <QIcon>
#include <QStyle>
#include <functional>
#include <utility>
#include <vector>

class QAction;
class QMenu;

namespace quillmox::gui {

using TIconMaker = std::function<QIcon()>;

// The items get their icons when the menu opens for the first time.
void SetIconsWhenFirstShown(QMenu* menu, std::vector<std::pair<QAction*, TIconMaker>> icons);

// A maker of the style's standard icon, or of the theme's icon of that name when the theme has one.
TIconMaker StandardIcon(QStyle::StandardPixmap which);
TIconMaker ThemedIcon(const char* themeName, QStyle::StandardPixmap fallback);

// A plain sheet of paper with a folded corner, drawn, for lists of saved entries: shown at start-up,
// so no theme is consulted for it.
QIcon DocumentIcon();

}  // namespace quillmox::gui
