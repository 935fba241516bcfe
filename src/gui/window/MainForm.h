#pragma once
// The main window: the frame (the two page controls, the change log, the status bar and the tray)
// and the pages it builds and joins. Each page is a class of its own in its subsystem's folder; this
// header only names them, so a change to a page's header rebuilds the page, the composer and the
// tests of that page, not everything that knows the window.
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <optional>

#include "gui/app/WindowServices.h"
#include "gui/request/SubmitRunsPtr.h"

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QSplitter;
class QStatusBar;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QWidget;

namespace quillmox::gui {

class TConstantsPage;
class TCookiePage;
class TFileDropQueue;
class THistoryPage;
class TMathPage;
class TNotesBox;
class TRequestFormPage;
class TResultPanes;
class TSavedRecordsPanel;
class TCertificateTrustButton;
class TLogSends;
class TResponseView;
class TSettingsPage;
class TTextPane;

struct TMainFormOptions {
  std::filesystem::path ProgramDirectory;
  // Whether the desktop offers a system tray; unset asks the desktop.
  std::optional<bool> TrayAvailable;
  TShellActions Shell = DesktopShellActions();
};

// Controls keep their documented names as members and object names; each carries its caption or
// role beside it. The groups below follow the files of this folder that define them.
//
// Destruction runs bottom-up: SubmitRuns stands below Services (the profile files, the proxy
// settings and the cookie jar), so it ends first and no request worker outlives what it reads; the
// pages, QWidget children, go after both.
class TMainForm : public QMainWindow {
  Q_OBJECT

  // ---- MainForm.cpp: the frame and the status bar ----
 public:
  explicit TMainForm(TMainFormOptions options);  // builds the window, then runs the start-up sequence
  ~TMainForm() override;

  // What the pages share; it stands before every page and before SubmitRuns, so it ends last.
  TWindowServices Services;
  // The request runs of " 基础篇", made by the constructor (MakeSubmitRuns) and handed to its page.
  // It stands after Services, so it ends first and no worker outlives what it reads.
  TSubmitRunsPtr SubmitRuns;

  const std::filesystem::path& ProgramDirectory() const { return Services.ProgramDirectory; }
  bool TrayAvailable() const { return trayAvailable_; }

  // A text in the middle status pane for 1500 ms; returns at once.
  void FlashStatus(const QString& text);
  // What the runs tell the status bar (a send's status line, a run's total); it stays until the next.
  void ShowRunStatus(const QString& text);
  // One entry at the end of Memo39 in constant time; CR LF inside starts a further line.
  void AppendLog(const QString& entry);
  // Entries at the end of Memo39 in one step, in order.
  void AppendLogBatch(const QStringList& entries);

  QTabWidget* RzPageControl1 = nullptr;   // the outer pages, selected tab in red
  QWidget* TabSheet2 = nullptr;           // " HTTP/S"
  QWidget* TabSheet3 = nullptr;           // " 更新日志"
  QTabWidget* RzPageControl24 = nullptr;  // the inner pages of " HTTP/S" (top left), as listed below
  QListWidget* RzListBox1 = nullptr;      // "更新日志": the change log on TabSheet3

  QStatusBar* RzStatusBar1 = nullptr;  // status bar; its context menu is PopupExit when there is no tray
  QLabel* RzStatusPane1 = nullptr;     // "版本": the version text
  QLabel* RzStatusPane2 = nullptr;     // "状态": FlashStatus texts
  QLabel* RunProgressPane = nullptr;   // "进度": the runs' progress while they go on (from RequestForm)
  // "信任此证书…": after a send refused a certificate, until the next run starts (from RequestForm)
  TCertificateTrustButton* CertificateTrust = nullptr;
  QLabel* RzStatusPane3 = nullptr;  // "Zarvelin 出品": opens the maker's web site

 private:
  void BuildWindow();         // the outer pages, " HTTP/S", the change log, the status bar, the tray
  void BuildChangeLogPage();  // " 更新日志"
  void BuildStatusBar();

  bool trayAvailable_ = false;
  QTimer* flashTimer_ = nullptr;  // empties RzStatusPane2 after FlashStatus

