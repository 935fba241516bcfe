#pragma once
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "gui/app/SubmitRunsPtr.h"
#include "gui/app/WindowServices.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QStatusBar;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QWidget;

namespace quillmox::gui {

class TConstantsPage;
class TCookiePage;
class TFileDropQueue;
class TMathPage;
class TNotesBox;
class TRequestFormPage;
class TResultPanes;
class TSavedRecordsPanel;
class TSettingsPage;
class TTextPane;
// The " Cookie篇" page as the next tab of `pages`, made by gui/request/CookiePage.cpp as the runs are
// by gui/request: that folder includes this one's headers, so this one includes none of its.
TCookiePage* AddCookiePage(QTabWidget& pages, TWindowServices& services);

struct TMainFormOptions {
  std::filesystem::path ProgramDirectory;
  // Whether the desktop offers a system tray; unset asks the desktop.
  std::optional<bool> TrayAvailable;
  TShellActions Shell = DesktopShellActions();
};

// The main window. Controls keep their documented names as members and object names; each carries
// its caption or role beside it. The members are defined over the files named above each group
// below, in the order the window is built; a new member goes into the group of the file that
// defines it (or a new group for a new file).
//
// Destruction runs bottom-up: SubmitRuns stands below Services (the profile files, the proxy
// settings and the cookie jar), so it ends first and no request worker outlives what it reads; the
// pages, QWidget children, go after both.
class TMainForm : public QMainWindow {
  Q_OBJECT

  // ---- src/gui/window/MainForm.cpp: the frame, its pages and panes, the status bar ----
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

  // Outer page control and its pages.
  QTabWidget* RzPageControl1 = nullptr;  // the two pages below, selected tab in red
  QWidget* TabSheet2 = nullptr;          // " HTTP/S"
  QWidget* TabSheet3 = nullptr;          // " 更新日志"

  // Inner page control of " HTTP/S" (top left) and its pages.
  // The five pages: RequestForm, ConstantsPage, CookiePage, MathPage and SettingsPage.
  QTabWidget* RzPageControl24 = nullptr;

  // The rest of " HTTP/S": saved records (top middle, SavedRecords), token notes and timestamp field
  // (top right, NotesBox), the result panes (bottom, ResultPanes).

  QListWidget* RzListBox1 = nullptr;  // "更新日志": the change log on TabSheet3

  QStatusBar* RzStatusBar1 = nullptr;  // status bar; its context menu is PopupExit when there is no tray
  QLabel* RzStatusPane1 = nullptr;     // "版本": the version text
  QLabel* RzStatusPane2 = nullptr;     // "状态": FlashStatus texts
  QLabel* RunProgressPane = nullptr;   // "进度": the runs' progress while they go on (from RequestForm)
  QLabel* RzStatusPane3 = nullptr;     // "Zarvelin 出品": opens the maker's web site

 private:
  void BuildWindow();         // the outer pages, then the builders below, then size and place
  void BuildHttpPage();       // " HTTP/S" and, through the page builders of the other files, its pages
  void BuildChangeLogPage();  // " 更新日志"
  void BuildStatusBar();

  bool trayAvailable_ = false;
  QTimer* flashTimer_ = nullptr;  // empties RzStatusPane2 after FlashStatus

  // ---- src/gui/window/MainFormStartup.cpp: the start-up sequence ----
 private:
  // Runs start-up steps 4 to 21 in order; a step that throws shows its text and ends the sequence.
  //   1 base font (BuildWindow)            2 program directory (options)   3 none: the system's TLS
  //   4 Dve.ini when missing               5 version texts                 6 balloon hints
  //   7 OpenProfileFiles                   8 FillProxyFields               9 AES key and IV texts
  //  10 LoadTokenNotes                    11 PumpMessages                 12 ListSavedRecords
  //  13 RunUpdateCheck (failures silent)  14 CreateCookieJar              15 AcceptDroppedFiles
  //  16 PumpMessages                      17 LoadChangeLog                18 LoadConstantsTable
  //  19 InitCalculator                    20 first pages shown            21 RzComboBox1Change
  void RunStartupSequence();
  void LoadChangeLog();  // step 17: History into RzListBox1

