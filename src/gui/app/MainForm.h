#pragma once
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "gui/app/WindowServices.h"
#include "gui/request/RequestFormValues.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QShortcut;
class QSpinBox;
class QStatusBar;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QToolButton;
class QWidget;

namespace quillmox::app {
class TIniFile;
}
namespace quillmox::crypto {
struct TCodec;
struct TCodecKey;
}  // namespace quillmox::crypto
namespace quillmox::request {
class TCookieJar;
struct TRequestStart;
struct TRunControl;
}  // namespace quillmox::request

namespace quillmox::gui {

class TConstantsPage;
class TFileDropQueue;
class TPasswordStore;
class TPaneConversion;
class TPercentSplitter;
class TSavedRecordsPanel;
class TSubmitRuns;
class TTextPane;
// The window's request runs, made and ended in gui/request, so this header needs none of the worker's.
struct TSubmitRunsEnd {
  void operator()(TSubmitRuns* runs) const;
};
using TSubmitRunsPtr = std::unique_ptr<TSubmitRuns, TSubmitRunsEnd>;
TSubmitRunsPtr MakeSubmitRuns();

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
// Destruction runs bottom-up: SubmitRuns (src/gui/request/Submit.cpp) stands below the profile
// files, the proxy settings and the cookie jar, so it ends first and no request worker outlives
// what it reads.
class TMainForm : public QMainWindow, public IRequestFormAccess {
  Q_OBJECT

  // ---- src/gui/app/MainForm.cpp: the frame, its pages and panes, the status bar ----
 public:
  explicit TMainForm(TMainFormOptions options);  // builds the window, then runs the start-up sequence
  ~TMainForm() override;

  // What the pages share; it stands before every page and before SubmitRuns, so it ends last.
  TWindowServices Services;

  const std::filesystem::path& ProgramDirectory() const { return Services.ProgramDirectory; }
  bool TrayAvailable() const { return trayAvailable_; }

  // A text in the middle status pane for 1500 ms; returns at once.
  void FlashStatus(const QString& text);

  // Outer page control and its pages.
  QTabWidget* RzPageControl1 = nullptr;  // the two pages below, selected tab in red
  QWidget* TabSheet2 = nullptr;          // " HTTP/S"
  QWidget* TabSheet3 = nullptr;          // " 更新日志"

  // Inner page control of " HTTP/S" (top left) and its pages.
  QTabWidget* RzPageControl24 = nullptr;  // the five pages below
  QWidget* TabSheet50 = nullptr;          // " 基础篇": the request form
  QWidget* TabSheet134 = nullptr;         // " Cookie篇": the cookie commands
  QWidget* TabSheet4 = nullptr;           // " 数学篇": the arithmetic tools
  QWidget* TabSheet1 = nullptr;           // " 设置篇": proxy and AES settings
  // "常量篇", the second page (TabSheet5): the constants table (gui/records/ConstantsPage.h)
  TConstantsPage* ConstantsPage = nullptr;

  // The rest of " HTTP/S": saved records (top middle), token notes and timestamp field (top right),
  // the result panes (bottom).
  // "保存的记录": ListView139 with its menu, the saved records (gui/records/SavedRecordsPanel.h)
  TSavedRecordsPanel* SavedRecords = nullptr;
  QLabel* Label339 = nullptr;               // "「内置参数注释」", heading of Memo40
  QPlainTextEdit* Memo40 = nullptr;         // notes on the built-in tokens, read-only
  QLineEdit* Edit48 = nullptr;              // timestamp field, "请输入10或13位时间戳值"
  QLabel* Label3 = nullptr;                 // byte length of Edit48's text, "字符串长度"
  TPercentSplitter* RzSplitter1 = nullptr;  // splitter of the two result panes, left at 54 %
  TTextPane* Memo39 = nullptr;              // "左侧结果": left result pane, the log (gui/pane/TextPane.h)
  TTextPane* Memo41 = nullptr;              // "右侧结果": right result pane, timestamps and conversions

  QListWidget* RzListBox1 = nullptr;  // "更新日志": the change log on TabSheet3

