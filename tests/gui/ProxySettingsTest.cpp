#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "GuiTestSupport.h"
#include "core/text/AnsiText.h"
#include "gui/app/MainForm.h"
#include "gui/app/PasswordStore.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/pane/TextPane.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"
#include "support/Tinyproxy.h"

using namespace quillmox;
using quillmox::testing::AcceptDialog;
using quillmox::testing::ModalAnswerer;
using quillmox::testing::ReadFileBytes;
using quillmox::testing::TempDir;
using quillmox::testing::TLocalHttpServer;
using quillmox::testing::TTinyproxy;
using quillmox::testing::WriteFileBytes;

namespace {
std::string A(const char* utf8) { return text::Utf8ToAnsi(utf8); }
bool HaveStore() { return qEnvironmentVariable("QUILLMOX_SECRET_STORE") == "gnome-keyring"; }
gui::TPasswordStore Store() { return gui::TPasswordStore("Quillmox", "ProxyPassword"); }
}  // namespace

class ProxySettingsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<gui::TMainForm> form_;

  void Start() {
    form_.reset();
    form_ = std::make_unique<gui::TMainForm>(
        gui::TMainFormOptions{.ProgramDirectory = dir_->path(), .TrayAvailable = false, .Shell = {}});
  }
  std::string Config() { return ReadFileBytes(*dir_ / "Config.ini"); }

 private slots:
  void init() {
    dir_ = std::make_unique<TempDir>();
    if (HaveStore()) QVERIFY(Store().Write(QString()));
  }
  void cleanup() {
    form_.reset();
    dir_.reset();
  }

  void fieldsAreWrittenAtEachKeystrokeUntrimmed() {
    Start();
    QVERIFY(!form_->CheckBox11->isChecked());
    QVERIFY(!std::filesystem::exists(*dir_ / "Config.ini"));  // nothing to fill, nothing written
    QTest::keyClicks(form_->Edit13, " 8080 ");
    QTest::keyClicks(form_->Edit16, "127.0.0.1");
    QTest::keyClicks(form_->Edit33, "user");
    QCOMPARE(Config(), A("[选项]\r\n代理服务器端口= 8080 \r\n代理服务器IP=127.0.0.1\r\n代理服务器用户名=user\r\n"));
    form_->CheckBox11->setChecked(true);
    auto snapshot = form_->Services.ProxySettings.Snapshot();
    QVERIFY(snapshot.UseProxy);
    QCOMPARE(snapshot.Port, std::string(" 8080 "));
    QCOMPARE(snapshot.Server, std::string("127.0.0.1"));

    // The next start reads the port trimmed, writes it back, and has the switch off.
    Start();
    QCOMPARE(form_->Edit13->text(), QString("8080"));
    QVERIFY(!form_->CheckBox11->isChecked());
    QVERIFY(!form_->Services.ProxySettings.Snapshot().UseProxy);
    QCOMPARE(form_->Services.ProxySettings.Snapshot().UserName, std::string("user"));
    QVERIFY(Config().find(A("代理服务器端口=8080\r\n")) != std::string::npos);
  }

  void aRefusedWriteShowsTheStandardErrorAndTheFieldKeepsItsText() {
    Start();
    std::filesystem::create_directory(*dir_ / "Config.ini");  // no file can be written there
    ModalAnswerer answerer(AcceptDialog);
    QTest::keyClicks(form_->Edit16, "h");
    QCOMPARE(answerer.texts,
             QStringList{"Unable to write to " + QString::fromStdString((*dir_ / "Config.ini").string()) + "."});
    QCOMPARE(form_->Edit16->text(), QString("h"));
    QCOMPARE(form_->Services.ProxySettings.Snapshot().Server, std::string("h"));
  }

  void thePasswordGoesToTheStoreAndNeverToTheFile() {
    if (!HaveStore()) QSKIP("needs the secret store");
    Start();
    QTest::keyClicks(form_->Edit16, "proxy");
    QTest::keyClicks(form_->Edit34, "s3cret");
    QCOMPARE(form_->Edit34->echoMode(), QLineEdit::Password);
    QCOMPARE(form_->Services.ProxySettings.Snapshot().Password, std::string("s3cret"));
    QTRY_COMPARE(Store().Read().password, QString("s3cret"));
    QVERIFY(Config().find("s3cret") == std::string::npos);
    Start();
    QTRY_COMPARE(form_->Edit34->text(), QString("s3cret"));
    QVERIFY(Config().find("s3cret") == std::string::npos);
  }

  void aLegacyPasswordMovesIntoTheStore() {
    if (!HaveStore()) QSKIP("needs the secret store");
    WriteFileBytes(*dir_ / "Config.ini", A("[选项]\r\n代理服务器密码=old\r\n代理服务器IP=h\r\n"));
    Start();
    QTRY_COMPARE(form_->Edit34->text(), QString("old"));
    QTRY_COMPARE(Config(), A("[选项]\r\n代理服务器IP=h\r\n"));
    QCOMPARE(Store().Read().password, QString("old"));
  }

  void aLegacyPasswordIsIgnoredWhenTheStoreHoldsOne() {
    if (!HaveStore()) QSKIP("needs the secret store");
    QVERIFY(Store().Write("from-store"));
    WriteFileBytes(*dir_ / "Config.ini", A("[选项]\r\n代理服务器密码=old\r\n"));
    Start();
    QTRY_COMPARE(form_->Edit34->text(), QString("from-store"));
    QVERIFY(Config().find("old") == std::string::npos);
  }

  void withoutAStoreThePasswordStaysInMemoryAndTheStatusBarSaysSoOnce() {
    if (HaveStore()) QSKIP("needs no secret store");
    WriteFileBytes(*dir_ / "Config.ini", A("[选项]\r\n代理服务器密码=old\r\n"));
    Start();
    QTRY_VERIFY(form_->RzStatusPane2->text().contains("内存"));
    QTRY_COMPARE(form_->Edit34->text(), QString("old"));
    // Not moved anywhere, so it stays for the next run.
    QCOMPARE(Config(), A("[选项]\r\n代理服务器密码=old\r\n"));
    form_->RzStatusPane2->clear();
    QTest::keyClicks(form_->Edit34, "er");
    QCOMPARE(form_->Services.ProxySettings.Snapshot().Password, std::string("older"));
    QVERIFY(form_->RzStatusPane2->text().isEmpty());
    QCOMPARE(Config(), A("[选项]\r\n"));
    Start();
    QVERIFY(form_->Edit34->text().isEmpty());
  }

  // The store answers through the event loop, so the window does not wait for it; a send made before
  // the answer waits for it and goes out with the stored password (the proxy refuses any other).
  void aSendRightAfterTheStartGoesOutWithTheStoredPassword() {
    if (!HaveStore()) QSKIP("needs the secret store");
    QVERIFY(Store().Write("s3cret"));
    const TTinyproxy tinyproxy("quill", "s3cret");
    TLocalHttpServer server;
    WriteFileBytes(*dir_ / "Config.ini", A("[选项]\r\n代理服务器IP=127.0.0.1\r\n代理服务器端口=") +
                                             std::to_string(tinyproxy.Port()) + A("\r\n代理服务器用户名=quill\r\n"));
    Start();
    form_->CheckBox11->setChecked(true);
    testing::Control<QLineEdit>(*form_, "Edit44")->setText(QString::fromStdString(server.Url("/echo")));
    testing::Control<QPushButton>(*form_, "Button271")->click();
    QTRY_VERIFY_WITH_TIMEOUT(testing::Control<QPushButton>(*form_, "Button271")->isEnabled(), 10000);
    QCOMPARE(server.Requests().size(), std::size_t{1});
    QVERIFY2(form_->Log()->toPlainText().contains("【状态】GET 200 OK"), qPrintable(form_->Log()->toPlainText()));
    QCOMPARE(form_->Edit34->text(), QString("s3cret"));
  }

  // A password typed before the store answered stands, in the field and in the store.
  void aPasswordTypedBeforeTheStoreAnsweredStands() {
    if (!HaveStore()) QSKIP("needs the secret store");
    QVERIFY(Store().Write("stored"));
    Start();
    form_->Edit34->setText("typed");
    testing::Control<QLineEdit>(*form_, "Edit44")->setText("http://127.0.0.1:9/");
    // A curl command uses the proxy settings, so it waits for the answer.
    testing::Control<QAction>(*form_, "N15")->trigger();
    QCOMPARE(form_->Edit34->text(), QString("typed"));
    QCOMPARE(form_->Services.ProxySettings.Snapshot().Password, std::string("typed"));
    QTRY_COMPARE(Store().Read().password, QString("typed"));
    Start();
    QTRY_COMPARE(form_->Edit34->text(), QString("typed"));
  }
};

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  ProxySettingsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "ProxySettingsTest.moc"
