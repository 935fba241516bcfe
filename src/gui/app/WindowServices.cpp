#include "gui/app/WindowServices.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

#include "core/app/IniFile.h"
#include "core/app/StartupFiles.h"
#include "core/request/CookieJar.h"
#include "core/request/SessionValues.h"

namespace quillmox::gui {

TShellActions DesktopShellActions() {
  return TShellActions{
      [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); },
      [](const QString& program) { QProcess::startDetached(program, {}); },
  };
}

TWindowServices::TWindowServices() : SessionValues(std::make_shared<request::TSessionValues>()) {}
TWindowServices::~TWindowServices() = default;

void TWindowServices::OpenProfileFiles() {
  // Opening touches no file. The objects are made once and never replaced, so the handlers (and
  // workers holding a reference) always have them, even when an earlier start-up step failed.
  if (!ConfigIni) ConfigIni = std::make_unique<app::TIniFile>(ProgramDirectory / app::kConfigIniName);
  if (!DveIni) DveIni = std::make_unique<app::TIniFile>(ProgramDirectory / app::kDveIniName);
}

void TWindowServices::CreateCookieJar() { CookieJar = std::make_unique<request::TCookieJar>(); }

request::TCookieJar& TWindowServices::Jar() {
  if (!CookieJar) CreateCookieJar();
  return *CookieJar;
}

}  // namespace quillmox::gui
