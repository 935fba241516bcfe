#pragma once
#include <QMainWindow>
#include <QString>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/request/ProxySettings.h"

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
class QSpinBox;
class QStatusBar;
class QSystemTrayIcon;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;
class QTimer;
class QToolButton;
class QWidget;

namespace quillmox::app {
class TIniFile;
}
namespace quillmox::request {
class TCookieJar;
}

namespace quillmox::gui {

class TFileDropQueue;
class TPasswordStore;
class TPercentSplitter;
class TSubmitRuns;
// The window's request runs, made and ended in gui/request, so this header needs none of the worker's.
struct TSubmitRunsEnd {
  void operator()(TSubmitRuns* runs) const;
};
using TSubmitRunsPtr = std::unique_ptr<TSubmitRuns, TSubmitRunsEnd>;
TSubmitRunsPtr MakeSubmitRuns();

// What the window asks of the desktop; tests replace these so that nothing is really opened.
struct TShellActions {
  std::function<void(const QString& url)> OpenUrl;           // shell "open" of an address
  std::function<void(const QString& program)> StartProgram;  // start an executable anew
};
TShellActions DesktopShellActions();

struct TMainFormOptions {
  std::filesystem::path ProgramDirectory;
  // Whether the desktop offers a system tray; unset asks the desktop.
  std::optional<bool> TrayAvailable;
  TShellActions Shell = DesktopShellActions();
};

// The main window. Controls keep their documented names as members and object names.
class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  explicit TMainForm(TMainFormOptions options);
  ~TMainForm() override;

  const std::filesystem::path& ProgramDirectory() const { return programDirectory_; }
  bool TrayAvailable() const { return trayAvailable_; }

  // A text in the middle status pane for 1500 ms; returns at once.
  void FlashStatus(const QString& text);

  // Tray menu commands and the window's own restore/hide.
  void S1Click();         // show the main window
  void MenuItem3Click();  // the maker's web site
  void R2Click();         // restart
  void X1Click();         // the exit sequence
  void RestoreFromTray();
  void MinimizeToTray();

  // Request form (the " 基础篇" page).
  void Button282Click();     // reset
  void SpeedButton6Click();  // file chooser
  void RzComboBox1Change();  // the Content-Type hint follows the text

  // Outer page control and its pages.
  QTabWidget* RzPageControl1 = nullptr;
  QWidget* TabSheet2 = nullptr;  // " HTTP/S"
  QWidget* TabSheet3 = nullptr;  // " 更新日志"

  // Inner page control of " HTTP/S".
  QTabWidget* RzPageControl24 = nullptr;
  QWidget* TabSheet50 = nullptr;   // " 基础篇"
  QWidget* TabSheet5 = nullptr;    // "常量篇"
  QWidget* TabSheet134 = nullptr;  // " Cookie篇"
  QWidget* TabSheet4 = nullptr;    // " 数学篇"
  QWidget* TabSheet1 = nullptr;    // " 设置篇"

  QTableWidget* ListView139 = nullptr;  // saved records
  QLabel* Label339 = nullptr;
  QPlainTextEdit* Memo40 = nullptr;  // notes on the built-in tokens
  QLineEdit* Edit48 = nullptr;       // timestamp field
  QLabel* Label3 = nullptr;

  TPercentSplitter* RzSplitter1 = nullptr;
  QPlainTextEdit* Memo39 = nullptr;  // left result pane, the log
  QPlainTextEdit* Memo41 = nullptr;  // right result pane

  QListWidget* RzListBox1 = nullptr;  // change log

  QStatusBar* RzStatusBar1 = nullptr;
  QLabel* RzStatusPane1 = nullptr;
  QLabel* RzStatusPane2 = nullptr;
  QLabel* RzStatusPane3 = nullptr;

  QSystemTrayIcon* RzTrayIcon1 = nullptr;
  QMenu* PopupExit = nullptr;
  QAction* S1 = nullptr;
  QAction* MenuItem3 = nullptr;
  QAction* R2 = nullptr;
  QAction* X1 = nullptr;

  // Request form.
  QLineEdit* Edit49 = nullptr;        // save name
  QComboBox* RzComboBox36 = nullptr;  // method
  QLineEdit* Edit2 = nullptr;         // User-Agent
  QComboBox* RzComboBox1 = nullptr;   // Content-Type
  QLineEdit* Edit45 = nullptr;        // Referer
  QLineEdit* Edit44 = nullptr;        // URL
  QPlainTextEdit* Memo38 = nullptr;   // parameter string
  QLineEdit* Edit1 = nullptr;         // upload file
  QToolButton* SpeedButton6 = nullptr;
  QLineEdit* Edit46 = nullptr;       // repeat count
  QCheckBox* RzCheckBox1 = nullptr;  // show the answer's headers
  QPushButton* Button282 = nullptr;  // reset
  QPushButton* Button271 = nullptr;  // submit (raw)
  QPushButton* Button281 = nullptr;  // submit (converted)
  QPushButton* Button1 = nullptr;    // submit (stream)
  QPushButton* Button280 = nullptr;  // save

