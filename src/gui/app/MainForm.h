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
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QSystemTrayIcon;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;
class QTimer;
class QWidget;

namespace quillmox::app {
class TIniFile;
}
namespace quillmox::crypto {
struct TCodecKey;
}  // namespace quillmox::crypto
namespace quillmox::request {
class TCookieJar;
}

namespace quillmox::gui {

class TFileDropQueue;
class TMathPage;
class TNotesBox;
class TPasswordStore;
class TRequestFormPage;
class TResultPanes;
class TTextPane;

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

  // ---- src/gui/app/MainForm.cpp: the frame, its pages and panes, the status bar ----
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
  QTabWidget* RzPageControl24 = nullptr;  // the five pages below, " 基础篇" first (RequestForm)
  QWidget* TabSheet5 = nullptr;           // "常量篇": the constants table
  QWidget* TabSheet134 = nullptr;         // " Cookie篇": the cookie commands
  QWidget* TabSheet1 = nullptr;           // " 设置篇": proxy and AES settings

  // The rest of " HTTP/S": saved records (top middle), token notes and timestamp field (top right,
  // NotesBox), the result panes (bottom, ResultPanes).
  QTableWidget* ListView139 = nullptr;  // "保存的记录": the saved records (filled by SavedRecords.cpp)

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

  // ---- src/gui/app/MainFormStartup.cpp: the start-up sequence ----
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

  // ---- src/gui/app/MainFormTray.cpp: the tray icon and its menu, hiding, restoring, restart, exit ----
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

  // ---- src/gui/app/SettingsPage.cpp: the profile files and the proxy group of " 设置篇" ----
 public:
  QGroupBox* GroupBoxProxy = nullptr;  // "代理设置": upper group of " 设置篇"
  QCheckBox* CheckBox11 = nullptr;     // "使用代理", off at every start
  QLineEdit* Edit16 = nullptr;         // "代理服务器地址": proxy server
  QLineEdit* Edit13 = nullptr;         // "代理服务器端口": proxy port
  QLineEdit* Edit33 = nullptr;         // "用户名": proxy user name
  QLineEdit* Edit34 = nullptr;         // "密码": proxy password (secret store, never Config.ini)
  void CheckBox11Click();              // publishes the proxy settings
  void Edit16Change();                 // publishes them and writes the server to Config.ini
  void Edit13Change();                 // publishes them and writes the port to Config.ini
  void Edit33Change();                 // publishes them and writes the user name to Config.ini
  void Edit34Change();                 // publishes them and keeps the password in the secret store

 private:
  void BuildSettingsPage();
  void OpenProfileFiles();      // start-up step 7
  void FillProxyFields();       // start-up step 8
  void PublishProxySettings();  // the fields into ProxySettings
  void AwaitProxyPassword();    // before anything that uses ProxySettings
  TPasswordStore* passwordStore_ = nullptr;
  bool fillingPassword_ = false;
  bool passwordTyped_ = false;  // the password field was typed in before the store answered

  // ---- src/gui/records/SavedRecords.cpp: the saved requests of Dve.ini in ListView139 ----
 public:
  QMenu* PopupMenu1 = nullptr;  // context menu of ListView139
  QAction* D1 = nullptr;        // " 删除[&D]"
  QAction* R1 = nullptr;        // " 刷新[&R]"
  QAction* N2 = nullptr;        // separator
  QAction* N3 = nullptr;        // " 打开配置文件[&C]"
  void LoadDev();               // lists the records anew (also " 刷新[&R]")
  void Button280Click();        // "保存>>": saves the form as a record
  void ListView139DblClick();   // the first selected record into the form
  void D1Click();               // deletes the selected records, after asking
  void N3Click();               // opens Dve.ini with the desktop's handler
  void PopupMenu1Popup();       // items that need a selection follow it
  void ListView139Resize();     // the column follows the list's width
  // The name of the first selected record in list order, as Dve.ini holds it.
  std::optional<std::string> FirstSelectedRecord() const;

 private:
  void BuildSavedRecordsList();
  void ListSavedRecords();  // start-up step 12
  bool recordsBusy_ = false;

  // ---- src/gui/records/ConstantsTable.cpp: the constants table of "常量篇" ----
 public:
  QTableWidget* ListView1 = nullptr;            // "常量": columns "变量名" and "常量"
  QLineEdit* LVEdit1 = nullptr;                 // "变量名编辑": in-place editor of a name
  QLineEdit* LVEdit2 = nullptr;                 // "常量编辑": in-place editor of a value
  QLabel* Label1 = nullptr;                     // the naming rule, first line ("「变量名」必须以类似…")
  QLabel* Label15 = nullptr;                    // the naming rule, second line
  QMenu* PopCons = nullptr;                     // context menu of ListView1
  QAction* N8 = nullptr;                        // " 新增常量[&N]"
  QAction* D2 = nullptr;                        // " 删除常量[&D]"
  void LoadConstants();                         // Config.ini's constants into ListView1
  void ListView1DblClick(int row, int column);  // opens the editor of the cell under the mouse
  void LVEdit1Exit();                           // commits a name; also on Enter
  void LVEdit2Exit();                           // commits a value; also on Enter
  void N8Click();                               // a new row "#New#"
  void D2Click();                               // deletes the selected constant, after asking
  void PopConsPopup();                          // items that need a selection follow it

