// The settings page's proxy type and connection group in the real window (offscreen): Config.ini
// holds a choice only once the user made it, and the window's sends go as chosen, against real
// peers (a SOCKS5 server, an HTTP/2 server, the test server's /peer route).
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "GuiTestSupport.h"
#include "RequestFormControls.h"
#include "core/request/DveThread.h"
#include "core/text/AnsiText.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/window/MainForm.h"
#include "support/LocalHttpServer.h"
#include "support/PortProgram.h"
#include "support/TempDir.h"

using namespace quillmox;
using quillmox::testing::ReadFileBytes;

class NetworkSettingsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<testing::TTestWindow> window_;

  QComboBox* List(const char* name) const { return window_->Control<QComboBox>(name); }
  QAction* Item(const char* name) const { return window_->Control<QAction>(name); }
  std::string Config() const {
    const std::filesystem::path file = *window_ / "Config.ini";
    return std::filesystem::exists(file) ? ReadFileBytes(file) : std::string();
  }
  // A user's choice: the list's item as a click on it makes it.
  static void Choose(QComboBox* list, int index) {
    list->setCurrentIndex(index);
    emit list->activated(index);
  }
  // The status lines of one submission of `url` from the first button.
  QStringList StatusLines(const QString& url, int repeat = 1) const {
    const testing::TRequestFormControls ui(**window_);
    window_->Log()->clear();
    ui.Edit44->setText(url);
    ui.Edit46->setText(QString::number(repeat));
    ui.Button271->click();
    [&] { QTRY_VERIFY_WITH_TIMEOUT(ui.SubmitButtonsEnabled(), 20000); }();
    return window_->LogLines().filter(QStringLiteral("【状态】"));
  }

 private slots:
  void init() {
    window_ = std::make_unique<testing::TTestWindow>();
    window_->Open();
  }
  void cleanup() {
    QTRY_COMPARE_WITH_TIMEOUT(request::TDveThread::Running(), 0, 10000);
    window_.reset();
  }

  // The defaults are the program's own, and nothing of them is written.
  void theDefaultsWriteNothing() {
    QCOMPARE(List("ComboBox5")->currentText(), QString("HTTP"));
    QVERIFY(Item("ActionHttp11")->isChecked());
    QVERIFY(!Item("ActionReuseConnections")->isChecked());
    QCOMPARE(Config(), std::string());
    QCOMPARE((*window_)->Services.ProxySettings.Snapshot().Type, request::TProxyType::Http);
  }

  void choicesAreKeptInConfigIni() {
    Choose(List("ComboBox5"), 1);
    Item("ActionHttp2PriorKnowledge")->trigger();
    Item("ActionReuseConnections")->trigger();
    QCOMPARE(Config(),
             text::Utf8ToAnsi("[选项]\r\n代理类型=SOCKS5\r\nHTTP版本=http2-prior-knowledge\r\n复用连接=1\r\n"));
    QCOMPARE((*window_)->Services.ProxySettings.Snapshot().Type, request::TProxyType::Socks5Hostname);
    // The next start reads them back, and writes nothing for it.
    window_->Open();
    QCOMPARE(List("ComboBox5")->currentText(), QString("SOCKS5"));
    QVERIFY(Item("ActionHttp2PriorKnowledge")->isChecked());
    QVERIFY(!Item("ActionHttp11")->isChecked());
    QVERIFY(Item("ActionReuseConnections")->isChecked());
    QCOMPARE(window_->Control<QWidget>("ToolButtonConnection")->toolTip(),
             QString("连接设置：HTTP/2（含明文 h2c） · 复用连接"));
    QCOMPARE((*window_)->Services.Connection.HttpVersion, request::THttpVersion::Http2PriorKnowledge);
    QVERIFY((*window_)->Services.Connection.ReuseConnections);
    QCOMPARE((*window_)->Services.ProxySettings.Snapshot().Type, request::TProxyType::Socks5Hostname);
    QCOMPARE(Config(),
             text::Utf8ToAnsi("[选项]\r\n代理类型=SOCKS5\r\nHTTP版本=http2-prior-knowledge\r\n复用连接=1\r\n"));
  }

  void sendsGoThroughASocksProxyOnOneConnection() {
    const testing::TLocalHttpServer server;
    const testing::TSocksServer socks("quill", "s3cret");
    window_->Control<QLineEdit>("Edit16")->setText("127.0.0.1");
    window_->Control<QLineEdit>("Edit13")->setText(QString::number(socks.Port()));
    window_->Control<QLineEdit>("Edit33")->setText("quill");
    window_->Control<QLineEdit>("Edit34")->setText("s3cret");
    Choose(List("ComboBox5"), 1);
    window_->Control<QCheckBox>("CheckBox11")->setChecked(true);
    Item("ActionReuseConnections")->trigger();
    const QString proxy = QString("经代理 socks5h://127.0.0.1:%1").arg(socks.Port());
    const QStringList lines = StatusLines(QString::fromStdString(server.Url("/peer")), 3);
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines[0].startsWith("【状态】GET 200 OK · " + proxy + " · 新建连接 · "), qPrintable(lines[0]));
    QVERIFY2(lines[2].startsWith("【状态】GET 200 OK · " + proxy + " · 复用连接 · "), qPrintable(lines[2]));
    QVERIFY2(QString::fromStdString(socks.Log()).contains(QString("connected to 127.0.0.1:%1").arg(server.Port())),
             socks.Log().c_str());
  }

  void http2IsNamedOnTheStatusLine() {
    const testing::TempDir files;
    testing::WriteFileBytes(files / "index.html", "hello h2\n");
    const testing::TNghttpd h2c(files.path());
    Item("ActionHttp2PriorKnowledge")->trigger();
    const QStringList lines = StatusLines(QString::fromStdString(h2c.Url("/index.html")));
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith("【状态】GET 200 · HTTP/2 · "), qPrintable(lines[0]));
  }

  // Tab reaches the new controls in their places: the type after the port, the connection button
  // after the proxy group. The page keeps its height, so the window keeps its size.
  void inTabOrder() {
    (*window_)->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_->get()));
    window_->Control<QTabWidget>("RzPageControl24")->setCurrentWidget(window_->Control<QWidget>("TabSheet1"));
    const QStringList order = testing::TabOrder(**window_);
    QCOMPARE(order.mid(order.indexOf("Edit13"), 2), (QStringList{"Edit13", "ComboBox5"}));
    QCOMPARE(order.mid(order.indexOf("Edit34"), 4),
             (QStringList{"Edit34", "CheckBoxAutoCharset", "ToolButtonConnection", "ComboBox4"}));
    const auto* pages = window_->Control<QTabWidget>("RzPageControl24");
    QVERIFY(window_->Control<QWidget>("TabSheet1")->minimumSizeHint().height() <=
            window_->Control<QWidget>("TabSheet50")->minimumSizeHint().height());
    QVERIFY(window_->Control<QWidget>("TabSheet1")->minimumSizeHint().width() <=
            pages->widget(0)->minimumSizeHint().width());
  }
};

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  NetworkSettingsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "NetworkSettingsTest.moc"