  // The AES tools' key and IV texts (ANSI), kept in step with the settings page.
  std::string AesKeyText;
  std::string AesIvText;

  // Profile files, proxy settings, saved records and the constants table.
  std::unique_ptr<app::TIniFile> ConfigIni;  // Config.ini: proxy options and constants
  std::unique_ptr<app::TIniFile> DveIni;     // Dve.ini: saved request records
  // What every session operation reads, from whichever thread it runs on.
  request::TProxySettingsStore ProxySettings;
  QGroupBox* GroupBoxProxy = nullptr;  // upper group of " 设置篇"
  QCheckBox* CheckBox11 = nullptr;     // "使用代理", off at every start
  QLineEdit* Edit16 = nullptr;         // proxy server
  QLineEdit* Edit13 = nullptr;         // proxy port
  QLineEdit* Edit33 = nullptr;         // proxy user name
  QLineEdit* Edit34 = nullptr;         // proxy password (secret store, never Config.ini)
  void CheckBox11Click();
  void Edit16Change();
  void Edit13Change();
  void Edit33Change();
  void Edit34Change();
  QMenu* PopupMenu1 = nullptr;  // context menu of ListView139
  QAction* D1 = nullptr;
  QAction* R1 = nullptr;
  QAction* N2 = nullptr;
  QAction* N3 = nullptr;
  void LoadDev();
  void Button280Click();
  void ListView139DblClick();
  void D1Click();
  void N3Click();
  void PopupMenu1Popup();
  void ListView139Resize();
  QTableWidget* ListView1 = nullptr;  // constants
  QLineEdit* LVEdit1 = nullptr;       // in-place editor of a name
  QLineEdit* LVEdit2 = nullptr;       // in-place editor of a value
  QLabel* Label1 = nullptr;
  QLabel* Label15 = nullptr;
  QMenu* PopCons = nullptr;
  QAction* N8 = nullptr;
  QAction* D2 = nullptr;
  void LoadConstants();
  void ListView1DblClick(int row, int column);  // the cell under the mouse
  void LVEdit1Exit();                           // also on Enter
  void LVEdit2Exit();                           // also on Enter
  void N8Click();
  void D2Click();
  void PopConsPopup();

  // Cookie commands (the " Cookie篇" page) and the shared cookie jar.
  void Button168Click();            // add
  void Button265Click();            // show
  void Button255Click();            // clear
  QPlainTextEdit* Memo2 = nullptr;  // URL the cookies come from
  QPlainTextEdit* Memo1 = nullptr;  // cookies, one per line
  QPushButton* Button168 = nullptr;
  QPushButton* Button265 = nullptr;
  QPushButton* Button255 = nullptr;
  // The one cookie jar of every request run and of the cookie commands, made by start-up step 14.
  std::unique_ptr<request::TCookieJar> CookieJar;

  // Request worker: the three submit buttons and the log. SubmitRuns stands after the cookie jar,
  // the profile files and the proxy settings, so it ends first and no worker outlives them.
  void Button271Click();  // submit, raw answer
  void Button281Click();  // submit, answer converted from UTF-8
  void Button1Click();    // submit, answer read as a memory stream
  // One entry at the end of Memo39 in constant time; CR LF inside starts a further line.
  void AppendLog(const QString& entry);
  TSubmitRunsPtr SubmitRuns;