  QStatusBar* RzStatusBar1 = nullptr;  // status bar; its context menu is PopupExit when there is no tray
  QLabel* RzStatusPane1 = nullptr;     // "版本": the version text
  QLabel* RzStatusPane2 = nullptr;     // "状态": FlashStatus texts
  QLabel* RunProgressPane = nullptr;   // "进度": the runs' progress while they go on (RunFeedback.cpp)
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
  //  10 token notes into Memo40           11 PumpMessages                 12 ListSavedRecords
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

  // ---- src/gui/request/RequestForm.cpp: the request form of " 基础篇" ----
 public:
  void Button282Click();     // "重置": empties the form
  void SpeedButton6Click();  // "…": chooses the file to upload
  void RzComboBox1Change();  // the Content-Type hint follows the text

  QLineEdit* Edit49 = nullptr;          // "保存名称": save name
  QComboBox* RzComboBox36 = nullptr;    // "提交动作": method, GET, POST, PUT, PATCH, DELETE, HEAD or OPTIONS
  QLineEdit* Edit2 = nullptr;           // "UA信息": User-Agent
  QComboBox* RzComboBox1 = nullptr;     // "编码格式": Content-Type
  QLineEdit* Edit45 = nullptr;          // "Referer"
  QPlainTextEdit* Memo42 = nullptr;     // "请求头": extra request headers, one "Name: value" per line
  QLineEdit* Edit44 = nullptr;          // "URL"
  QPlainTextEdit* Memo38 = nullptr;     // "参数": parameter string
  QLineEdit* Edit1 = nullptr;           // "选择文件": upload file
  QToolButton* SpeedButton6 = nullptr;  // "…": file chooser
  QLineEdit* Edit46 = nullptr;          // "执行次数": repeat count
  QCheckBox* RzCheckBox1 = nullptr;     // "请求后显示Response": show the answer's headers
  QPushButton* Button282 = nullptr;     // "重置": reset
  QPushButton* Button271 = nullptr;     // "提交请求(原)": submit, raw answer (Submit.cpp)
  QPushButton* Button281 = nullptr;     // "提交请求(转)": submit, answer from UTF-8 (Submit.cpp)
  QPushButton* Button1 = nullptr;       // "提交请求(内)": submit, memory stream (Submit.cpp)
  QPushButton* ButtonStop = nullptr;    // "停止": ends every run that goes on (Submit.cpp)
  QPushButton* Button280 = nullptr;     // "保存>>": save (SavedRecords)

 private:
  void BuildRequestForm();
  QHBoxLayout* repeatRow_ = nullptr;  // the row of "执行次数", the check box and "重置"

  // ---- src/gui/request/FormAccess.cpp: the request form's fields for the other pages ----
 public:
  TRequestFormValues ReadForm() const override;  // a blank "执行次数" becomes "1" first
  void WriteForm(const TRequestFormValues& values) override;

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

  // ---- src/gui/request/Submit.cpp: the three submit buttons and the log ----
 public:
  void Button271Click();  // "提交请求(原)": submit, raw answer
  void Button281Click();  // "提交请求(转)": submit, answer converted from UTF-8
  void Button1Click();    // "提交请求(内)": submit, answer read as a memory stream
  // One entry at the end of Memo39 in constant time; CR LF inside starts a further line.
  void AppendLog(const QString& entry);
  // What the runs tell the status bar (a send's status line, a run's total); it stays until the next.
  void ShowRunStatus(const QString& text);
  // Entries at the end of Memo39 in one step, in order.
  void AppendLogBatch(const QStringList& entries);
  // The form's values as a submission takes them when it starts (also for 复制为curl).
  request::TRequestStart FormRequestStart() const;
  // Made by the constructor (MakeSubmitRuns, src/gui/request/WorkerBridge.cpp). It stands after the
  // cookie jar, the profile files and the proxy settings, so it ends first and no worker outlives them.
  TSubmitRunsPtr SubmitRuns;
  // "停止" and Esc: every run that goes on ends after its current send.
  void ButtonStopClick();
  bool RunsGoingOn() const;