 private:
  void BuildConstantsPage();
  void LoadConstantsTable();  // start-up step 18
  void PlaceConstantEditors();
  bool committingConstant_ = false;
  std::string rememberedName_;
  std::string rememberedValue_;
  QTableWidgetItem* editedNameCell_ = nullptr;

  // ---- src/gui/request/RequestFormWiring.cpp: the page " 基础篇" (TabSheet50), built and joined ----
 public:
  TRequestFormPage* RequestForm = nullptr;  // " 基础篇": the request form, its runs and curl commands
  bool RunsGoingOn() const;                 // RequestForm's runs go on (the close button asks first)

 private:
  // After the panes, as the first tab; joined to the log, the status bar and the proxy password.
  void BuildRequestFormPage();
  void ShowContentTypeHint();  // start-up step 21: RequestForm's RzComboBox1Change

  // ---- src/gui/request/CookiePage.cpp: the cookie commands of " Cookie篇" and the shared jar ----
 public:
  void Button168Click();             // "增加Cookie": adds Memo1's cookies for Memo2's URL
  void Button265Click();             // "显示Cookie": lists the jar in the log
  void Button255Click();             // "清除Cookie": empties the jar
  QPlainTextEdit* Memo2 = nullptr;   // "Cookie获取的URL地址": URL the cookies come from
  QPlainTextEdit* Memo1 = nullptr;   // "Cookie内容": cookies, one per line
  QPushButton* Button168 = nullptr;  // "增加Cookie"
  QPushButton* Button265 = nullptr;  // "显示Cookie"
  QPushButton* Button255 = nullptr;  // "清除Cookie"

 private:
  void BuildCookiePage();
  void CreateCookieJar();  // start-up step 14
  request::TCookieJar& Jar();

  // ---- src/gui/records/RecordCurl.cpp: " 复制为curl[&U]" in the saved records' menu ----
 public:
  QAction* N17 = nullptr;  // separator in PopupMenu1
  QAction* N18 = nullptr;  // " 复制为curl[&U]" in PopupMenu1: the first selected record
  void N18Click();         // copies the first selected record as a curl command (RequestForm's CopyAsCurl)

 private:
  void BuildRecordCurlItems();  // after the saved-record list and the form page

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

  // ---- src/gui/crypto/AesCommands.cpp: the AES items of PopupMemoB and the " AES算法设置 " group ----
 public:
  // The AES tools' key and IV texts (ANSI), kept in step with Edit3 and Edit4; set by start-up step 9.
  std::string AesKeyText;
  std::string AesIvText;
  QGroupBox* GroupBoxAes = nullptr;  // " AES算法设置 ": lower group of " 设置篇"
  QComboBox* ComboBox3 = nullptr;    // "模式": CBC only
  QComboBox* ComboBox4 = nullptr;    // "块长": key size 128, 192 or 256 by index
  QLineEdit* Edit3 = nullptr;        // "密钥": key text
  QLineEdit* Edit4 = nullptr;        // "初始向量": IV text
  QComboBox* ComboBox1 = nullptr;    // "补码": PKCS5Padding only
  QComboBox* ComboBox2 = nullptr;    // "编码": Base64 or Hex by index
  void Edit3Change();                // AesKeyText follows
  void Edit4Change();                // AesIvText follows

 private:
  void BuildAesSettings();
  // The key of the AES codecs from the fields, or none after telling the status bar what is wrong.
  std::optional<crypto::TCodecKey> AesCodecKey();

  // ---- src/gui/crypto/FileDrop.cpp: the window as a drop target, file hashing ----
 public:
  // The dropped names, in order; hashing runs off the window's thread, a further drop waits its turn.
  void WMDropFiles(const QStringList& names);
  bool FileHashingBusy() const;

 private:
  void AcceptDroppedFiles();             // start-up step 15
  TFileDropQueue* dropQueue_ = nullptr;  // a child of the window, made by AcceptDroppedFiles

  // ---- src/gui/update/UpdateCheck.cpp: the update check at start ----
 private:
  void RunUpdateCheck();  // start-up step 13, on a thread of its own
};

}  // namespace quillmox::gui
