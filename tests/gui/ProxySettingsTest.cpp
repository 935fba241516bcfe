#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "GuiTestSupport.h"
#include "core/text/AnsiText.h"
#include "gui/app/PasswordStore.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/pane/TextPane.h"
#include "gui/window/MainForm.h"
#include "support/LocalHttpServer.h"
#include "support/Tinyproxy.h"

using namespace quillmox;
using quillmox::testing::AcceptDialog;
using quillmox::testing::ModalAnswerer;
using quillmox::testing::ReadFileBytes;
using quillmox::testing::TLocalHttpServer;
using quillmox::testing::TTinyproxy;
using quillmox::testing::WriteFileBytes;

namespace {
std::string A(const char* utf8) { return text::Utf8ToAnsi(utf8); }
// The environment decides: unset or any other value counts as no store.
bool HaveStore() { return qEnvironmentVariable("QUILLMOX_SECRET_STORE") == "gnome-keyring"; }
gui::TPasswordStore Store() { return gui::TPasswordStore("Quillmox", "ProxyPassword"); }
}  // namespace

class ProxySettingsTest : public QObject {
  Q_OBJECT

  // A window over a folder of its own for each test; Start() opens it anew over the same files.
  std::unique_ptr<testing::TTestWindow> window_;

  void Start() { window_->Open(); }
  std::string Config() const { return ReadFileBytes(*window_ / "Config.ini"); }
  // The page's controls and the status bar, by the names they carry.
  QLineEdit* Field(const char* name) const { return window_->Control<QLineEdit>(name); }
  QCheckBox* UseProxy() const { return window_->Control<QCheckBox>("CheckBox11"); }
  QLabel* StatusPane() const { return window_->Control<QLabel>("RzStatusPane2"); }
  request::ProxySettings Published() const { return (*window_)->Services.ProxySettings.Snapshot(); }

 private slots:
  void init() {
    window_ = std::make_unique<testing::TTestWindow>();
    if (HaveStore()) QVERIFY(Store().Write(QString()));
  }
  void cleanup() { window_.reset(); }

  void fieldsAreWrittenAtEachKeystrokeUntrimmed() {
    Start();
    QVERIFY(!UseProxy()->isChecked());
    QVERIFY(!std::filesystem::exists(*window_ / "Config.ini"));  // nothing to fill, nothing written
    QTest::keyClicks(Field("Edit13"), " 8080 ");
    QTest::keyClicks(Field("Edit16"), "127.0.0.1");
    QTest::keyClicks(Field("Edit33"), "user");
    QCOMPARE(Config(), A("[选项]\r\n代理服务器端口= 8080 \r\n代理服务器IP=127.0.0.1\r\n代理服务器用户名=user\r\n"));
    UseProxy()->setChecked(true);
    auto snapshot = Published();
    QVERIFY(snapshot.UseProxy);
    QCOMPARE(snapshot.Port, std::string(" 8080 "));
    QCOMPARE(snapshot.Server, std::string("127.0.0.1"));

    // The next start reads the port trimmed, writes it back, and has the switch off.
    Start();
    QCOMPARE(Field("Edit13")->text(), QString("8080"));
    QVERIFY(!UseProxy()->isChecked());
    QVERIFY(!Published().UseProxy);
    QCOMPARE(Published().UserName, std::string("user"));
    QVERIFY(Config().find(A("代理服务器端口=8080\r\n")) != std::string::npos);
  }

  void aRefusedWriteShowsTheStandardErrorAndTheFieldKeepsItsText() {
    Start();
    std::filesystem::create_directory(*window_ / "Config.ini");  // no file can be written there
    ModalAnswerer answerer(AcceptDialog);
    QTest::keyClicks(Field("Edit16"), "h");
    QCOMPARE(answerer.texts,
             QStringList{"Unable to write to " + QString::fromStdString((*window_ / "Config.ini").string()) + "."});
    QCOMPARE(Field("Edit16")->text(), QString("h"));
    QCOMPARE(Published().Server, std::string("h"));
  }

  void thePasswordGoesToTheStoreAndNeverToTheFile() {
    if (!HaveStore()) QSKIP("needs the secret store");
    Start();
    QTest::keyClicks(Field("Edit16"), "proxy");
    QTest::keyClicks(Field("Edit34"), "s3cret");
    QCOMPARE(Field("Edit34")->echoMode(), QLineEdit::Password);
    QCOMPARE(Published().Password, std::string("s3cret"));
    QTRY_COMPARE(Store().Read().password, QString("s3cret"));
    QVERIFY(Config().find("s3cret") == std::string::npos);
    Start();
    QTRY_COMPARE(Field("Edit34")->text(), QString("s3cret"));
    QVERIFY(Config().find("s3cret") == std::string::npos);
  }

  void aLegacyPasswordMovesIntoTheStore() {
    if (!HaveStore()) QSKIP("needs the secret store");
    WriteFileBytes(*window_ / "Config.ini", A("[选项]\r\n代理服务器密码=old\r\n代理服务器IP=h\r\n"));
    Start();
    QTRY_COMPARE(Field("Edit34")->text(), QString("old"));
    QTRY_COMPARE(Config(), A("[选项]\r\n代理服务器IP=h\r\n"));
    QCOMPARE(Store().Read().password, QString("old"));
  }

