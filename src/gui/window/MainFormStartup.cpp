// The start-up sequence of the main window.
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QShowEvent>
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
#include "gui/app/AutoCharsetBox.h"
#include "gui/app/ChangeLogDelegate.h"
#include "gui/app/Look.h"
#include "gui/app/SaveHistoryBox.h"
#include "gui/app/SettingsPage.h"
#include "gui/app/Shell.h"
#include "gui/app/VersionTexts.h"
#include "gui/records/ConstantsPage.h"
#include "gui/records/SavedRecordsPanel.h"
#include "gui/request/CookiePage.h"
#include "gui/request/RequestFormPage.h"
#include "gui/text/MathPage.h"
#include "gui/text/NotesBox.h"
#include "gui/update/UpMainU.h"
#include "gui/window/MainForm.h"
#include "gui/window/ScreenFit.h"

namespace quillmox::gui {

void TMainForm::RunStartupSequence() {
  // Step 1 (the window's font) is the base font set when the window is built; step 2 (the program
  // directory) comes with the options; step 3 (writing TLS library images) has no place here, the
  // system's TLS library is used.
  // Steps 4 to 21, in this order; MainForm.h lists all 21 above RunStartupSequence.
  const std::vector<std::function<void()>> steps = {
      // 4: Dve.ini when missing; first, what interrupted writes left beside the profile files goes.
      [this] {
        app::RemoveStaleProfileTemporaries(Services.ProgramDirectory);
        app::WriteMissingDveIni(Services.ProgramDirectory);
      },
      // 5: the version texts.
      [this] {
        RzStatusPane1->setText(VersionPaneText());
        RzTrayIcon1->setToolTip(TrayHintText());
      },
      // 6: balloon hints.
      [] { InstallBalloonHints(); },
      // 7: Config.ini and Dve.ini opened.
      [this] { Services.OpenProfileFiles(); },
      // 8: the proxy fields and the answer setting from Config.ini.
      [this] {
        SettingsPage->FillProxyFields();
        SettingsPage->CheckBoxAutoCharset->Fill();
        SettingsPage->CheckBoxSaveHistory->Fill();
      },
      // 9: the AES key and IV texts.
      [this] { SettingsPage->InitAesTexts(); },
      // 10: the notes on the built-in tokens.
      [this] { NotesBox->LoadTokenNotes(); },
      // 11: the events pending so far.
      [] { PumpMessages(); },
      // 12: the saved records of Dve.ini.
      [this] { SavedRecords->ListSavedRecords(); },
      // 13: the update check.
      [this] {
        try {
          RunUpdateCheck(Services.ProgramDirectory, Services.Shell, *this);
        } catch (...) {
          // A failed update check is shown nowhere.
        }
      },
      // 14: the shared cookie jar, empty, or with Cookies.txt when 保存Cookie is on.
      [this] {
        Services.CreateCookieJar();
        CookiePage->LoadSavedCookies();
      },
      // 15: dropped files accepted.
      [this] { AcceptDroppedFiles(); },
      // 16: the events pending so far.
      [] { PumpMessages(); },
      // 17: the change log.
      [this] { LoadChangeLog(); },
      // 18: the constants table from Config.ini.
      [this] { ConstantsPage->LoadConstantsTable(); },
      // 19: the proportional calculator's start.
      [this] { MathPage->InitCalculator(); },
      // 20: the first page of both page controls.
      [this] {
        RzPageControl1->setCurrentIndex(0);
        RzPageControl24->setCurrentIndex(0);
      },
      // 21: the Content-Type hint.
      [this] { RequestForm->RzComboBox1Change(); },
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

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (fittedWithFrame_) return;
  fittedWithFrame_ = true;
  // Built before it had a frame, the window was fitted without one.
  FitIntoScreen(*this, size());
}

void TMainForm::LoadChangeLog() { FillChangeLog(RzListBox1, FromAnsi(resources::Resource("History"))); }

}  // namespace quillmox::gui
