#include "gui/app/AppIcon.h"

// The image is a resource of the window's static library (packaging/quillmox.qrc). Registering it
// here refers the linker to it: nothing else does, and a static library's object that no one
// refers to is left out of the program. Q_INIT_RESOURCE declares its function in the scope where
// it stands, so it stands outside the namespace.
static void RegisterIconResource() { Q_INIT_RESOURCE(quillmox); }

namespace quillmox::gui {

QIcon AppIcon() {
  static const bool registered = (RegisterIconResource(), true);
  (void)registered;
  return QIcon(QStringLiteral(":/quillmox/quillmox.png"));
}

}  // namespace quillmox::gui
