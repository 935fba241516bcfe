#pragma once
// The " 基础篇" page (TabSheet50): the request form, the submit buttons and the runs they start, and
// the form as a curl command and back. It is the tab itself; the window builds it, adds it to
// RzPageControl24 and hands it what it needs of the rest of the window.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gui/request/RequestFormValues.h"

class QAction;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QShortcut;
class QTimer;
class QToolButton;

namespace quillmox::request {
struct TRequestContext;
struct TMyQQOptions;
struct TPeerCertificate;
struct TRequestStart;
struct TRunControl;
struct TSendCapture;
}  // namespace quillmox::request

namespace quillmox::gui {

class TSubmitRuns;
struct TWindowServices;

// What the page needs of the window around it. The window sets each one.
struct TRequestFormHooks {
  // Entries at the end of the log (Memo39) in one step, in order.
  std::function<void(const QStringList& entries)> AppendLogBatch;
  // What the runs tell the status bar (a send's status line, a run's total); it stays until the next.
  std::function<void(const QString& text)> ShowRunStatus;
  // The runs' progress in the status bar's progress pane, which is hidden while the text is empty.
  std::function<void(const QString& text)> ShowRunProgress;
  // Before anything that reads the proxy settings or the constants: waits for a secret store that
  // has not answered.
  std::function<void()> AwaitProxyPassword;
  // Whether a run starting now reads its answers in their own charset (自动识别返回编码).
  std::function<bool()> AutoCharset;
  // As a run starts: the settings page's certificates and time limits into its session options.
  std::function<void(request::TMyQQOptions& options)> SessionSettings;
  // After a send that refused the server's certificate: the offer to trust it (`changed`: it would
  // replace one trusted before); a certificate without a fingerprint withdraws the offer.
  std::function<void(const request::TPeerCertificate& certificate, bool changed)> OfferCertificateTrust;
  // The log's sends, for the response view (`source` tells a run's entries from another's): a
  // send's first entry is about to go in; its separator went in, with what it did; a run's entries
  // all went in. With SendLogged set the runs keep what each send did.
  std::function<void(const void* source)> SendBegins;
  std::function<void(const void* source, std::shared_ptr<const request::TSendCapture> capture)> SendLogged;
  std::function<void(const void* source)> RunLogged;
};

class TRequestFormPage : public QWidget, public IRequestFormAccess {
  Q_OBJECT

 public:
  // `runs` are the window's request runs: the window keeps them so that they end before the
  // services they read. `window` holds the Esc shortcut, so that it stops the runs whichever page
  // shows.
  TRequestFormPage(TWindowServices& services, TSubmitRuns& runs, TRequestFormHooks hooks, QWidget& window);
  ~TRequestFormPage() override;

  // ---- src/gui/request/RequestFormPage.cpp: the fields, the reset and the file chooser ----
  void Button282Click();     // "重置": empties the form
  void SpeedButton6Click();  // "…": chooses the file to upload
  void RzComboBox1Change();  // the Content-Type hint follows the text

  // The fields as one value, as saving a record reads them: each field's ANSI text, the header
  // lines with CR LF, the parameter text as the pane holds it (its CR LF comes at the send).
  TRequestFormValues ReadForm() const override;
  // Every field as loading a record writes it: a list takes the item of its text, letter case
  // ignored (none when no item has it); the boxes show CR LF as line breaks.
  void WriteForm(const TRequestFormValues& values) override;
  // A blank "执行次数" becomes "1": a saved record always keeps a repeat count.
  void FillBlankRepeatCount() override;

  // "保存>>": the window saves the form as a record.
  std::function<void()> SaveRequested;

  QLineEdit* Edit49 = nullptr;            // "保存名称": save name
  QComboBox* RzComboBox36 = nullptr;      // "提交动作": method, GET, POST, PUT, PATCH, DELETE, HEAD or OPTIONS
  QLineEdit* Edit2 = nullptr;             // "UA信息": User-Agent
  QComboBox* RzComboBox1 = nullptr;       // "编码格式": Content-Type
  QLineEdit* Edit45 = nullptr;            // "Referer"
  QPlainTextEdit* Memo42 = nullptr;       // "请求头": extra request headers, one "Name: value" per line
  QPlainTextEdit* MemoExtract = nullptr;  // "提取": values taken from answers, one "名称=json:$.a" a line
  QLineEdit* Edit44 = nullptr;            // "URL"
  QPlainTextEdit* Memo38 = nullptr;       // "参数": parameter string
  QLineEdit* Edit1 = nullptr;             // "选择文件": upload file
  QToolButton* SpeedButton6 = nullptr;    // "…": file chooser
  QLineEdit* Edit46 = nullptr;            // "执行次数": repeat count
  QCheckBox* RzCheckBox1 = nullptr;       // "请求后显示Response": show the answer's headers
  QPushButton* Button282 = nullptr;       // "重置": reset
  QPushButton* Button271 = nullptr;       // "提交请求(原)": submit, raw answer (Submit.cpp)
  QPushButton* Button281 = nullptr;       // "提交请求(转)": submit, answer from UTF-8 (Submit.cpp)
  QPushButton* Button1 = nullptr;         // "提交请求(内)": submit, memory stream (Submit.cpp)
  QPushButton* ButtonStop = nullptr;      // "停止": ends every run that goes on (Submit.cpp)
  QPushButton* Button280 = nullptr;       // "保存>>": save, through SaveRequested

