// 从curl导入 over a form that holds a saved record: the imported request starts from a clean form,
// so it is sent once and saving it asks for a name instead of offering the record loaded before.
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "GuiTestSupport.h"
#include "RequestFormControls.h"
#include "core/app/IniFile.h"
#include "core/records/Records.h"
#include "core/request/DveThread.h"
#include "core/text/AnsiText.h"
#include "gui/app/QuillmoxApplication.h"
#include "support/CaptureServer.h"

using namespace quillmox;
using quillmox::testing::AcceptDialog;
using quillmox::testing::ModalAnswerer;
using quillmox::testing::TCaptureServer;

class CurlImportFormTest : public QObject {
  Q_OBJECT

  quillmox::testing::TTestWindow window_;

  quillmox::testing::TRequestFormControls Ui() const { return quillmox::testing::TRequestFormControls(*window_); }

 private slots:
  void init() { window_.Open(); }
  void cleanup() {
    QTRY_COMPARE_WITH_TIMEOUT(request::TDveThread::Running(), 0, 10000);
    window_.Close();
  }

  void anImportStartsWithoutTheSaveNameAndWithOneRun() {
    const auto ui = Ui();
    TCaptureServer server;
    ui.Edit49->setText(QStringLiteral("订单查询"));
    ui.Edit44->setText(QString::fromStdString(server.Url("/orders?page=1")));
    ui.Edit46->setText(QStringLiteral("2"));
    QTest::mouseClick(ui.Button280, Qt::LeftButton);

    ui.TabSheet50->ImportCurl(QString::fromStdString("curl '" + server.Url("/api/v1/login") + "' -d 'user=zhang'"));
    QCOMPARE(ui.Edit49->text(), QString());
    QCOMPARE(ui.Edit46->text(), QStringLiteral("1"));
    QCOMPARE(ui.Edit44->text(), QString::fromStdString(server.Url("/api/v1/login")));

    ui.Button271->click();
    QTRY_VERIFY_WITH_TIMEOUT(ui.SubmitButtonsEnabled(), 10000);
    QCOMPARE(server.Requests().size(), std::size_t{1});

    // Saving the imported request asks for its name; the record loaded before stays as it was.
    {
      ModalAnswerer answerer(AcceptDialog);
      QTest::mouseClick(ui.Button280, Qt::LeftButton);
      QTRY_COMPARE(answerer.texts, QStringList{QStringLiteral("未填写保存名称")});
    }
    const app::TIniFile dve(window_ / "Dve.ini");
    const records::RequestRecord kept = records::ReadRecord(dve, text::Utf8ToAnsi("订单查询"));
    QCOMPARE(kept.Url, server.Url("/orders?page=1"));
    QCOMPARE(kept.Repeat, std::string("2"));
  }
};

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  CurlImportFormTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "CurlImportFormTest.moc"
