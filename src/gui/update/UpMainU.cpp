/*
 * Takes an update from its release notes to the start of the downloaded program. Showing the
 * window starts a detached thread that fetches the notes, and their arrival sets the two download
 * addresses. The button then starts the transfer, whose thread reports back through the mailbox;
 * progress of 100 with DownloadDone set brings the question whether to run the new version. The
 * file's signature is checked once more before it is started and the application is ended. Both
 * threads hold the window through a shared QPointer that is looked at on the window thread alone,
 * so it reads null there once the window is deleted.
 */
#include "gui/update/UpMainU.h"

#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <thread>

#include "core/request/MyQQ.h"
#include "core/text/AnsiText.h"
#include "core/update/UpdateSignature.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/Look.h"
#include "gui/app/Shell.h"
#include "gui/app/VersionTexts.h"
#include "gui/update/ReleaseNotes.h"
#include "gui/update/UiMailbox.h"

namespace quillmox::gui {
namespace {

// The QPointer turns null by itself when the window is deleted, so Instance() then returns null
// and Open can make a new window.
QPointer<TUpMain>& TheWindow() {
  static QPointer<TUpMain> window;
  return window;
}

// Carries the download thread's requests over to the window thread. A request for a window that
// has been closed is dropped; the failure notice is shown all the same.
class TWindowDownloadOwner : public update::IDownloadOwner {
 public:
  // The QPointer is wrapped in a shared_ptr so that the closures made on the download thread copy
  // the shared_ptr and not the QPointer itself.
  TWindowDownloadOwner(TUpMain* window, std::shared_ptr<TUiMailbox> mailbox)
      : window_(std::make_shared<QPointer<TUpMain>>(window)), mailbox_(std::move(mailbox)) {}

  // The null test and the call run in one closure on the window thread, where the window cannot be
  // deleted between the two.
  void PostProgress(int percent) override {
    mailbox_->Post([window = window_, percent] {
      if (*window) (*window)->WMDownloadProgress(percent);
    });
  }
  // Despite its name this also empties the progress bar, through DownloadFailed.
  void EnableButton() override {
    mailbox_->Post([window = window_] {
      if (*window) (*window)->DownloadFailed();
    });
  }
  // The text is captured as a copy, because the closure may run after the caller's string has
  // ended.
  void SetSpeedText(const std::string& ansiText) override {
    mailbox_->Post([window = window_, ansiText] {
      if (*window) (*window)->RzLabel1->setText(FromAnsi(ansiText));
    });
  }
  // For a closed window data() gives null, which is then passed in place of the parent.
  void ShowFailureNotice(const std::string& ansiText) override {
    mailbox_->Post(
        [window = window_, ansiText] { ShowNotice(FromAnsi(ansiText), NoticeIcon::Information, window->data()); });
  }

