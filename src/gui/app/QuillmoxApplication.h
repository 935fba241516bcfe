#pragma once
#include <QApplication>

namespace quillmox::gui {

// The application object. Handlers run guarded at their connections; this is the last line for
// anything that still throws from an event handler, so no exception unwinds through the event loop.
class TQuillmoxApplication : public QApplication {
 public:
  TQuillmoxApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace quillmox::gui
