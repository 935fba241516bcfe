// 复制为curl and 从curl导入 in the window: the form and a saved record to the clipboard, a pasted
// command into the form, and the whole way of a request copied from a browser: pasted,
// sent, saved, loaded, copied back, and sent by the real curl, both sends the same bytes (but for the
// place of the Cookie line, which curl's cookie engine writes after Host).
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <cstdlib>
#include <memory>

#include "GuiTestSupport.h"
#include "RequestFormControls.h"
#include "core/request/CookieJar.h"
#include "core/request/DveThread.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/app/Shell.h"
#include "gui/window/MainForm.h"
#include "support/CaptureServer.h"

using namespace quillmox;
using quillmox::testing::AcceptDialog;
using quillmox::testing::ModalAnswerer;
using quillmox::testing::TCaptureServer;

namespace {

const char* const kChromeUa =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 Safari/537.36";

// A JSON POST as Chrome's "Copy as cURL (bash)" writes it, to the capture server.
std::string ChromeJsonPost(const TCaptureServer& server) {
  return "curl '" + server.Url("/api/v1/orders?src=web") +
         "' \\\n"
         "  -H 'accept: application/json, text/plain, */*' \\\n"
         "  -H 'accept-language: zh-CN,zh;q=0.9' \\\n"
         "  -H 'authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjMifQ.sig' \\\n"
         "  -b 'sid=abc123; theme=dark' \\\n"
         "  -H 'content-type: application/json;charset=UTF-8' \\\n"
         "  -H 'origin: http://127.0.0.1' \\\n"
         "  -H 'referer: http://127.0.0.1/orders' \\\n"
         "  -H 'sec-fetch-mode: cors' \\\n"
         "  -H 'user-agent: " +
         std::string(kChromeUa) +
         "' \\\n"
         "  --data-raw $'{\"item\":\"茶叶\",\"qty\":2,\"note\":\"it\\'s a gift\"}' \\\n"
         "  --compressed";
}

// A multipart upload as Chrome writes it: the file's content is not copied.
std::string ChromeMultipart(const TCaptureServer& server) {
  return "curl '" + server.Url("/upload") +
         "' \\\n"
         "  -H 'content-type: multipart/form-data; boundary=----WebKitFormBoundaryAbC123xyz' \\\n"
         "  -b 'sid=abc123' \\\n"
         "  --data-raw $'------WebKitFormBoundaryAbC123xyz\\r\\nContent-Disposition: form-data; "
         "name=\"title\"\\r\\n\\r\\n"
         "report\\r\\n------WebKitFormBoundaryAbC123xyz\\r\\nContent-Disposition: form-data; name=\"file\"; "
         "filename=\"report.pdf\"\\r\\nContent-Type: application/pdf\\r\\n\\r\\n\\r\\n"
         "------WebKitFormBoundaryAbC123xyz--\\r\\n' \\\n"
         "  --compressed";
}

std::string HeaderValue(const std::string& raw, const std::string& name) {
  for (const std::string& line : quillmox::testing::SplitRequest(raw).HeaderLines) {
    if (line.starts_with(name + ": ")) return line.substr(name.size() + 2);
  }
  return {};
}

// The request with its multipart boundary and the length that follows from it as placeholders.
std::string WithoutBoundary(std::string raw) {
  const std::string type = HeaderValue(raw, "Content-Type");
  const std::size_t at = type.find("boundary=");
  if (at == std::string::npos) return raw;
  const std::string boundary = type.substr(at + 9);
  for (std::size_t pos; (pos = raw.find(boundary)) != std::string::npos;) raw.replace(pos, boundary.size(), "B");
  const std::size_t length = raw.find("Content-Length: ");
  raw.replace(length, raw.find("\r\n", length) - length, "Content-Length: N");
  return raw;
}

}  // namespace

class CurlCommandsTest : public QObject {
  Q_OBJECT

  quillmox::testing::TTestWindow window_;