 private:
  // Made and read on the window thread only; the download thread merely passes it along.
  std::shared_ptr<QPointer<TUpMain>> window_;
  // Shared, so the download thread can still post after the window that started it has been
  // deleted.
  std::shared_ptr<TUiMailbox> mailbox_;
};

}  // namespace

TUpMain* TUpMain::Instance() { return TheWindow().data(); }

// When a window exists it is returned as it is, and the options of this call are dropped.
TUpMain* TUpMain::Open(TUpMainOptions options) {
  if (TUpMain* existing = Instance()) return existing;
  auto* window = new TUpMain(std::move(options));
  TheWindow() = window;
  // Stands above the notes, which ApplyReleaseNotes appends below it.
  window->Memo1->setPlainText(QString(54, QLatin1Char('-')));
  window->show();
  return window;
}

TUpMain::TUpMain(TUpMainOptions options)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                           Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint),
      options_(std::move(options)),
      mailbox_(TUiMailbox::ForApplication()) {
  // State and EndApplication are used later without a test for null, so both get their defaults
  // here.
  if (!options_.State) options_.State = update::ProcessDownloadState();
  if (!options_.EndApplication) options_.EndApplication = [] { QCoreApplication::exit(0); };
  setObjectName(QStringLiteral("UpMain"));
  // Closing deletes the window, which turns the QPointers held by TheWindow() and the threads
  // null.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Quillmox - 下载升级"));
  // The controls below sit at fixed coordinates without a layout, so the window must keep this
  // size.
  setFixedSize(380, 238);
  setFont(QFont(QStringLiteral("Tahoma"), 8));

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setAccessibleName(QStringLiteral("更新说明"));
  Memo1->setGeometry(1, 1, 377, 158);
  Memo1->setFont(QFont(QStringLiteral("微软雅黑"), 9));
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  SetBaseColor(Memo1, kTipYellow);

  RadioButton1 = new QRadioButton(QStringLiteral("官方主线路"), this);
  RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
  RadioButton1->setGeometry(15, 169, 80, 17);
  // Checked from the start although disabled, so Button1Click has a line to read as soon as the
  // address arrives.
  RadioButton1->setChecked(true);
  RadioButton1->setEnabled(false);
  RadioButton3 = new QRadioButton(QStringLiteral("备用线路"), this);
  RadioButton3->setObjectName(QStringLiteral("RadioButton3"));
  RadioButton3->setGeometry(105, 169, 70, 17);
  RadioButton3->setEnabled(false);

  // Enabled even before the notes arrive; a click then finds an empty address and brings the
  // notice about it.
  Button1 = new QPushButton(QStringLiteral("直接升级"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(300, 164, 72, 23);

  RzProgressBar1 = new QProgressBar(this);
  RzProgressBar1->setObjectName(QStringLiteral("RzProgressBar1"));
  RzProgressBar1->setAccessibleName(QStringLiteral("下载进度"));
  RzProgressBar1->setGeometry(4, 193, 368, 20);
  RzProgressBar1->setRange(0, 100);
  RzProgressBar1->setValue(0);

  RzURLLabel1 = new QLabel(this);
  RzURLLabel1->setObjectName(QStringLiteral("RzURLLabel1"));
  RzURLLabel1->setAccessibleName(QStringLiteral("点击这里到官网下载"));
  RzURLLabel1->setGeometry(4, 222, 108, 13);
  // The href is only there to make the text a link: the handler ignores it and opens HomeUrl from
  // the settings.
  RzURLLabel1->setText(QStringLiteral("<a href=\"home\" style=\"color: palette(highlight);\">点击这里到官网下载</a>"));
  RzURLLabel1->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  RzURLLabel1->setCursor(Qt::PointingHandCursor);

  RzLabel1 = new QLabel(this);
  RzLabel1->setObjectName(QStringLiteral("RzLabel1"));
  RzLabel1->setAccessibleName(QStringLiteral("下载速度"));
  RzLabel1->setGeometry(262, 222, 116, 13);
  SetTextColor(RzLabel1, Qt::red);

  connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
  connect(RzURLLabel1, &QLabel::linkActivated, this, Guarded([this] { RzURLLabel1Click(); }));

  // Centred on the desktop.
  if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
}

TUpMain::~TUpMain() = default;

// Spontaneous show events come from the window system, for instance when a minimised window is
// restored; skipping them keeps the notes from being fetched and appended again.
void TUpMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) RunGuarded([this] { FormShow(); });
}

void TUpMain::FormShow() {
  setWindowTitle(QStringLiteral("Quillmox") + FromAnsi(options_.Info.Version) + QStringLiteral(" - 下载升级"));
  RadioButton1->setEnabled(false);
  RadioButton3->setEnabled(false);
  // The notes come on a thread of their own, so a slow server never stops the window.
  std::thread([window = std::make_shared<QPointer<TUpMain>>(this), mailbox = mailbox_,
               url = options_.Settings.NotesUrl] {
    // The thread works only on its captured copies and these locals, never on the window's
    // members.
    bool received = false;
    QString shown;
    try {
      request::TMyQQ session(nullptr, nullptr);
      const std::string notes = session.Get(url);
      // Two bytes or fewer are no notes. The text is made ready here: the window's thread only
      // puts it into the pane.
      received = notes.size() > 2;
      if (received) shown = ReleaseNotesText(notes);
    } catch (...) {
      // Needed when ReleaseNotesText throws: received is already true by then, and the notes would
      // count as arrived with no text.
      received = false;
    }
    // Posted after a failure too, because ApplyReleaseNotes marks the fetch as ended in either
    // case.
    mailbox->Post([window, received, shown = std::move(shown)] {
      if (*window) (*window)->ApplyReleaseNotes(received, shown);
    });
  }).detach();
}

// Without notes both addresses stay empty and both lines disabled.
void TUpMain::ApplyReleaseNotes(bool received, const QString& shown) {
  if (received) {
    Memo1->appendPlainText(shown);
    BackupLineUrl = options_.Info.BackupUrl;
    // An address of 5 bytes leaves its line disabled, one of 6 enables it.
    RadioButton3->setEnabled(BackupLineUrl.size() >= 6);
    MainLineUrl = options_.Info.MainUrl;
    RadioButton1->setEnabled(MainLineUrl.size() >= 6);
    Button1->setEnabled(true);
  }
  // Set last, so whoever sees ReleaseNotesFetched() return true finds the addresses already in
  // place.
  notesFetched_ = true;
}

