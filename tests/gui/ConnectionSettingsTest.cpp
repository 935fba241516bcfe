// The settings page's group 证书与超时 in the real window (offscreen) against real peers: its fields
// kept in Config.ini as typed and nothing written while they are filled, each setting reaching the
// runs and named on their status lines, and the status bar's offer to trust a refused certificate,
// which keeps it in KnownCerts.txt only when the user says yes.
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "GuiTestSupport.h"
#include "RequestFormControls.h"
#include "core/request/DveThread.h"
#include "core/request/MyQQ.h"
#include "core/text/AnsiText.h"
#include "gui/app/ConnectionSettingsGroup.h"
#include "gui/app/PasswordStore.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/request/CertificateTrust.h"
#include "gui/window/MainForm.h"
#include "support/LocalHttpServer.h"
#include "support/TestCertificates.h"

using namespace quillmox;
using quillmox::testing::ModalAnswerer;
using quillmox::testing::ReadFileBytes;
using quillmox::testing::TLocalHttpServer;

namespace {

// Config.ini is compared as raw bytes, so expected text written here in UTF-8 has to be turned
// into the program's ANSI encoding first.
std::string A(const char* utf8) { return text::Utf8ToAnsi(utf8); }
// An unset variable reads as an empty string and gives false, and the steps that need a secret
// store are then left out.
bool HaveStore() { return qEnvironmentVariable("QUILLMOX_SECRET_STORE") == "gnome-keyring"; }
// Names the same entry the window keeps the client certificate's password under, so a test can
// empty it beforehand and read back what the window wrote.
gui::TPasswordStore Store() { return gui::TPasswordStore("Quillmox", "ClientCertificatePassword"); }

// Presses the message box's button of that kind.
std::function<void(QWidget*)> Press(QMessageBox::StandardButton which) {
  // The returned function holds its own copy of the button kind, so it can outlive this call. A
  // dialog that is no message box, or has no such button, is left as it is.
  return [which](QWidget* dialog) {
    if (auto* box = qobject_cast<QMessageBox*>(dialog); box != nullptr && box->button(which) != nullptr) {
      box->button(which)->click();
    }
  };
}

}  // namespace