  quillmox::testing::TRequestFormControls Ui() const { return quillmox::testing::TRequestFormControls(*window_); }
  bool AllEnabled() const { return Ui().SubmitButtonsEnabled(); }
  QTableWidget* Records() const { return window_.Control<QTableWidget>("ListView139"); }

  int RowOf(const QString& name) const {
    for (int row = 0; row < Records()->rowCount(); ++row) {
      if (Records()->item(row, 0)->text() == name) return row;
    }
    return -1;
  }

  int RunClipboardWithBash() {
    quillmox::testing::WriteFileBytes(window_ / "clipboard.sh", QGuiApplication::clipboard()->text().toStdString());
    const std::string call = "LC_ALL=C.UTF-8 bash '" + (window_ / "clipboard.sh").string() + "' >/dev/null 2>&1";
    return std::system(call.c_str());
  }

 private slots:
  void init() { window_.Open(); }
  void cleanup() {
    QTRY_COMPARE_WITH_TIMEOUT(request::TDveThread::Running(), 0, 10000);
    window_.Close();
  }

  void theMenusOfferBothWays() {
    const auto ui = Ui();
    QCOMPARE(ui.SpeedButton7->text(), QString("curl"));
    QCOMPARE(ui.SpeedButton7->menu(), ui.PopupMenu2);
    QCOMPARE(ui.N15->text(), QString(" 复制为curl[&U]"));
    QCOMPARE(ui.N16->text(), QString(" 从curl导入[&I]…"));
    auto* recordCurl = window_.Control<QAction>("N18");
    QCOMPARE(window_.Control<QMenu>("PopupMenu1")->actions().last(), recordCurl);
    QCOMPARE(recordCurl->text(), QString(" 复制为curl[&U]"));
  }

  void aPastedCommandFillsTheFormAndLeavesTheJar() {
    const auto ui = Ui();
    TCaptureServer server;
    {
      // A browser's command is UTF-8: 参数编码 takes it, and there is nothing to note.
      ModalAnswerer answerer([&](QWidget* dialog) { AcceptDialog(dialog); });
      ui.TabSheet50->ImportCurl(QString::fromStdString(ChromeJsonPost(server)));
      QCOMPARE(answerer.texts, QStringList());
    }
    QCOMPARE(window_.Control<QLabel>("RzStatusPane2")->text(), QString("已从 curl 命令导入"));
    QCOMPARE(window_.Control<QComboBox>("RzComboBoxCharset")->currentText(), QString("UTF-8"));
    QCOMPARE(ui.RzComboBox36->currentText(), QString("POST"));
    QCOMPARE(ui.Edit44->text(), QString::fromStdString(server.Url("/api/v1/orders?src=web")));
    QCOMPARE(ui.Edit2->text(), QString(kChromeUa));
    QCOMPARE(ui.Edit45->text(), QString("http://127.0.0.1/orders"));
    QCOMPARE(ui.RzComboBox1->currentText(), QString("application/json"));
    QCOMPARE(ui.Memo42->toPlainText(),
             QString("accept: application/json, text/plain, */*\naccept-language: zh-CN,zh;q=0.9\n"
                     "authorization: Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjMifQ.sig\n"
                     "Cookie: sid=abc123; theme=dark\n"
                     "content-type: application/json;charset=UTF-8\norigin: http://127.0.0.1\nsec-fetch-mode: cors"));
    QCOMPARE(ui.Memo38->toPlainText(), QString("{\"item\":\"茶叶\",\"qty\":2,\"note\":\"it's a gift\"}"));
    // The cookies stay with the request, out of the jar that every later request reads.
    QCOMPARE(window_->Services.CookieJar->Size(), std::size_t{0});
  }

