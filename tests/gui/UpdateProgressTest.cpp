// The progress bar of the update window when a download that reached 100 % is refused at last:
// downloads from a real HTTP and FTP server, whose signatures do not hold for what the window names.
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <memory>

#include "GuiTestSupport.h"
#include "core/update/DownJDThr.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/update/UpMainU.h"
#include "support/FtpServer.h"
#include "support/LocalHttpServer.h"
#include "support/SigningKey.h"
#include "support/TempDir.h"

using namespace quillmox;
using quillmox::testing::Control;
using quillmox::testing::ModalAnswerer;

class UpdateProgressTest : public QObject {
  Q_OBJECT

  std::unique_ptr<testing::TLocalHttpServer> server_;
  std::unique_ptr<testing::TFtpServer> ftp_;
  std::unique_ptr<testing::TempDir> dir_;
  std::unique_ptr<testing::TSigningKey> key_;
  std::shared_ptr<update::TDownloadState> state_;

  // The update window over the local servers, its notes in; the file is 2.3.0 as Quillmox-2.3.0.
  gui::TUpMain* OpenWindow(bool backupLine) {
    gui::TUpMain* window = gui::TUpMain::Open(gui::TUpMainOptions{
        .Info = {"2.3.0", server_->Url("/bytes/Quillmox-2.3.0"), "ftp://updater:s3cret@127.0.0.1/", "Quillmox-2.3.0"},
        .Settings = {.InfoUrl = server_->Url("/bytes/Ravelkin.txt"),
                     .NotesUrl = server_->Url("/bytes/Tarnwick.txt"),
                     .HomeUrl = "https://quillmox.example.com/",
                     .Marker = "QMX",
                     .PublicKeyHex = key_->PublicKeyHex(),
                     .FtpPort = ftp_->Port()},
        .ProgramDirectory = dir_->path(),
        .Shell = {},
        .EndApplication = [] {},
        .State = state_});
    if (!QTest::qWaitFor([window] { return window->ReleaseNotesFetched(); }, 10000)) return nullptr;
    Control<QRadioButton>(*window, backupLine ? "RadioButton3" : "RadioButton1")->setChecked(true);
    return window;
  }

 private slots:
  void init() {
    server_ = std::make_unique<testing::TLocalHttpServer>();
    ftp_ = std::make_unique<testing::TFtpServer>("updater", "s3cret");
    dir_ = std::make_unique<testing::TempDir>();
    key_ = std::make_unique<testing::TSigningKey>();
    state_ = std::make_shared<update::TDownloadState>();
    server_->SetBytes("Tarnwick.txt", "Quillmox 2.3.0");
  }
  void cleanup() {
    if (gui::TUpMain* window = gui::TUpMain::Instance()) window->close();
    QTRY_VERIFY(gui::TUpMain::Instance() == nullptr);
    ftp_.reset();
    server_.reset();
  }

  // The bar went to 100 % and is empty again by the time the notice says why nothing was saved,
  // or why the saved file was not run.
  void aRefusedDownloadEmptiesTheBarBesideItsNotice_data() {
    QTest::addColumn<bool>("backupLine");
    QTest::addColumn<QString>("signedVersion");
    QTest::addColumn<QString>("signedName");
    QTest::addColumn<bool>("changedBeforeItRuns");
    QTest::addColumn<QString>("notice");
    const QString refused = QString::fromUtf8(update::kBadSignatureUtf8);
    QTest::newRow("HTTP, an older version's signature") << false << "2.0.0"
                                                        << "Quillmox-2.3.0" << false << refused;
    QTest::newRow("FTP, an older version's signature") << true << "2.0.0"
                                                       << "Quillmox-2.3.0" << false << refused;
    QTest::newRow("HTTP, signed under another name") << false << "2.3.0"
                                                     << "Quillmox-2.0.0" << false << refused;
    QTest::newRow("FTP, signed under another name") << true << "2.3.0"
                                                    << "Quillmox-2.0.0" << false << refused;
    QTest::newRow("changed before it runs")
        << false << "2.3.0"
        << "Quillmox-2.3.0" << true << QStringLiteral("新版文件的数字签名校验未通过（文件可能已被篡改），新版未运行。");
  }
  void aRefusedDownloadEmptiesTheBarBesideItsNotice() {
    QFETCH(bool, backupLine);
    QFETCH(QString, signedVersion);
    QFETCH(QString, signedName);
    QFETCH(bool, changedBeforeItRuns);
    QFETCH(QString, notice);
    const std::string program = "#!/bin/sh\nexit 0\n" + std::string(100000, '#') + "\n";
    const std::string signature = key_->Sign(program, signedVersion.toStdString(), signedName.toStdString());
    server_->SetBytes("Quillmox-2.3.0", program);
    server_->SetBytes("Quillmox-2.3.0.sig", signature);
    ftp_->AddFile("Quillmox-2.3.0", program);
    ftp_->AddFile("Quillmox-2.3.0.sig", signature);
    gui::TUpMain* window = OpenWindow(backupLine);
    QVERIFY(window);
    auto* bar = Control<QProgressBar>(*window, "RzProgressBar1");
    QList<int> values;
    connect(bar, &QProgressBar::valueChanged, bar, [&values](int value) { values << value; });
    QList<int> valuesAtNotices;
    ModalAnswerer answerer([&](QWidget* dialog) {
      valuesAtNotices << bar->value();
      // The question after a verified download: the file changes before OK starts it.
      if (changedBeforeItRuns && answerer.texts.size() == 1) {
        testing::WriteFileBytes(dir_->path() / "Quillmox-2.3.0", "#!/bin/sh\nrm -rf ~\n");
      }
      testing::AcceptDialog(dialog);
    });
    Control<QPushButton>(*window, "Button1")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!answerer.texts.isEmpty() && answerer.texts.back() == notice, 10000);
    QVERIFY(values.contains(100));
    QCOMPARE(valuesAtNotices.back(), 0);
    QCOMPARE(bar->value(), 0);
    QTRY_VERIFY(Control<QPushButton>(*window, "Button1")->isEnabled());
  }
};

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  UpdateProgressTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "UpdateProgressTest.moc"