// Each test gets a new window from init, and most drive it through Send, which returns the status
// line to compare. A window opened a second time within one test stands for a restart of the
// program: it reads back what the first one kept.
class ConnectionSettingsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<quillmox::testing::TTestWindow> window_;
  // Made once with the test object, so the servers of all tests use the same certificates and
  // keys.
  const quillmox::testing::TTestCertificates certificates_;

  QLineEdit* Field(const char* name) const { return window_->Control<QLineEdit>(name); }
  QCheckBox* Insecure() const { return window_->Control<QCheckBox>("CheckBoxInsecure"); }
  gui::TCertificateTrustButton* TrustButton() const {
    return window_->Control<gui::TCertificateTrustButton>("ButtonTrustCertificate");
  }
  // Reads the file's bytes instead of parsing it, so that line ends, encoding and the order of the
  // keys are part of the comparison.
  std::string Config() const { return ReadFileBytes(*window_ / "Config.ini"); }

  // One submission of `url`; the status line of its one send once the run has ended.
  QString Send(const std::string& url) {
    const quillmox::testing::TRequestFormControls ui(**window_);
    // Emptied first, so the status line found below can't be one of an earlier send.
    window_->Log()->clear();
    ui.Edit44->setText(QString::fromStdString(url));
    ui.Button271->click();
    // The macro leaves its function with a plain return on failure, which a function returning
    // QString doesn't allow, hence the lambda. After a timeout the test counts as failed, but Send
    // still goes on and reads the log as it stands.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(ui.SubmitButtonsEnabled(), 20000); }();
    const QStringList log = window_->LogLines();
    for (const QString& line : log) {
      // The mark 【状态】 is four characters long, so mid(4) returns what follows it.
      if (line.startsWith("【状态】")) return line.mid(4);
    }
    // Returns the whole log instead, so that the caller's comparison fails with something to read.
    return "(no status line) " + log.join('\n');
  }

 private slots:
  void init() {
    // Has to come before the window opens, since a password left by an earlier test would
    // otherwise be filled into its field.
    if (HaveStore()) QVERIFY(Store().Write(QString()));
    window_ = std::make_unique<quillmox::testing::TTestWindow>();
    window_->Open();
  }
  void cleanup() {
    // Waits for the running threads to end before the window they report to is destroyed.
    QTRY_COMPARE_WITH_TIMEOUT(request::TDveThread::Running(), 0, 10000);
    window_.reset();
  }

  void fieldsAreKeptAsTypedAndFillingWritesNothing() {
    QVERIFY(!std::filesystem::exists(*window_ / "Config.ini"));  // nothing to fill, nothing written
    // The defaults appear as placeholders only; the fields themselves stay empty, which keeps a
    // default apart from a typed value.
    QCOMPARE(Field("EditConnectTimeout")->placeholderText(), QString("6000"));
    QCOMPARE(Field("EditReadTimeout")->placeholderText(), QString("4000"));
    QCOMPARE(Field("EditMaxTime")->placeholderText(), QString("不限"));
    QTest::keyClicks(Field("EditCaFile"), "/etc/intranet/ca.pem");
    Insecure()->setChecked(true);
    QTest::keyClicks(Field("EditClientCertificate"), "me.p12");
    QTest::keyClicks(Field("EditClientPassword"), "p12-Secret");
    QTest::keyClicks(Field("EditMaxTime"), "30000");
    QTest::keyClicks(Field("EditReadTimeout"), "x9000");  // the letter is refused as it is typed
    // The keys stand in the order in which the fields were filled above. The connect timeout was
    // not touched and so has no line.
    const std::string written =
        A("[选项]\r\nCA文件=/etc/intranet/ca.pem\r\n不验证证书=1\r\n客户端证书=me.p12\r\n"
          "总时限=30000\r\n读取时限=9000\r\n");
    QCOMPARE(Config(), written);  // the password went to the secret store, not here

    window_->Open();
    QCOMPARE(Field("EditCaFile")->text(), QString("/etc/intranet/ca.pem"));
    QVERIFY(Insecure()->isChecked());
    QCOMPARE(Field("EditClientCertificate")->text(), QString("me.p12"));
    QCOMPARE(Field("EditMaxTime")->text(), QString("30000"));
    QCOMPARE(Field("EditConnectTimeout")->text(), QString());
    // Filling the fields at the second start must not count as typing: the file is still the same,
    // byte for byte.
    QCOMPARE(Config(), written);
  }

  // The client certificate's password lives in the secret store, as the proxy's does; without one,
  // in memory for the run.
  void theClientCertificatesPasswordIsKeptInTheSecretStore() {
    QTest::keyClicks(Field("EditClientPassword"), "p12-Secret");
    QVERIFY(!std::filesystem::exists(*window_ / "Config.ini"));
    // Holds with and without a secret store: the group hands the typed password to the options of
    // a run directly.
    request::TMyQQOptions options;
    window_->Control<gui::TConnectionSettingsGroup>("GroupBoxTls")->ApplyTo(options);
    QCOMPARE(options.Tls.ClientCertificate.Password, std::string("p12-Secret"));
    if (!HaveStore()) QSKIP("needs the secret store");
    // Polled, as the password need not have reached the store when the key clicks return; the same
    // goes for reading it after the restart.
    QTRY_COMPARE(Store().Read().password, QString("p12-Secret"));
    window_->Open();
    QTRY_COMPARE(Field("EditClientPassword")->text(), QString("p12-Secret"));
  }

  void eachSettingReachesTheRunAndItsStatusLine() {
    TLocalHttpServer selfSigned(certificates_.SelfSignedCertificate(), certificates_.SelfSignedKey());
    QVERIFY(Send(selfSigned.Url("/echo")).startsWith("GET 失败：证书验证失败：自签名证书"));
    Insecure()->setChecked(true);
    const QString unverified = Send(selfSigned.Url("/echo"));
    QVERIFY2(unverified.startsWith("GET 200 OK · ") && unverified.endsWith(" 字节 · 未验证证书"),
             qPrintable(unverified));
    // Switched back so that the next send really checks the server's certificate against the CA
    // file.
    Insecure()->setChecked(false);

    TLocalHttpServer authority(certificates_.ServerCertificate(), certificates_.ServerKey());
    Field("EditCaFile")->setText(QString::fromStdString(certificates_.CaCertificate().string()));
    const QString ca = Send(authority.Url("/echo"));
    // The field holds the full path, while the status line names just the file.
    QVERIFY2(ca.endsWith(" 字节 · CA 文件 ca.pem"), qPrintable(ca));
    Field("EditCaFile")->clear();

    TLocalHttpServer plain;
    Field("EditMaxTime")->setText("1000");
    Field("EditConnectTimeout")->setText("6000");  // the default: not named
    // The answer's head arrives in time and its slow body does not, so the line carries both the
    // 200 and the failure by the total limit.
    const QString limited = Send(plain.Url("/trickle/200"));
    QVERIFY2(limited.startsWith("GET 200 OK，失败：超过总时限：1000 ms 内未完成 · "), qPrintable(limited));
    QVERIFY2(limited.endsWith(" · 总时限 1000 ms"), qPrintable(limited));
  }

  void aRefusedCertificateIsOfferedAndKeptOnlyOnYes() {
    TLocalHttpServer selfSigned(certificates_.SelfSignedCertificate(), certificates_.SelfSignedKey());
    QVERIFY(!TrustButton()->isVisible());
    (*window_)->show();
    QVERIFY(Send(selfSigned.Url("/echo")).startsWith("GET 失败：证书验证失败：自签名证书"));
    // A widget is visible only when its window is, which is why the window was shown before the
    // send.
    QTRY_VERIFY(TrustButton()->isVisible());
    // Copied before the button is clicked, as the values are still needed once the offer is gone.
    const request::TPeerCertificate offered = TrustButton()->Offered();
    QCOMPARE(offered.HostPort, "127.0.0.1:" + std::to_string(selfSigned.Port()));
    QCOMPARE(offered.Subject, std::string("CN=127.0.0.1"));
    const std::filesystem::path known = *window_ / "KnownCerts.txt";
    {
      // Must exist before the click, which opens the message box; the block ends its life before
      // the next answerer is made.
      ModalAnswerer no(Press(QMessageBox::No));
      TrustButton()->click();
      QCOMPARE(no.titles, QStringList{"信任证书"});
      QVERIFY2(no.texts[0].contains(QString::fromStdString(offered.Sha256)), qPrintable(no.texts[0]));
      QVERIFY2(no.texts[0].contains("主题：CN=127.0.0.1"), qPrintable(no.texts[0]));
    }
    QVERIFY(!std::filesystem::exists(known));
    // Saying no leaves the offer standing, so the same button can be clicked again below.
    QVERIFY(TrustButton()->isVisible());
    {
      ModalAnswerer yes(Press(QMessageBox::Yes));
      TrustButton()->click();
      QCOMPARE(yes.titles.size(), 1);
    }
    // One line for each certificate: host and port, fingerprint and subject, parted by spaces and
    // ended by CR LF.
    QCOMPARE(ReadFileBytes(known), offered.HostPort + " " + offered.Sha256 + " CN=127.0.0.1\r\n");
    QVERIFY(!TrustButton()->isVisible());
    // The same server that was refused above is now accepted by its fingerprint, and the status
    // line says so.
    const QString trusted = Send(selfSigned.Url("/echo"));
    QVERIFY2(trusted.startsWith("GET 200 OK · ") && trusted.endsWith(" 字节 · 证书按指纹信任"), qPrintable(trusted));
    QVERIFY(!TrustButton()->isVisible());
  }
};

int main(int argc, char** argv) {
  // Has to be made before the first widget; the windows follow later, in init.
  gui::TQuillmoxApplication application(argc, argv);
  ConnectionSettingsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "ConnectionSettingsTest.moc"
