#include "gui/app/QuillmoxApplication.h"

#include <QLibraryInfo>
#include <QTranslator>
#include <exception>

#include "core/app/BuildSettings.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/Shell.h"
#include "gui/pane/PaneAccessible.h"

namespace quillmox::gui {

TQuillmoxApplication::TQuillmoxApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("Quillmox"));
  setApplicationVersion(QString::fromLatin1(build::kVersion));
  // Assistive technology reads the result panes through their own accessible text.
  InstallPaneAccessibility();
  // Hidden in the tray is not closed: the program ends only through its exit command.
  setQuitOnLastWindowClosed(false);
  // The installed desktop entry, which desktops match the window to (its icon, its launcher).
  setDesktopFileName(QString::fromUtf8(build::kAppId));
  // Qt's own texts in Chinese, as the rest of the window: 确定 and 取消 on standard buttons.
  auto* translator = new QTranslator(this);
  if (translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    installTranslator(translator);
  }
}

bool TQuillmoxApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowStandardErrorBox(FromAnsi(error.what()));
  } catch (...) {
    ShowStandardErrorBox(QStringLiteral("Unknown error"));
  }
  return false;
}

}  // namespace quillmox::gui
