#pragma once
// The update window: release notes, the two download lines, progress, and the start of a verified
// new version.
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/update/DownJDThr.h"
#include "core/update/UpdateInfo.h"
#include "gui/app/WindowServices.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace quillmox::gui {

class TUiMailbox;

struct TUpMainOptions {
  update::TUpdateInfo Info;
  update::TUpdateSettings Settings;
  std::filesystem::path ProgramDirectory;
  // OpenUrl for the home-page link, StartProgram for the verified new version.
  TShellActions Shell;
  // Ends the application at once once the new version runs.
  std::function<void()> EndApplication;
  // DownloadDone and the fetched signature; the program's own when unset.
  std::shared_ptr<update::TDownloadState> State;
};

class TUpMain : public QWidget {
  Q_OBJECT

 public:
  explicit TUpMain(TUpMainOptions options);
  ~TUpMain() override;

  // The one update window, or null when there is none.
  static TUpMain* Instance();
  // Creates the window when none exists, puts the dashes line into Memo1 and shows it.
  static TUpMain* Open(TUpMainOptions options);

  void FormShow();
  void Button1Click();
  void WMDownloadProgress(int lParam);
  void RzURLLabel1Click();
  // The download thread failed (its notice follows): the button is offered again, the bar empty.
  void DownloadFailed();

  // The release notes have been fetched (or failed to arrive) and the lines are set.
  bool ReleaseNotesFetched() const { return notesFetched_; }

  // Copied from the update information when the release notes arrived.
  std::string MainLineUrl;
  std::string BackupLineUrl;

  QPlainTextEdit* Memo1 = nullptr;
  QRadioButton* RadioButton1 = nullptr;  // "官方主线路"
  QRadioButton* RadioButton3 = nullptr;  // "备用线路"
  QPushButton* Button1 = nullptr;        // "直接升级"
  QProgressBar* RzProgressBar1 = nullptr;
  QLabel* RzURLLabel1 = nullptr;  // home page
  QLabel* RzLabel1 = nullptr;     // FTP speed

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // `shown` is the text ReleaseNotesText made of the notes, when there were any.
  void ApplyReleaseNotes(bool received, const QString& shown);
  void RunNewVersion();
  // The version and file name of the update text: what the window names and what it installs.
  update::TAnnouncedRelease Announced() const;

  TUpMainOptions options_;
  std::shared_ptr<TUiMailbox> mailbox_;
  bool questionAsked_ = false;
  bool notesFetched_ = false;
};

// Where the start-up update check looks; unset (the start), there is no check. The program sets the
// build settings before its window is made, tests set their own peers.
void SetStartupUpdateSettings(std::optional<update::TUpdateSettings> settings);

// How many start-up update checks have ended (their window, if any, already posted). Tests wait on it.
int FinishedUpdateChecks();

// Start-up step 13: fetches the update information on a thread of its own and opens the update
// window when it names a newer version, unless `mainWindow` has gone by then. Every failure is
// silent; without settings there is no check.
void RunUpdateCheck(const std::filesystem::path& programDirectory, const TShellActions& shell, QObject& mainWindow);

}  // namespace quillmox::gui
