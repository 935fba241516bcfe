// The start-up sequence of the main window.
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

#include "core/app/StartupFiles.h"
#include "core/request/CookieJar.h"
#include "core/resources/Resources.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/ChangeLogDelegate.h"
#include "gui/app/Look.h"
#include "gui/app/MainForm.h"
#include "gui/app/Shell.h"
#include "gui/app/VersionTexts.h"

namespace quillmox::gui {
namespace {
constexpr const char* kDefaultAesText = "7e1c9a4f2b8d6053";
}

void TMainForm::RunStartupSequence() {
  // Step 1 (the window's font) is the base font set when the window is built; step 2 (the program
  // directory) comes with the options; step 3 (writing TLS library images) has no place here, the
  // system's TLS library is used.
  const std::vector<std::function<void()>> steps = {
      [this] { app::WriteMissingDveIni(programDirectory_); },
      [this] {
        RzStatusPane1->setText(VersionPaneText());
        RzTrayIcon1->setToolTip(TrayHintText());
      },
      [] { InstallBalloonHints(); },
      [this] { OpenProfileFiles(); },
      [this] { FillProxyFields(); },
      [this] {
        AesKeyText = kDefaultAesText;
        AesIvText = kDefaultAesText;
      },
      [this] { Memo40->setPlainText(FromAnsi(resources::Resource("BuiltIn"))); },
      [] { PumpMessages(); },
      [this] { ListSavedRecords(); },
      [this] {
        try {
          RunUpdateCheck();
        } catch (...) {
          // A failed update check is shown nowhere.
        }
      },
      [this] { CreateCookieJar(); },
      [this] { AcceptDroppedFiles(); },
      [] { PumpMessages(); },
      [this] { LoadChangeLog(); },
      [this] { LoadConstantsTable(); },
      [this] { InitCalculator(); },
      [this] {
        RzPageControl1->setCurrentIndex(0);
        RzPageControl24->setCurrentIndex(0);
      },
      [this] { RzComboBox1Change(); },
  };
  for (const auto& step : steps) {
    try {
      step();
    } catch (const std::exception& error) {
      ShowStandardErrorBox(FromAnsi(error.what()));
      return;
    }
  }
}

void TMainForm::LoadChangeLog() { FillChangeLog(RzListBox1, FromAnsi(resources::Resource("History"))); }

}  // namespace quillmox::gui
