#pragma once
#include <QIcon>

namespace quillmox::gui {

// The program's icon, from the compiled-in image.
QIcon AppIcon();

}  // namespace quillmox::gui