 private:
  void BuildSubmitButtons();
  void SubmitFrom(QPushButton* button);
  // The form values the workers read, published at every change.
  void PublishRunForm();
  QShortcut* stopShortcut_ = nullptr;  // Esc, enabled while runs go on

  // ---- src/gui/request/RunFeedback.cpp: the runs' queued entries into Memo39, their progress ----
 public:
  // The queue is taken this often while runs go on, at once while it is behind; each run's
  // entries reach Memo39 in order, all before its buttons come back.
  static constexpr int kRunLogIntervalMs = 25;
  void DrainRunLog();

 private:
  void BuildRunFeedback();
  void WakeRunLogDrain();
  // The run's buttons back, its total in the status bar.
  void RunFinished(const std::shared_ptr<request::TRunControl>& run, const QString& total);
  void ShowRunProgress(bool now);  // in RunProgressPane, hidden while no run goes on
  QTimer* runLogTimer_ = nullptr;
  QString runProgressText_;
  std::chrono::steady_clock::time_point progressShownAt_;

  // ---- src/gui/request/CurlCommands.cpp: the form and the saved records as curl commands, and back ----
 public:
  QToolButton* SpeedButton7 = nullptr;  // "curl": opens PopupMenu2, beside "重置"
  QMenu* PopupMenu2 = nullptr;          // the form's menu, also the context menu of TabSheet50
  QAction* N15 = nullptr;               // " 复制为curl[&U]": the form as a curl command on the clipboard
  QAction* N16 = nullptr;               // " 从curl导入[&I]…": a pasted curl command into the form
  void N15Click();                      // copies the form's first send as a curl command
  void N16Click();                      // asks for a curl command and imports it
  // A saved record's values as a curl command on the clipboard (" 复制为curl[&U]" of SavedRecords).
  void CopyAsCurl(const TRequestFormValues& values);
  // Reads a curl command (bash or cmd quoting) into the form and its cookies into the jar; what
  // the form cannot hold is listed in one notice.
  void ImportCurl(const QString& command);

 private:
  void BuildCurlCommands();  // after the form and the saved-record list
  std::string CurlCommandOf(const request::TRequestStart& start, const QString& method, const QString& upload);

  // ---- src/gui/text/ConversionMenu.cpp: the result panes' menu PopupMemoB and its conversions ----
 public:
  QMenu* PopupMemoB = nullptr;     // context menu of Memo39 and Memo41; "→" over Memo39, "←" over Memo41
  QAction* N4 = nullptr;           // " 清空[&D]"
  QAction* N5 = nullptr;           // " 全部复制[&C]"
  QAction* N6 = nullptr;           // separator
  QAction* N1 = nullptr;           // " 取当前时间戳" (Memo41 only)
  QAction* N12 = nullptr;          // " 时间戳转日期" (Memo41 only)
  QAction* N13 = nullptr;          // " 时间戳转倒计时" (Memo41 only)
  QAction* N14 = nullptr;          // separator (Memo41 only)
  QAction* N7 = nullptr;           // " →AnsiToUtf8"
  QAction* Utf8ToAnsi1 = nullptr;  // " →Utf8ToAnsi"
  QAction* URLEncode21 = nullptr;  // " →URL编码"
  QAction* Utf8ToAnsi2 = nullptr;  // " →URL编码2"
  QAction* URLdecode1 = nullptr;   // " →URL解码"
  QAction* Utf8ToAnsi3 = nullptr;  // " →UniCodeToGB"
  QAction* Utf8ToAnsi4 = nullptr;  // " →UniCodeToCN"
  QAction* Base641 = nullptr;      // " →Base64加密"
  QAction* Base642 = nullptr;      // " →Base64解密"
  QAction* AES1 = nullptr;         // " →AES加密" (AesCommands.cpp)
  QAction* AES2 = nullptr;         // " →AES解密" (AesCommands.cpp)
  QAction* H1 = nullptr;           // " →HTML转义"
  QAction* N101 = nullptr;         // " 常用符号UniCode" (Memo39 only)
  // The pane the menu was last opened over (Memo39 or Memo41), or none.
  TTextPane* MenuPane = nullptr;
  void PopupMemoBPopup(QWidget* over);  // items and arrows for the pane the menu opens over
  TTextPane* SourcePane() const;        // Memo39 when the menu pane is Memo39, else Memo41
  TTextPane* TargetPane() const;        // the other one
  void N4Click();                       // clears the menu pane
  void N5Click();                       // copies the menu pane to the clipboard
  void N101Click();                     // the symbol table into Memo39
  // The conversion items run the codec of their row in the codec table (core/crypto/CodecTable.h).
  void N7Click();           // AnsiToUtf8
  void Utf8ToAnsi1Click();  // Utf8ToAnsi
  void URLEncode21Click();  // URL-encodes every byte
  void Utf8ToAnsi2Click();  // URL-encodes as a form does
  void URLdecode1Click();   // URL-decodes
  void Utf8ToAnsi3Click();  // "&#…;" character references to text
  void Utf8ToAnsi4Click();  // "\u…" escapes to text
  void Base641Click();      // Base64 encoding
  void Base642Click();      // Base64 decoding
  void H1Click();           // HTML entities to text
  // A large pane is converted off the window's thread (gui/text/PaneConversion.h), one at a time.
  bool ConversionBusy() const;

