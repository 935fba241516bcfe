#include "gui/app/WindowServices.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

#include "core/app/IniFile.h"
#include "core/request/CookieJar.h"

namespace quillmox::gui {

TShellActions DesktopShellActions() {
  return TShellActions{
      [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); },
      [](const QString& program) { QProcess::startDetached(program, {}); },
  };
}

TWindowServices::TWindowServices() = default;
TWindowServices::~TWindowServices() = default;

}  // namespace quillmox::gui