void TUpMain::Button1Click() {
  std::string address;
  // A disabled line that is checked still counts.
  if (RadioButton1->isChecked()) address = MainLineUrl;
  if (RadioButton3->isChecked()) address = BackupLineUrl;
  // Disabled before the transfer starts, so a second click cannot start another beside it. A
  // failure, the finished download or an invalid address enables it again.
  Button1->setEnabled(false);
  if (!address.empty()) {
    // Each new transfer may ask its own question when it ends.
    questionAsked_ = false;
    // The version of the title and the name the file is stored and started under: the signature
    // must have been made for both.
    update::TDownJDThr::Start(address, options_.ProgramDirectory / text::AnsiToUtf8(options_.Info.FileName),
                              Announced(), std::make_shared<TWindowDownloadOwner>(this, mailbox_), options_.State,
                              update::TDownJDThrOptions{.FtpPort = options_.Settings.FtpPort,
                                                        .PublicKeyHex = options_.Settings.PublicKeyHex});
  } else {
    ShowNotice(QStringLiteral("下载地址无效，请更换其他线路下载或到网站下载。"), NoticeIcon::Information, this);
    Button1->setEnabled(true);
  }
}

// The bar takes the low 16 bits, so 65586 would show as 50, while the test for the end compares
// the whole value with 100.
void TUpMain::WMDownloadProgress(int lParam) {
  RzProgressBar1->setValue(lParam & 0xFFFF);
  // A 100 that comes before DownloadDone is set only fills the bar; one that comes after it asks
  // the question, and further ones are ignored.
  if (lParam != 100 || !options_.State->DownloadDone.load() || questionAsked_) return;
  // Set before exec(), whose own event loop can deliver another posted 100 and would otherwise
  // open a second question.
  questionAsked_ = true;
  Button1->setEnabled(true);
  QPointer<TUpMain> self(this);
  QMessageBox box(QMessageBox::Information, NoticeCaption(), QStringLiteral("下载完毕！是否关闭并运行新版？"),
                  QMessageBox::Ok | QMessageBox::Cancel, this);
  // Pressing Enter without reading must not end the running program.
  box.setDefaultButton(QMessageBox::Cancel);
  const int answer = box.exec();
  if (!self) return;
  // Escape counts as Cancel here. The window goes, but the downloaded file is left where it is.
  if (answer != QMessageBox::Ok) {
    close();
    return;
  }
  RunNewVersion();
}

void TUpMain::DownloadFailed() {
  // The transfer may have reached 100 % before the check refused the file: a full bar beside the
  // failure notice would say the new version is there.
  RzProgressBar1->setValue(0);
  Button1->setEnabled(true);
}

// Both the download and the check before the start take the pair from here, so they test the
// signature against the same version and file name.
update::TAnnouncedRelease TUpMain::Announced() const { return {options_.Info.Version, options_.Info.FileName}; }

// Only a Valid result gets past the switch; each other one shows its notice and returns, leaving
// the window open and the application running.
void TUpMain::RunNewVersion() {
  // Must be built the same way as the target path in Button1Click, or another file would be
  // checked and started than the one downloaded.
  const std::filesystem::path file = options_.ProgramDirectory / text::AnsiToUtf8(options_.Info.FileName);
  const update::TSignatureCheck check =
      update::CheckFileSignature(file, options_.State->Signature(), Announced(), options_.Settings.PublicKeyHex);
  if (check != update::TSignatureCheck::Valid) RzProgressBar1->setValue(0);
  switch (check) {
    case update::TSignatureCheck::Valid:
      break;
    case update::TSignatureCheck::NoSignature:
      ShowNotice(QStringLiteral("未能取得新版的数字签名，无法确认其来源，新版未运行。"), NoticeIcon::Error, this);
      return;
    case update::TSignatureCheck::Unreadable:
      ShowNotice(QStringLiteral("读不到下载的新版文件，新版未运行。"), NoticeIcon::Error, this);
      return;
    // Catches every result not named above, so one added later refuses the file instead of running
    // it.
    default:
      ShowNotice(QStringLiteral("新版文件的数字签名校验未通过（文件可能已被篡改），新版未运行。"), NoticeIcon::Error,
                 this);
      return;
  }
  // The download thread put it in place executable, after the same check; this one sees that
  // nothing changed it since.
  options_.Shell.StartProgram(QString::fromStdString(file.string()));
  options_.EndApplication();
}

void TUpMain::RzURLLabel1Click() { options_.Shell.OpenUrl(QString::fromStdString(options_.Settings.HomeUrl)); }

}  // namespace quillmox::gui