  void aLegacyPasswordIsIgnoredWhenTheStoreHoldsOne() {
    if (!HaveStore()) QSKIP("needs the secret store");
    QVERIFY(Store().Write("from-store"));
    WriteFileBytes(*window_ / "Config.ini", A("[选项]\r\n代理服务器密码=old\r\n"));
    Start();
    QTRY_COMPARE(Field("Edit34")->text(), QString("from-store"));
    QVERIFY(Config().find("old") == std::string::npos);
  }

  void withoutAStoreThePasswordStaysInMemoryAndTheStatusBarSaysSoOnce() {
    if (HaveStore()) QSKIP("needs no secret store");
    WriteFileBytes(*window_ / "Config.ini", A("[选项]\r\n代理服务器密码=old\r\n"));
    Start();
    QTRY_VERIFY(StatusPane()->text().contains("内存"));
    QTRY_COMPARE(Field("Edit34")->text(), QString("old"));
    // Not moved anywhere, so it stays for the next run.
    QCOMPARE(Config(), A("[选项]\r\n代理服务器密码=old\r\n"));
    StatusPane()->clear();
    QTest::keyClicks(Field("Edit34"), "er");
    QCOMPARE(Published().Password, std::string("older"));
    QVERIFY(StatusPane()->text().isEmpty());
    QCOMPARE(Config(), A("[选项]\r\n"));
    Start();
    QVERIFY(Field("Edit34")->text().isEmpty());
  }

  // The store answers through the event loop, so the window does not wait for it; a send made before
  // the answer waits for it and goes out with the stored password (the proxy refuses any other).
  void aSendRightAfterTheStartGoesOutWithTheStoredPassword() {
    if (!HaveStore()) QSKIP("needs the secret store");
    QVERIFY(Store().Write("s3cret"));
    const TTinyproxy tinyproxy("quill", "s3cret");
    TLocalHttpServer server;
    WriteFileBytes(*window_ / "Config.ini", A("[选项]\r\n代理服务器IP=127.0.0.1\r\n代理服务器端口=") +
                                                std::to_string(tinyproxy.Port()) + A("\r\n代理服务器用户名=quill\r\n"));
    Start();
    UseProxy()->setChecked(true);
    Field("Edit44")->setText(QString::fromStdString(server.Url("/echo")));
    auto* submit = window_->Control<QPushButton>("Button271");
    submit->click();
    QTRY_VERIFY_WITH_TIMEOUT(submit->isEnabled(), 10000);
    QCOMPARE(server.Requests().size(), std::size_t{1});
    const QString log = window_->Log()->toPlainText();
    QVERIFY2(log.contains("【状态】GET 200 OK"), qPrintable(log));
    QCOMPARE(Field("Edit34")->text(), QString("s3cret"));
  }

  // A password typed before the store answered stands, in the field and in the store.
  void aPasswordTypedBeforeTheStoreAnsweredStands() {
    if (!HaveStore()) QSKIP("needs the secret store");
    QVERIFY(Store().Write("stored"));
    Start();
    Field("Edit34")->setText("typed");
    Field("Edit44")->setText("http://127.0.0.1:9/");
    // A curl command uses the proxy settings, so it waits for the answer.
    window_->Control<QAction>("N15")->trigger();
    QCOMPARE(Field("Edit34")->text(), QString("typed"));
    QCOMPARE(Published().Password, std::string("typed"));
    QTRY_COMPARE(Store().Read().password, QString("typed"));
    Start();
    QTRY_COMPARE(Field("Edit34")->text(), QString("typed"));
  }

  // Tab reaches the page's controls after the result panes, the proxy group's (the type beside the
  // port), the answer setting on its edge and the connection button before the AES group's (the
  // lists that cannot change are left out), then those of the certificates and time limits, then
  // the status bar's link.
  void inTabOrderThePageFollowsTheResultPanes() {
    Start();
    (*window_)->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_->get()));
    window_->Control<QTabWidget>("RzPageControl24")->setCurrentWidget(window_->Control<QWidget>("TabSheet1"));
    const QStringList order = testing::TabOrder(**window_);
    const QStringList certificatesAndLimits{
        "EditCaFile",         "ButtonCaFile",  "CheckBoxInsecure", "EditClientCertificate", "ButtonClientCertificate",
        "EditClientPassword", "EditClientKey", "ButtonClientKey",  "EditConnectTimeout",    "EditReadTimeout",
        "EditMaxTime"};
    QCOMPARE(order.mid(order.indexOf("Memo41")),
             (QStringList{"Memo41", "CheckBox11", "Edit16", "Edit13", "ComboBox5", "Edit33", "Edit34",
                          "CheckBoxAutoCharset", "ToolButtonConnection", "ComboBox4", "Edit3", "Edit4", "ComboBox2"} +
              certificatesAndLimits + QStringList{"CheckBoxSaveHistory", "RzStatusPane3"}));
  }
};

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  // qExec runs the private slots as tests, with init() and cleanup() around each; widgets need the
  // application object above first.
  ProxySettingsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "ProxySettingsTest.moc"