  // ---- src/gui/window/MainFormTray.cpp: the tray icon and its menu, hiding, restoring, restart, exit ----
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

 private:
  void BuildTray();
  void ExitSequence();  // balloon or status text, 350 ms of pumping, end of the event loop
  // The close button without a tray: the exit sequence, after asking while runs go on.
  void CloseWithoutTray();
  bool exiting_ = false;

  // ---- src/gui/app/SettingsPage.cpp: the " 设置篇" page ----
 public:
  TSettingsPage* SettingsPage = nullptr;  // " 设置篇" (TabSheet1): proxy and AES settings (gui/app/SettingsPage.h)

  // ---- src/gui/request/RequestFormWiring.cpp: the page " 基础篇" (TabSheet50), built and joined ----
 public:
  TRequestFormPage* RequestForm = nullptr;  // " 基础篇": the request form, its runs and curl commands
  bool RunsGoingOn() const;                 // RequestForm's runs go on (the close button asks first)

 private:
  // Without a parent, joined to the log, the status bar and the proxy password.
  void BuildRequestFormPage();
  void AddRequestFormTab();    // the first tab, after the panes
  void ShowContentTypeHint();  // start-up step 21: RequestForm's RzComboBox1Change

  // ---- src/gui/records/RecordsWiring.cpp: the saved-record panel and "常量篇" in the window ----
 public:
  // "保存的记录": ListView139 with its menu, the saved records (gui/records/SavedRecordsPanel.h)
  TSavedRecordsPanel* SavedRecords = nullptr;
  // "常量篇" (TabSheet5): the constants table (gui/records/ConstantsPage.h)
  TConstantsPage* ConstantsPage = nullptr;

 private:
  // After the form page, which it reads and writes; returns ListView139 for the top row.
  QWidget* BuildSavedRecordsPanel();
  void BuildConstantsPage();  // the second tab, after the form's
  void ListSavedRecords();    // start-up step 12
  void LoadConstantsTable();  // start-up step 18

  // ---- src/gui/request/CookiePage.cpp: the " Cookie篇" page ----
 public:
  TCookiePage* CookiePage = nullptr;  // " Cookie篇" (TabSheet134): the cookie commands (gui/request/CookiePage.h)

  // ---- src/gui/text/TextPages.cpp: the result panes, the notes box and " 数学篇" in the window ----
 public:
  TNotesBox* NotesBox = nullptr;        // token notes and timestamp field, top right (gui/text/NotesBox.h)
  TResultPanes* ResultPanes = nullptr;  // Memo39, Memo41 and their menu PopupMemoB (gui/text/ResultPanes.h)
  TMathPage* MathPage = nullptr;        // " 数学篇" (TabSheet4): the arithmetic tools (gui/text/MathPage.h)
  TTextPane* Log() const;               // the left result pane Memo39, the log

 private:
  QWidget* BuildNotesBox();     // returns the box for the top row of " HTTP/S"
  QWidget* BuildResultPanes();  // returns RzSplitter1 for the bottom of " HTTP/S"
  void BuildMathPage();         // the fourth tab of RzPageControl24, after the other pages' controls
  void LoadTokenNotes();        // start-up step 10
  void InitCalculator();        // start-up step 19

  // ---- src/gui/crypto/FileDrop.cpp: the window as a drop target, file hashing ----
 public:
  // The dropped names, in order; hashing runs off the window's thread, a further drop waits its turn.
  void WMDropFiles(const QStringList& names);
  bool FileHashingBusy() const;

 private:
  void AcceptDroppedFiles();             // start-up step 15
  TFileDropQueue* dropQueue_ = nullptr;  // a child of the window, made by AcceptDroppedFiles
};

}  // namespace quillmox::gui
