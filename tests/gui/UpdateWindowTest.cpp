#include <QLabel>
#include <QMessageBox>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <filesystem>
#include <memory>

#include "GuiTestSupport.h"
#include "core/app/BuildSettings.h"
#include "core/text/AnsiText.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/app/VersionTexts.h"
#include "gui/update/UpMainU.h"
#include "gui/window/MainForm.h"
#include "support/FtpServer.h"
#include "support/LocalHttpServer.h"
#include "support/SigningKey.h"

using namespace quillmox;
using quillmox::testing::ModalAnswerer;

namespace {

const QString kQuestion = QStringLiteral("下载完毕！是否关闭并运行新版？");
const QString kInvalidAddress = QStringLiteral("下载地址无效，请更换其他线路下载或到网站下载。");
const QString kDownloadFailed = QStringLiteral("下载失败，请选择其他线路或到网站去下载。");
const QString kDashes = QString(54, QLatin1Char('-'));

}  // namespace

class UpdateWindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<testing::TLocalHttpServer> server_;
  // The main window's folder, also the update window's program directory, and the recording shell.
  std::unique_ptr<testing::TTestWindow> main_;
  std::unique_ptr<testing::TSigningKey> key_;
  std::shared_ptr<update::TDownloadState> state_;
  int ended_ = 0;

  update::TUpdateSettings Settings() const {
    return update::TUpdateSettings{.InfoUrl = server_->Url("/bytes/Ravelkin.txt"),
                                   .NotesUrl = server_->Url("/bytes/Tarnwick.txt"),
                                   .HomeUrl = "https://quillmox.example.com/",
                                   .Marker = "QMX",
                                   .PublicKeyHex = key_->PublicKeyHex(),
                                   .FtpPort = 21};
  }

  gui::TUpMainOptions WindowOptions(update::TUpdateInfo info, gui::TShellActions shell) {
    return gui::TUpMainOptions{.Info = std::move(info),
                               .Settings = Settings(),
                               .ProgramDirectory = main_->Dir(),
                               .Shell = std::move(shell),
                               .EndApplication = [this] { ++ended_; },
                               .State = state_};
  }

  // Opens the window with these lines and waits until its release notes are in.
  gui::TUpMain* OpenWindow(update::TUpdateInfo info, gui::TShellActions shell) {
    gui::TUpMain* window = gui::TUpMain::Open(WindowOptions(std::move(info), std::move(shell)));
    if (!QTest::qWaitFor([window] { return window->ReleaseNotesFetched(); }, 10000)) return nullptr;
    return window;
  }

  static void CloseWindow() {
    if (gui::TUpMain* window = gui::TUpMain::Instance()) window->close();
    QTRY_VERIFY(gui::TUpMain::Instance() == nullptr);
  }

  // Makes the main window with the start-up check pointed at the local server and waits until the
  // check has ended and its window, if any, is open.
  void RunStartupCheck() {
    const int before = gui::FinishedUpdateChecks();
    gui::SetStartupUpdateSettings(Settings());
    main_->Open();
    gui::SetStartupUpdateSettings(std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(gui::FinishedUpdateChecks() > before, 10000);
    QCoreApplication::processEvents();
    main_->Close();
  }

 private slots:
  void init() {
    server_ = std::make_unique<testing::TLocalHttpServer>();
    main_ = std::make_unique<testing::TTestWindow>();
    key_ = std::make_unique<testing::TSigningKey>();
    state_ = std::make_shared<update::TDownloadState>();
    ended_ = 0;
    server_->SetBytes("Tarnwick.txt", text::Utf8ToAnsi("Quillmox 2.2.0\r\n*新功能"));  // notes are GBK
  }
  void cleanup() {
    CloseWindow();
    server_.reset();
  }

  void startupCheckOpensTheWindowOnlyForAnOfferedUpdate_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("offered");
    const QByteArray urls = "http://127.0.0.1:9/Quillmox.bin\r\nhttp://127.0.0.1:9/b/Quillmox.bin\r\n";
    // The build's own version and versions no build of this line has.
    const QByteArray running = build::kVersion;
    const QByteArray newer = "99.0.0";
    QTest::newRow("newer") << (newer + "\r\n" + urls + "Quillmox.bin\r\nQMX") << true;
    QTest::newRow("older") << ("1.0.1\r\n" + urls + "Quillmox.bin\r\nQMX") << true;
    QTest::newRow("running version with a blank") << (running + " \r\n" + urls + "Quillmox.bin\r\nQMX") << true;
    QTest::newRow("marker inside a URL") << (newer + "\nhttp://h/QMX/f\nhttp://h/g\nQuillmox.bin") << true;
    QTest::newRow("running version") << (running + "\r\n" + urls + "Quillmox.bin\r\nQMX") << false;
    QTest::newRow("three lines") << (newer + " QMX\r\nhttp://h/f\r\nhttp://h/g") << false;
    QTest::newRow("no marker") << (newer + "\r\n" + urls + "Quillmox.bin") << false;
    QTest::newRow("climbing out") << (newer + "\r\n" + urls + "..\\Quillmox.bin\r\nQMX") << false;
    QTest::newRow("full path") << (newer + "\r\n" + urls + "/usr/bin/quillmox\r\nQMX") << false;
    QTest::newRow("the program's own executable") << (newer + "\r\n" + urls + "quillmox-cli\r\nQMX") << false;
  }
  void startupCheckOpensTheWindowOnlyForAnOfferedUpdate() {
    QFETCH(QByteArray, text);
    QFETCH(bool, offered);
    server_->SetBytes("Ravelkin.txt", text.toStdString());
    RunStartupCheck();
    gui::TUpMain* window = gui::TUpMain::Instance();
    QCOMPARE(window != nullptr, offered);
    const auto requests = server_->Requests();
    QVERIFY(!requests.empty());
    QCOMPARE(QString::fromStdString(requests.front().Target), QString("/bytes/Ravelkin.txt"));
    QVERIFY(!requests.front().HasHeader("Cookie"));
    if (window != nullptr) {
      // The title names the offered version, the text's first line.
      const QString offeredVersion = QString::fromLatin1(text).section(QRegularExpression("[\r\n]"), 0, 0);
      QCOMPARE(window->windowTitle(), "Quillmox" + offeredVersion + " - 下载升级");
      QVERIFY(window->windowTitle().endsWith(" - 下载升级"));
      QVERIFY(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }
  }

  void startupIsNotHeldUpByASilentServerAndFailuresAreSilent() {
    // The server answers the check with silence: the window is made and shown all the same.
    const int before = gui::FinishedUpdateChecks();
    update::TUpdateSettings settings = Settings();
    settings.InfoUrl = server_->Url("/stall");
    gui::SetStartupUpdateSettings(settings);
    {
      ModalAnswerer answerer(testing::AcceptDialog);
      main_->Open();
      gui::SetStartupUpdateSettings(std::nullopt);
      QCOMPARE(gui::FinishedUpdateChecks(), before);
      QTRY_VERIFY(!server_->Requests().empty());
      server_.reset();  // ends the silence
      QTRY_VERIFY_WITH_TIMEOUT(gui::FinishedUpdateChecks() > before, 10000);
      QCoreApplication::processEvents();
      QVERIFY(answerer.titles.isEmpty());
      main_->Close();
    }
    QVERIFY(gui::TUpMain::Instance() == nullptr);
  }

  void windowShowsTheNotesAndBothLines() {
    gui::TUpMain* window = OpenWindow({"2.2.0", "http://127.0.0.1:9/main", "http://127.0.0.1:9/backup", "Quillmox.bin"},
                                      main_->Shell.Actions());
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QString("Quillmox2.2.0 - 下载升级"));
    QCOMPARE(window->Memo1->toPlainText(), kDashes + "\nQuillmox 2.2.0\n*新功能");
    QVERIFY(window->RadioButton1->isEnabled());
    QVERIFY(window->RadioButton3->isEnabled());
    QVERIFY(window->RadioButton1->isChecked());
    QCOMPARE(window->RadioButton1->text(), QString("官方主线路"));
    QCOMPARE(window->RadioButton3->text(), QString("备用线路"));
    QCOMPARE(window->Button1->text(), QString("直接升级"));
    QVERIFY(window->Button1->isEnabled());
    QCOMPARE(window->size(), QSize(380, 238));
    QCOMPARE(window->RzProgressBar1->value(), 0);
    QVERIFY(window->RzLabel1->text().isEmpty());
    const auto requests = server_->Requests();
    QCOMPARE(QString::fromStdString(requests.back().Target), QString("/bytes/Tarnwick.txt"));
    QVERIFY(!requests.back().HasHeader("Cookie"));
    // At most one update window.
    QCOMPARE(gui::TUpMain::Open(WindowOptions({"2.3.0", "", "", "x"}, main_->Shell.Actions())), window);
    window->RzURLLabel1Click();
    QCOMPARE(main_->Shell.openedUrls, QStringList{"https://quillmox.example.com/"});
  }

  void withoutNotesTheButtonSaysTheAddressIsInvalid() {
    server_->SetBytes("Tarnwick.txt", "ab");  // two bytes are no notes
    gui::TUpMain* window = OpenWindow({"2.2.0", "http://127.0.0.1:9/main", "http://127.0.0.1:9/backup", "Quillmox.bin"},
                                      main_->Shell.Actions());
    QVERIFY(window);
    QCOMPARE(window->Memo1->toPlainText(), kDashes);
    QVERIFY(!window->RadioButton1->isEnabled());
    QVERIFY(!window->RadioButton3->isEnabled());
    ModalAnswerer answerer(testing::AcceptDialog);
    window->Button1->click();
    QCOMPARE(answerer.texts, QStringList{kInvalidAddress});
    QVERIFY(window->Button1->isEnabled());
  }

  void aShortCheckedMainLineIsStillUsedAndFails() {
    gui::TUpMain* window =
        OpenWindow({"2.2.0", "ab://", server_->Url("/bytes/Quillmox.bin"), "Quillmox.bin"}, main_->Shell.Actions());
    QVERIFY(window);
    QVERIFY(!window->RadioButton1->isEnabled());
    QVERIFY(window->RadioButton1->isChecked());
    QVERIFY(window->RadioButton3->isEnabled());
    ModalAnswerer answerer(testing::AcceptDialog);
    window->Button1->click();
    QVERIFY(!window->Button1->isEnabled());
    QTRY_COMPARE(answerer.texts, QStringList{kDownloadFailed});
    QTRY_VERIFY(window->Button1->isEnabled());
    QVERIFY(!state_->DownloadDone.load());
  }

  void aVerifiedDownloadIsStartedAndTheProgramEnds() {
    const auto marker = main_->Dir() / "started.txt";
    const std::string script = "#!/bin/sh\necho started > '" + marker.string() + "'\n";
    server_->SetBytes("Quillmox.sh", script);
    server_->SetBytes("Quillmox.sh.sig", key_->Sign(script, "2.2.0", "Quillmox.sh"));
    gui::TUpMain* window =
        OpenWindow({"2.2.0", server_->Url("/bytes/Quillmox.sh"), "", "Quillmox.sh"}, gui::DesktopShellActions());
    QVERIFY(window);
    ModalAnswerer answerer(testing::AcceptDialog);
    window->Button1->click();
    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(marker), 10000);
    QCOMPARE(ended_, 1);
    QCOMPARE(answerer.texts, QStringList{kQuestion});
    QCOMPARE(answerer.titles, QStringList{gui::NoticeCaption()});
    QCOMPARE(window->RzProgressBar1->value(), 100);
    QVERIFY((std::filesystem::status(main_->Dir() / "Quillmox.sh").permissions() &
             std::filesystem::perms::owner_exec) != std::filesystem::perms::none);
  }

  // A download whose signature does not verify is never put in place: the thread says why, and
  // nothing is offered for running.
  void anUnverifiedDownloadIsNotPutInPlace_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("notice");
    QTest::newRow("wrong signature") << "wrong" << QString::fromUtf8(update::kBadSignatureUtf8);
    QTest::newRow("no signature") << "none" << QString::fromUtf8(update::kNoSignatureUtf8);
    QTest::newRow("signed with another key") << "otherkey" << QString::fromUtf8(update::kBadSignatureUtf8);
    QTest::newRow("signed for an older version") << "olderversion" << QString::fromUtf8(update::kBadSignatureUtf8);
    QTest::newRow("signed under another name") << "othername" << QString::fromUtf8(update::kBadSignatureUtf8);
  }
  void anUnverifiedDownloadIsNotPutInPlace() {
    QFETCH(QString, kind);
    QFETCH(QString, notice);
    const std::string script = "#!/bin/sh\nexit 0\n";
    server_->SetBytes("Quillmox.sh", script);
    if (kind == "wrong")
      server_->SetBytes("Quillmox.sh.sig", key_->Sign("#!/bin/sh\nexit 1\n", "2.2.0", "Quillmox.sh"));
    if (kind == "otherkey")
      server_->SetBytes("Quillmox.sh.sig", testing::TSigningKey().Sign(script, "2.2.0", "Quillmox.sh"));
    // A genuine signature of an older version, or of the same file under another name, offered
    // as the 2.2.0 the window names.
    if (kind == "olderversion") server_->SetBytes("Quillmox.sh.sig", key_->Sign(script, "2.0.0", "Quillmox.sh"));
    if (kind == "othername") server_->SetBytes("Quillmox.sh.sig", key_->Sign(script, "2.2.0", "Quillmox-2.0.0.sh"));
    testing::WriteFileBytes(main_->Dir() / "Quillmox.sh", "old");
    gui::TUpMain* window =
        OpenWindow({"2.2.0", server_->Url("/bytes/Quillmox.sh"), "", "Quillmox.sh"}, main_->Shell.Actions());
    QVERIFY(window);
    ModalAnswerer answerer(testing::AcceptDialog);
    window->Button1->click();
    QTRY_COMPARE(answerer.texts, QStringList{notice});
    QTRY_VERIFY(window->Button1->isEnabled());
    QCOMPARE(testing::ReadFileBytes(main_->Dir() / "Quillmox.sh"), std::string("old"));
    QVERIFY(main_->Shell.startedPrograms.isEmpty());
    QCOMPARE(ended_, 0);
    QCOMPARE(gui::TUpMain::Instance(), window);
  }

  // A verified file that is changed before OK is not run: the check at OK reads it again.
  void aFileChangedAfterTheDownloadIsNotRun() {
    const std::string script = "#!/bin/sh\nexit 0\n";
    server_->SetBytes("Quillmox.sh", script);
    server_->SetBytes("Quillmox.sh.sig", key_->Sign(script, "2.2.0", "Quillmox.sh"));
    gui::TUpMain* window =
        OpenWindow({"2.2.0", server_->Url("/bytes/Quillmox.sh"), "", "Quillmox.sh"}, main_->Shell.Actions());
    QVERIFY(window);
    const auto file = main_->Dir() / "Quillmox.sh";
    ModalAnswerer answerer([&](QWidget* dialog) {
      if (answerer.texts.size() == 1) testing::WriteFileBytes(file, "#!/bin/sh\nrm -rf ~\n");
      testing::AcceptDialog(dialog);
    });
    window->Button1->click();
    QTRY_COMPARE(answerer.texts.size(), 2);
    QCOMPARE(answerer.texts.front(), kQuestion);
    QVERIFY(answerer.texts.back().contains("新版未运行"));
    QVERIFY(main_->Shell.startedPrograms.isEmpty());
    QCOMPARE(ended_, 0);
    QCOMPARE(gui::TUpMain::Instance(), window);
    QVERIFY(window->Button1->isEnabled());
  }

  void theQuestionComesOncePerDownloadAndOnlyAfterTheEnd() {
    gui::TUpMain* window = OpenWindow({"2.2.0", "http://127.0.0.1:9/main", "", "Quillmox.bin"}, main_->Shell.Actions());
    QVERIFY(window);
    ModalAnswerer answerer(testing::AcceptDialog);
    window->WMDownloadProgress(0x10000 | 50);  // the low 16 bits are the percent
    QCOMPARE(window->RzProgressBar1->value(), 50);
    window->WMDownloadProgress(100);  // DownloadDone not yet set: only the bar
    QCOMPARE(window->RzProgressBar1->value(), 100);
    QTest::qWait(100);
    QVERIFY(answerer.texts.isEmpty());
    state_->DownloadDone = true;
    QMetaObject::invokeMethod(
        window, [window] { window->WMDownloadProgress(100); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        window, [window] { window->WMDownloadProgress(100); }, Qt::QueuedConnection);
    // OK with nothing downloaded: the check fails, the window stays, and the second message asks nothing.
    QTRY_COMPARE(answerer.texts.size(), 2);
    QCOMPARE(answerer.texts.front(), kQuestion);
    QTest::qWait(100);
    QCOMPARE(answerer.texts.size(), 2);
    QCOMPARE(ended_, 0);
  }

  void cancelClosesTheWindow() {
    gui::TUpMain* window = OpenWindow({"2.2.0", "http://127.0.0.1:9/main", "", "Quillmox.bin"}, main_->Shell.Actions());
    QVERIFY(window);
    state_->DownloadDone = true;
    ModalAnswerer answerer([](QWidget* dialog) {
      if (auto* box = qobject_cast<QMessageBox*>(dialog)) box->button(QMessageBox::Cancel)->click();
    });
    QMetaObject::invokeMethod(
        window, [window] { window->WMDownloadProgress(100); }, Qt::QueuedConnection);
    QTRY_VERIFY(gui::TUpMain::Instance() == nullptr);
    QCOMPARE(answerer.texts, QStringList{kQuestion});
    QCOMPARE(ended_, 0);
  }

  void theBackupLineOverFtpShowsTheSpeedAndRunsTheVerifiedFile() {
    testing::TFtpServer ftp("updater", "s3cret");
    const auto marker = main_->Dir() / "ftp-started.txt";
    const std::string script =
        "#!/bin/sh\necho started > '" + marker.string() + "'\n" + std::string(200000, '#') + "\n";
    ftp.AddFile("Quillmox.sh", script);
    ftp.AddFile("Quillmox.sh.sig", key_->Sign(script, "2.2.0", "Quillmox.sh"));
    gui::TUpMainOptions options =
        WindowOptions({"2.2.0", "http://127.0.0.1:9/main", "ftp://updater:s3cret@127.0.0.1/", "Quillmox.sh"},
                      gui::DesktopShellActions());
    options.Settings.FtpPort = ftp.Port();
    gui::TUpMain* window = gui::TUpMain::Open(std::move(options));
    QTRY_VERIFY(window->ReleaseNotesFetched());
    window->RadioButton3->setChecked(true);
    QStringList speeds;
    ModalAnswerer answerer([&](QWidget* dialog) {
      speeds << window->RzLabel1->text();
      testing::AcceptDialog(dialog);
    });
    window->Button1->click();
    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(marker), 10000);
    QCOMPARE(answerer.texts, QStringList{kQuestion});
    QCOMPARE(speeds, QStringList{QString()});  // cleared when the transfer ended
    QCOMPARE(ended_, 1);
  }
};

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  UpdateWindowTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "UpdateWindowTest.moc"