  void theDialogTakesWhatTheClipboardHolds() {
    const auto ui = Ui();
    QGuiApplication::clipboard()->setText("curl 'http://127.0.0.1:9/x' -X DELETE -H 'X-A: 1'");
    ModalAnswerer answerer([](QWidget* dialog) {
      if (dialog->objectName() == "CurlImportDialog") {
        auto* text = dialog->findChild<QPlainTextEdit*>("CurlImportText");
        QVERIFY(text != nullptr);
        QCOMPARE(text->toPlainText(), QString("curl 'http://127.0.0.1:9/x' -X DELETE -H 'X-A: 1'"));
      }
      AcceptDialog(dialog);
    });
    ui.N16->trigger();
    QCOMPARE(answerer.titles, QStringList{"从curl导入"});
    QCOMPARE(ui.RzComboBox36->currentText(), QString("DELETE"));
    QCOMPARE(ui.Memo42->toPlainText(), QString("X-A: 1"));
    QCOMPARE(window_.Control<QLabel>("RzStatusPane2")->text(), QString("已从 curl 命令导入"));
  }

  void aCommandThatCannotBeReadChangesNothing() {
    const auto ui = Ui();
    ui.Edit44->setText("http://kept/");
    ModalAnswerer answerer(AcceptDialog);
    // As the menu's handlers run: under the window's guard, which shows the error box.
    gui::RunGuarded([&ui] { ui.TabSheet50->ImportCurl("wget http://x/"); });
    QTRY_COMPARE(answerer.texts.size(), 1);
    QCOMPARE(answerer.texts.at(0), QString("不是 curl 命令：命令是“wget”."));
    QCOMPARE(ui.Edit44->text(), QString("http://kept/"));
  }

  // The way the issue asks for: a request copied from the browser is pasted, sent, saved, loaded
  // again and copied back as curl; the program's send and curl's reach the capture server alike.
  void aBrowserRequestRoundTripsByteForByte() {
    const auto ui = Ui();
    const auto upload = window_ / "report.pdf";
    quillmox::testing::WriteFileBytes(upload, std::string("%PDF-1.4\r\n\x00\xFF binary", 18));
    for (const bool multipart : {false, true}) {
      TCaptureServer server;
      {
        // Only the upload's notice: the file's content is not in the command.
        ModalAnswerer answerer(AcceptDialog);
        ui.TabSheet50->ImportCurl(QString::fromStdString(multipart ? ChromeMultipart(server) : ChromeJsonPost(server)));
        QTRY_COMPARE(answerer.texts.size(), multipart ? 1 : 0);
      }
      // The browser left out the file: the user chooses it.
      if (multipart) {
        QCOMPARE(ui.Edit1->text(), QString("report.pdf"));
        ui.Edit1->setText(QString::fromStdString(upload.string()));
      }
      ui.Button271->click();
      QTRY_VERIFY_WITH_TIMEOUT(AllEnabled(), 10000);

      const QString name = multipart ? "浏览器上传" : "浏览器请求";
      ui.Edit49->setText(name);
      QTest::mouseClick(ui.Button280, Qt::LeftButton);
      const QString headers = ui.Memo42->toPlainText();
      const QString params = ui.Memo38->toPlainText();
      QTest::mouseClick(ui.Button282, Qt::LeftButton);
      Records()->selectRow(RowOf(name));
      emit Records()->doubleClicked(Records()->model()->index(RowOf(name), 0));
      QCOMPARE(ui.Memo42->toPlainText(), headers);
      QCOMPARE(ui.Memo38->toPlainText(), params);
      // The JSON command's text is UTF-8, the multipart one's ASCII.
      QCOMPARE(window_.Control<QComboBox>("RzComboBoxCharset")->currentText(), QString(multipart ? "GBK" : "UTF-8"));

      window_.Control<QAction>("N18")->trigger();
      QVERIFY(QGuiApplication::clipboard()->text().startsWith("# Quillmox 生成的 curl 命令"));
      QCOMPARE(RunClipboardWithBash(), 0);
      const auto requests = server.Requests();
      QCOMPARE(requests.size(), std::size_t{2});
      QCOMPARE(WithoutBoundary(requests[1]), WithoutBoundary(quillmox::testing::CookieLineAfterHost(requests[0])));
      QVERIFY(requests[0].find("Cookie: sid=abc123") != std::string::npos);
    }
  }
};

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  CurlCommandsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "CurlCommandsTest.moc"