  // "参数编码", beside the Content-Type: GBK or UTF-8, the bytes the typed text goes out as.
  QComboBox* RzComboBoxCharset = nullptr;
  // "断言": checks on each answer, one a line, right of the parameter box
  QPlainTextEdit* MemoAssert = nullptr;

 private:
  void BuildForm();
  QHBoxLayout* repeatRow_ = nullptr;  // the row of "执行次数", the check box and "重置"

  // ---- src/gui/request/Submit.cpp: the three submit buttons and the stop button ----
 public:
  void Button271Click();  // "提交请求(原)": submit, raw answer
  void Button281Click();  // "提交请求(转)": submit, answer converted from UTF-8
  void Button1Click();    // "提交请求(内)": submit, answer read as a memory stream
  // "停止" and Esc: every run that goes on ends after its current send.
  void ButtonStopClick();
  bool RunsGoingOn() const;
  // The form's values as a submission takes them when it starts.
  request::TRequestStart FormRequestStart() const;
  // What every run of the form reads: the window's session options, its connection choices, the
  // jar, the proxy, the profile, the secret constants, the values taken from answers and the
  // answer setting. Each run adds its stop control and its answer steps.
  request::TRequestContext RunContext() const;
  // What the runs tell the status bar; the workers' posted calls come here.
  void ShowRunStatus(const QString& text);
  // A send refused the server's certificate; a worker's posted call.
  void OfferCertificateTrust(const request::TPeerCertificate& certificate, bool changed);

 private:
  void BuildSubmitButtons();
  void SubmitFrom(QPushButton* button);
  // The form values the workers read, published at every change.
  void PublishRunForm();
  TWindowServices& services_;
  TSubmitRuns& runs_;
  TRequestFormHooks hooks_;
  QWidget& window_;
  QShortcut* stopShortcut_ = nullptr;  // Esc, a shortcut of the window, enabled while runs go on

  // ---- src/gui/request/SubmitInOrder.cpp: saved records one after the other ----
 public:
  // The records sent in their order as one run, each as "提交请求(原)" sends it, the jar and the
  // constants shared. A record the form would refuse is refused, named, before anything is sent.
  void SubmitRecordsInOrder(const std::vector<TRequestFormValues>& records);

  // ---- src/gui/request/RunFeedback.cpp: the runs' queued entries into the log, their progress ----
 public:
  // The queue is taken this often while runs go on, at once while it is behind; each run's
  // entries reach the log in order, all before its buttons come back.
  static constexpr int kRunLogIntervalMs = 25;
  void DrainRunLog();

 private:
  void BuildRunFeedback();
  void WakeRunLogDrain();
  // The run's buttons back, its total in the status bar.
  void RunFinished(const std::shared_ptr<request::TRunControl>& run, const QString& total);
  void ShowRunProgress(bool now);  // through the hook, empty while no run goes on
  QTimer* runLogTimer_ = nullptr;
  std::set<const void*> logSendsOpen_;  // the logs whose send has entries in the log but no end yet
  QString runProgressText_;
  std::chrono::steady_clock::time_point progressShownAt_;

  // ---- src/gui/request/CurlCommands.cpp: the form as a curl command, and a curl command into it ----
 public:
  QToolButton* SpeedButton7 = nullptr;  // "curl": opens PopupMenu2, beside "重置"
  QMenu* PopupMenu2 = nullptr;          // the form's menu, also the context menu of this page
  QAction* N15 = nullptr;               // " 复制为curl[&U]": the form as a curl command on the clipboard
  QAction* N16 = nullptr;               // " 从curl导入[&I]…": a pasted curl command into the form
  void N15Click();                      // copies the form's first send as a curl command
  void N16Click();                      // asks for a curl command and imports it
  // The first send of these values (the form's, or a saved record's) as a curl command on the
  // clipboard, with the jar's cookies and the proxy settings.
  void CopyAsCurl(const TRequestFormValues& values);
  // Reads a curl command (bash or cmd quoting) into the form and its cookies into the jar; what
  // the form cannot hold is listed in one notice.
  void ImportCurl(const QString& command);

 private:
  void BuildCurlCommands();
};

}  // namespace quillmox::gui