  // ---- MainFormPages.cpp: the pages of " HTTP/S", built and joined ----
 public:
  // The tabs of RzPageControl24, in this order; each page is the tab itself.
  TRequestFormPage* RequestForm = nullptr;  // TabSheet50 " 基础篇": the form, its runs and curl commands
  TConstantsPage* ConstantsPage = nullptr;  // TabSheet5 "常量篇": the constants table
  TCookiePage* CookiePage = nullptr;        // TabSheet134 " Cookie篇": the cookie commands
  TMathPage* MathPage = nullptr;            // TabSheet4 " 数学篇": the arithmetic tools
  TSettingsPage* SettingsPage = nullptr;    // TabSheet1 " 设置篇": proxy and AES settings
  THistoryPage* HistoryPage = nullptr;      // TabSheetHistory " 历史篇": the sends kept in History.db
  // The rest of " HTTP/S": ListView139 and its menu (top middle), the token notes and timestamp
  // field (top right), and RzSplitter1 with Memo39, Memo41 and their menu PopupMemoB (bottom).
  TSavedRecordsPanel* SavedRecords = nullptr;
  TNotesBox* NotesBox = nullptr;
  TResultPanes* ResultPanes = nullptr;
  // Beside RzSplitter1: the response view, showing the send picked in the log (or a run's last).
  QSplitter* SplitterResponse = nullptr;
  TResponseView* ResponseView = nullptr;
  TLogSends* LogSends = nullptr;  // which part of the log each of the last sends is

  TTextPane* Log() const;    // the left result pane Memo39, the log
  bool RunsGoingOn() const;  // RequestForm's runs go on (the close button asks first)

 private:
  // The top row and the result panes, then the inner pages in tab order.
  void BuildHttpPage();
  void JoinResponseView();  // the response view beside the panes, joined to the log

  // ---- MainFormStartup.cpp: the start-up sequence ----
 private:
  // Runs start-up steps 4 to 21 in order; a step that throws shows its text and ends the sequence.
  //   1 base font (BuildWindow)            2 program directory (options)   3 none: the system's TLS
  //   4 Dve.ini when missing               5 version texts                 6 balloon hints
  //   7 OpenProfileFiles                   8 FillProxyFields               9 AES key and IV texts
  //  10 LoadTokenNotes                    11 PumpMessages                 12 ListSavedRecords
  //  13 RunUpdateCheck (failures silent)  14 CreateCookieJar, saved ones  15 AcceptDroppedFiles
  //  16 PumpMessages                      17 LoadChangeLog                18 LoadConstantsTable
  //  19 InitCalculator                    20 first pages shown            21 RzComboBox1Change
  void RunStartupSequence();
  void LoadChangeLog();  // step 17: History into RzListBox1

  // ---- MainFormTray.cpp: the tray icon and its menu, hiding, restoring, restart, exit ----
 public:
  void S1Click();          // " 显示主界面[&S]": show the main window
  void MenuItem3Click();   // " Ombrelk官网[&H]" and RzStatusPane3: the maker's web site
  void R2Click();          // " 重启Quillmox[&R]": start anew, then the exit sequence
  void X1Click();          // " 退出程序[&X]": the exit sequence
  void RestoreFromTray();  // also on a double click on the tray icon
  void MinimizeToTray();   // on close (with a tray) and minimise: hidden in the tray, minimised without one

  QSystemTrayIcon* RzTrayIcon1 = nullptr;  // tray icon, hint "Quillmox V…\nZarvelin"
  QMenu* PopupExit = nullptr;              // the tray menu of the four items below
  QAction* S1 = nullptr;                   // " 显示主界面[&S]"
  QAction* MenuItem3 = nullptr;            // " Ombrelk官网[&H]"
  QAction* R2 = nullptr;                   // " 重启Quillmox[&R]"
  QAction* X1 = nullptr;                   // " 退出程序[&X]"

 protected:
  void closeEvent(QCloseEvent* event) override;  // refused unless exiting: hides, or ends the program without a tray
  void changeEvent(QEvent* event) override;      // a minimised window hides in the tray
  void showEvent(QShowEvent* event) override;    // the first show fits the window, frame and all, into the screen

 private:
  void BuildTray();
  void ExitSequence();  // balloon or status text, 350 ms of pumping, end of the event loop
  // The close button without a tray: the exit sequence, after asking while runs go on.
  void CloseWithoutTray();
  bool exiting_ = false;
  bool fittedWithFrame_ = false;  // the first show, when the frame's size is known, fitted the window again

  // ---- MainFormDrop.cpp: the window as a drop target, file hashing (gui/crypto/FileDropQueue.h) ----
 public:
  // The dropped names, in order; hashing runs off the window's thread, a further drop waits its turn.
  void WMDropFiles(const QStringList& names);
  bool FileHashingBusy() const;

 private:
  void AcceptDroppedFiles();             // start-up step 15
  TFileDropQueue* dropQueue_ = nullptr;  // a child of the window, made by AcceptDroppedFiles
};

}  // namespace quillmox::gui