  // Result-pane tools: the conversion menu PopupMemoB, the timestamp tools, the arithmetic page,
  // the AES commands and settings, and file hashing by drag and drop.
  // The clock of the current-timestamp item; tests set their own.
  std::function<std::chrono::system_clock::time_point()> Clock = std::chrono::system_clock::now;
  QMenu* PopupMemoB = nullptr;
  QAction* N4 = nullptr;           // clear
  QAction* N5 = nullptr;           // copy all
  QAction* N6 = nullptr;           // separator
  QAction* N1 = nullptr;           // current timestamp
  QAction* N12 = nullptr;          // timestamp to date
  QAction* N13 = nullptr;          // milliseconds as a duration
  QAction* N14 = nullptr;          // separator
  QAction* N7 = nullptr;           // AnsiToUtf8
  QAction* Utf8ToAnsi1 = nullptr;  // Utf8ToAnsi
  QAction* URLEncode21 = nullptr;  // URL编码
  QAction* Utf8ToAnsi2 = nullptr;  // URL编码2
  QAction* URLdecode1 = nullptr;   // URL解码
  QAction* Utf8ToAnsi3 = nullptr;  // UniCodeToGB
  QAction* Utf8ToAnsi4 = nullptr;  // UniCodeToCN
  QAction* Base641 = nullptr;
  QAction* Base642 = nullptr;
  QAction* AES1 = nullptr;
  QAction* AES2 = nullptr;
  QAction* H1 = nullptr;    // HTML转义
  QAction* N101 = nullptr;  // symbol table
  // The pane the menu was last opened over (Memo39 or Memo41), or none.
  QPlainTextEdit* MenuPane = nullptr;
  void PopupMemoBPopup(QWidget* over);
  QPlainTextEdit* SourcePane() const;  // Memo39 when the menu pane is Memo39, else Memo41
  QPlainTextEdit* TargetPane() const;  // the other one
  void N4Click();
  void N5Click();
  void N101Click();
  void N7Click();
  void Utf8ToAnsi1Click();
  void URLEncode21Click();
  void Utf8ToAnsi2Click();
  void URLdecode1Click();
  void Utf8ToAnsi3Click();
  void Utf8ToAnsi4Click();
  void Base641Click();
  void Base642Click();
  void H1Click();
  void N1Click();
  void N12Click();
  void N13Click();
  void Edit48Change();
  QSpinBox* SpinEdit1 = nullptr;    // A
  QSpinBox* SpinEdit2 = nullptr;    // B
  QPushButton* Button23 = nullptr;  // Div
  QPushButton* Button22 = nullptr;  // Mod
  QPushButton* Button34 = nullptr;  // Ceil
  QGroupBox* RzGroupBox2 = nullptr;
  QLineEdit* RzNumericEdit1 = nullptr;  // Width
  QLineEdit* RzNumericEdit2 = nullptr;  // Height
  bool WidthDrives = false;
  void Button23Click();
  void Button22Click();
  void Button34Click();
  void RzNumericEdit1Change();
  void RzNumericEdit2Change();
  void RzNumericEdit1Enter();
  void RzNumericEdit2Enter();
  QGroupBox* GroupBoxAes = nullptr;  // " AES算法设置 "
  QComboBox* ComboBox3 = nullptr;    // mode (fixed)
  QComboBox* ComboBox4 = nullptr;    // key size by index
  QLineEdit* Edit3 = nullptr;        // key text
  QLineEdit* Edit4 = nullptr;        // IV text
  QComboBox* ComboBox1 = nullptr;    // padding (fixed)
  QComboBox* ComboBox2 = nullptr;    // text encoding by index
  void AES1Click();
  void AES2Click();
  void Edit3Change();
  void Edit4Change();
  // The dropped names, in order; hashing runs off the window's thread, a further drop waits its turn.
  void WMDropFiles(const QStringList& names);
  bool FileHashingBusy() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void BuildWindow();
  void BuildHttpPage();
  void BuildChangeLogPage();
  void BuildStatusBar();
  void BuildTray();
  void BuildRequestForm();

  void RunStartupSequence();
  // Start-up steps supplied by the subsystems that own them.
  void OpenProfileFiles();    // step 7
  void FillProxyFields();     // step 8
  void ListSavedRecords();    // step 12
  void RunUpdateCheck();      // step 13
  void CreateCookieJar();     // step 14
  void AcceptDroppedFiles();  // step 15
  void LoadConstantsTable();  // step 18
  void InitCalculator();      // step 19
  void LoadChangeLog();       // step 17

  void ExitSequence();

  // Profile files, proxy settings, saved records and the constants table.
  void BuildSettingsPage();
  void BuildSavedRecordsList();
  void BuildConstantsPage();
  void PublishProxySettings();
  void PlaceConstantEditors();
  TPasswordStore* passwordStore_ = nullptr;
  bool fillingPassword_ = false;
  bool recordsBusy_ = false;
  bool committingConstant_ = false;
  std::string rememberedName_;
  std::string rememberedValue_;
  QTableWidgetItem* editedNameCell_ = nullptr;

  // Cookie commands.
  void BuildCookiePage();
  request::TCookieJar& Jar();

  // Request worker.
  void BuildSubmitButtons();
  void SubmitFrom(QPushButton* button);

  // Result-pane tools.
  void BuildResultPaneTools();
  void BuildConversionMenu();
  void BuildMathPage();
  void BuildAesSettings();
  void ConvertPanes(const std::function<std::string(const std::string&)>& codec);
  void RunAes(bool encrypt);
  TFileDropQueue* dropQueue_ = nullptr;  // a child of the window, made by AcceptDroppedFiles

  std::filesystem::path programDirectory_;
  bool trayAvailable_ = false;
  TShellActions shell_;
  bool exiting_ = false;
  QTimer* flashTimer_ = nullptr;
};

}  // namespace quillmox::gui
