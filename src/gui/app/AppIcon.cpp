/*
 * Loads the image by resource path; each call makes a new QIcon.
 */
#include "gui/app/AppIcon.h"

namespace quillmox::gui {

QIcon AppIcon() { return QIcon(QStringLiteral(":/quillmox/quillmox.png")); }

}  // namespace quillmox::gui