 private:
  void BuildResultPaneTools();  // the menu, the arithmetic page, the AES group, the timestamp field
  void BuildConversionMenu();
  // Source pane through the codec into the target pane; a failing codec leaves the target as it is.
  void ConvertPanes(const std::function<std::string(const std::string&)>& codec);
  void RunCodec(const crypto::TCodec& codec);  // with the AES group's key when the codec needs one
  void RunMenuCodec(std::string_view item);    // the codec of this menu item
  TPaneConversion* Conversion();               // made at the first conversion, a child of the window
  TPaneConversion* conversion_ = nullptr;

  // ---- src/gui/text/TimestampTools.cpp: the timestamp items of PopupMemoB and Edit48's length ----
 public:
  // The clock of the current-timestamp item; tests set their own.
  std::function<std::chrono::system_clock::time_point()> Clock = std::chrono::system_clock::now;
  void N1Click();       // " 取当前时间戳": now, in milliseconds and as a date, into Memo41
  void N12Click();      // " 时间戳转日期": Edit48 as a date into Memo41
  void N13Click();      // " 时间戳转倒计时": Edit48's milliseconds as a duration into Memo41
  void Edit48Change();  // Label3 shows the byte length

  // ---- src/gui/text/ArithmeticPage.cpp: the " 数学篇" page ----
 public:
  QSpinBox* SpinEdit1 = nullptr;        // "数值A"
  QSpinBox* SpinEdit2 = nullptr;        // "数值B"
  QPushButton* Button23 = nullptr;      // "Div(整除)"
  QPushButton* Button22 = nullptr;      // "Mod(取余)"
  QPushButton* Button34 = nullptr;      // "Ceil取进整"
  QGroupBox* RzGroupBox2 = nullptr;     // "↓等比例计算↓": the proportional calculator
  QLineEdit* RzNumericEdit1 = nullptr;  // "Width"
  QLineEdit* RzNumericEdit2 = nullptr;  // "Height"
  bool WidthDrives = false;             // the width field was entered last
  void Button23Click();                 // A div B into the log
  void Button22Click();                 // A mod B into the log
  void Button34Click();                 // A / B rounded up into the log
  void RzNumericEdit1Change();          // Height from Width, when Width drives
  void RzNumericEdit2Change();          // Width from Height, when Height drives
  void RzNumericEdit1Enter();           // Width drives
  void RzNumericEdit2Enter();           // Height drives

 private:
  void BuildMathPage();
  void InitCalculator();  // start-up step 19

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
  void AES1Click();                  // " →AES加密": encrypts the source pane into the target pane
  void AES2Click();                  // " →AES解密": decrypts the source pane into the target pane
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
