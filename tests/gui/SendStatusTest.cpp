// What a send did, shown in the real window (offscreen) against real peers: the status line after
// each answer, an error status's own body, the Response entry's status and times, the status bar.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "GuiTestSupport.h"
#include "RequestFormControls.h"
#include "core/request/DveThread.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/request/WorkerBridge.h"
#include "gui/window/MainForm.h"
#include "support/CaptureServer.h"
#include "support/LocalHttpServer.h"
#include "support/TestCertificates.h"
#include "support/Tinyproxy.h"

using namespace quillmox;
using quillmox::testing::TLocalHttpServer;

class SendStatusTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TLocalHttpServer> server_;
  quillmox::testing::TTestWindow window_;
  const QString kSep = QString(76, u'-');

  quillmox::testing::TRequestFormControls Ui() const { return quillmox::testing::TRequestFormControls(*window_); }
  bool AllEnabled() const { return Ui().SubmitButtonsEnabled(); }
  QStringList Log() const { return window_.LogLines(); }
  QString StatusBar() const { return window_.Control<QLabel>("RzStatusPane2")->text(); }
  static QString Url(const std::string& url) { return QString::fromStdString(url); }

  // One submission of `url` from `button`; the log's lines once the run has ended.
  QStringList Submit(const QString& url, QPushButton* button = nullptr) {
    const auto ui = Ui();
    window_.Log()->clear();
    ui.Edit44->setText(url);
    (button != nullptr ? button : ui.Button271)->click();
    [&] { QTRY_VERIFY_WITH_TIMEOUT(AllEnabled(), 20000); }();
    return Log();
  }

  // The lines of one send: URL, parameters, the status line, the empty answer, what follows.
  static void CheckFailedSend(const QStringList& log, const QString& status, const QStringList& after = {}) {
    QVERIFY2(log.size() == 5 + after.size(), qPrintable(log.join('\n')));
    QVERIFY2(log[2].startsWith("【状态】" + status), qPrintable(log[2]));
    QCOMPARE(log[3], QString("【返回】"));
    QCOMPARE(log.mid(4, after.size()), after);
    QCOMPARE(log.last(), QString(76, u'-'));
  }

 private slots:
  void init() {
    server_ = std::make_unique<TLocalHttpServer>();
    window_.Open();
  }
  void cleanup() {
    QTRY_COMPARE_WITH_TIMEOUT(request::TDveThread::Running(), 0, 10000);
    window_.Close();
    server_.reset();
  }

  void aClosedPortSaysTheConnectionWasRefused() {
    int port = 0;
    {
      // Borrows a port number: the server closes at the end of this block, so the port was just in
      // use but nobody listens on it now.
      quillmox::testing::TCaptureServer gone;
      port = gone.Port();
    }
    const QString peer = QString("127.0.0.1:%1").arg(port);
    CheckFailedSend(Submit("http://" + peer + "/"), "GET 失败：连接被拒绝 (" + peer + ") · ");
    QVERIFY2(StatusBar().startsWith("完成 1 次：0 成功，1 失败，用时 "), qPrintable(StatusBar()));
    QVERIFY2(StatusBar().contains(" · 最后：GET 失败：连接被拒绝 (" + peer + ")"), qPrintable(StatusBar()));
  }

  void aSilentServerSaysTheReadTimedOut() {
    window_->SubmitRuns->SessionOptions.ReadTimeout = std::chrono::milliseconds(300);
    CheckFailedSend(Submit(Url(server_->Url("/silent"))), "GET 失败：读取超时：300 ms 内未收到任何数据 · ");
  }

  void aSelfSignedCertificateIsNamed() {
    const quillmox::testing::TTestCertificates certificates;
    TLocalHttpServer tls(certificates.SelfSignedCertificate(), certificates.SelfSignedKey());
    CheckFailedSend(Submit(Url(tls.Url("/echo"))), "GET 失败：证书验证失败：自签名证书 (self-signed certificate) · ");
    // The certificate is turned down during the TLS handshake, before a request is sent.
    QVERIFY(tls.Requests().empty());
  }

  void errorStatusesShowTheirOwnBodyAfterTheStatusLine() {
    const auto ui = Ui();
    CheckFailedSend(Submit(Url(server_->Url("/status/404"))), "GET 404 Not Found · ", {"【错误内容】error body 404"});
    QVERIFY2(Log()[2].endsWith(" · 14 字节"), qPrintable(Log()[2]));
    CheckFailedSend(Submit(Url(server_->Url("/status/500"))), "GET 500 Internal Server Error · ",
                    {"【错误内容】error body 500"});
    // The converted button reads the error body from UTF-8, as it reads an answer.
    server_->SetBytes("utf8", "\xE4\xB8\xAD\xE6\x96\x87\r\nsecond line");
    CheckFailedSend(Submit(Url(server_->Url("/error/500/utf8")), ui.Button281), "GET 500 Internal Server Error · ",
                    {"【错误内容】中文", "second line"});
    QVERIFY2(StatusBar().startsWith("完成 1 次：0 成功，1 失败，用时 "), qPrintable(StatusBar()));
  }

  void aRedirectLoopSaysSo() {
    CheckFailedSend(Submit(Url(server_->Url("/loop"))), "GET 失败：跳转超过 15 次 · ");
    // The first request plus 15 followed redirects make 16; the redirect in the last answer is not
    // followed.
    QCOMPARE(server_->Requests().size(), std::size_t{16});
  }

  void aProxyWithAWrongPasswordIsTold() {
    quillmox::testing::TTinyproxy tinyproxy("quill", "s3cret");
    const quillmox::testing::TTestCertificates certificates;
    TLocalHttpServer tls(certificates.ServerCertificate(), certificates.ServerKey());
    window_.Control<QLineEdit>("Edit16")->setText("127.0.0.1");
    window_.Control<QLineEdit>("Edit13")->setText(QString::number(tinyproxy.Port()));
    window_.Control<QLineEdit>("Edit33")->setText("quill");
    window_.Control<QLineEdit>("Edit34")->setText("wrong");
    window_.Control<QCheckBox>("CheckBox11")->setChecked(true);
    const QString proxy = QString("经代理 127.0.0.1:%1").arg(tinyproxy.Port());
    // A plain request: the proxy answers it itself, and its page says why.
    const QStringList plain = Submit(Url(server_->Url("/echo")));
    QVERIFY2(plain.size() > 5, qPrintable(plain.join('\n')));
    QVERIFY2(plain[2].startsWith("【状态】GET 401 Unauthorized · " + proxy + " · "), qPrintable(plain[2]));
    QCOMPARE(plain[3], QString("【返回】"));
    QVERIFY2(plain[4].startsWith("【错误内容】"), qPrintable(plain[4]));
    QVERIFY2(plain.join('\n').contains("Unauthorized"), qPrintable(plain.join('\n')));
    // An https request: the proxy refuses the tunnel.
    CheckFailedSend(Submit(Url(tls.Url("/echo"))),
                    "GET 失败：代理服务器拒绝：代理用户名或密码不对 (401) · " + proxy + " · ");
    QVERIFY(server_->Requests().empty());
    QVERIFY(tls.Requests().empty());
  }

  void aMissingUploadFileNamesItsPath() {
    const auto ui = Ui();
    ui.RzComboBox36->setCurrentIndex(1);
    ui.Memo38->setPlainText("f=#files#");
    ui.Edit1->setText("/nonexistent/上传.rar");
    CheckFailedSend(Submit(Url(server_->Url("/echo"))), "POST 失败：上传文件无法打开：/nonexistent/上传.rar");
    QCOMPARE(Log()[2], QString("【状态】POST 失败：上传文件无法打开：/nonexistent/上传.rar"));
    QVERIFY(server_->Requests().empty());
  }

  void aBadTokenShowsItsCauseUnderTheErrorEntry() {
    const auto ui = Ui();
    ui.Memo38->setPlainText("n=#rdx#");
    QCOMPARE(Submit(Url(server_->Url("/echo?"))), (QStringList{"〖报错〗提交http/s请求异常，请检查后重新提交",
                                                               "原因：'x' is not a valid integer value", kSep}));
    QVERIFY2(StatusBar().contains("〖报错〗'x' is not a valid integer value"), qPrintable(StatusBar()));
  }

  // Successes have their line too; the Response entry of the last send is framed by its status
  // line and phase times; the status bar ends with the run's total.
  void successesTheResponseEntryAndTheRunsTotal() {
    const auto ui = Ui();
    server_->SetBytes("page", "<p>compressed by the server</p>", "text/html");
    ui.Memo38->setPlainText("#xhs1##xhe3#");
    ui.RzCheckBox1->setChecked(true);
    const QStringList log = Submit(Url(server_->Url("/count/")));
    QVERIFY2(log.size() > 20, qPrintable(log.join('\n')));
    QVERIFY2(log[2].startsWith("【状态】GET 200 OK · 跳转 1 次 · ") && log[2].endsWith(" · 7 字节"),
             qPrintable(log[2]));
    QCOMPARE(log[3], QString("【返回】1|arrived"));
    QVERIFY2(log[7].startsWith("【状态】GET 200 OK · 跳转 2 次 · "), qPrintable(log[7]));
    QCOMPARE(log[15], log[12]);
    QVERIFY(log[16].startsWith("【Response】"));
    const qsizetype times = log.size() - 2;
    QVERIFY2(log[times].startsWith("【耗时】域名解析 ") && log[times].contains(" · 合计 "), qPrintable(log[times]));
    QCOMPARE(log[times - 1], QString());  // the header text's own last line break
    QCOMPARE(log.last(), kSep);
    QVERIFY2(StatusBar().startsWith("完成 3 次：3 成功，0 失败，用时 "), qPrintable(StatusBar()));
    QVERIFY2(StatusBar().endsWith(log[12].mid(4)), qPrintable(StatusBar()));

    // An answer the server compressed reads as text, and the line says it was decoded.
    ui.Memo38->clear();
    ui.RzCheckBox1->setChecked(false);
    const QStringList page = Submit(Url(server_->Url("/bytes/page")));
    QVERIFY2(page[2].contains(" · br ") && page[2].endsWith(" → 31 字节"), qPrintable(page[2]));
    QCOMPARE(page[3], QString("【返回】<p>compressed by the server</p>"));
  }
};

int main(int argc, char** argv) {
  // Has to exist before init creates the first form, and outlives the test object.
  gui::TQuillmoxApplication application(argc, argv);
  SendStatusTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "SendStatusTest.moc"
