// Assertions in the real window (offscreen) against a real peer: the 断言 box beside the parameters,
// each assertion's line in the log, a failing one in the send's status line and in the run's total
// of the status bar, a malformed one refused before anything is sent, the box kept in a record, and
// the selected records sent in order.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <memory>

#include "GuiTestSupport.h"
#include "RequestFormControls.h"
#include "core/app/IniFile.h"
#include "core/records/Records.h"
#include "core/request/DveThread.h"
#include "gui/app/QuillmoxApplication.h"
#include "support/GbkText.h"
#include "support/LocalHttpServer.h"

using namespace quillmox;
using quillmox::testing::TLocalHttpServer;

class AssertionsWindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TLocalHttpServer> server_;
  quillmox::testing::TTestWindow window_;

  quillmox::testing::TRequestFormControls Ui() const { return quillmox::testing::TRequestFormControls(*window_); }
  QPlainTextEdit* MemoAssert() const { return window_.Control<QPlainTextEdit>("MemoAssert"); }
  QString StatusBar() const { return window_.Control<QLabel>("RzStatusPane2")->text(); }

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

  void theBoxStandsBesideTheParametersAndStartsEmpty() {
    const auto ui = Ui();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    QVERIFY(MemoAssert()->toPlainText().isEmpty());
    QCOMPARE(MemoAssert()->accessibleName(), QString("断言"));
    // Right of the parameters, within their rows, under the extraction rules and as wide.
    const auto place = [&](const QWidget* widget) {
      return QRect(widget->mapTo(ui.TabSheet50, QPoint(0, 0)), widget->size());
    };
    const QRect params = place(ui.Memo38);
    const QRect box = place(MemoAssert());
    const QRect rules = place(window_.Control<QPlainTextEdit>("MemoExtract"));
    QVERIFY(box.left() > params.right());
    QVERIFY(box.top() >= params.top() && box.bottom() <= params.bottom());
    QVERIFY(box.height() >= 2 * MemoAssert()->fontMetrics().lineSpacing());
    QCOMPARE(box.left(), rules.left());
    QCOMPARE(box.width(), rules.width());
    QVERIFY(box.top() > rules.bottom());
    ui.Memo38->setPlainText("a=1");
    MemoAssert()->setPlainText("status == 200");
    QTest::mouseClick(ui.Button282, Qt::LeftButton);
    QVERIFY(MemoAssert()->toPlainText().isEmpty());
  }

  void eachAssertionReachesTheLogAndAFailureTheTotal() {
    const auto ui = Ui();
    server_->SetBytes("code", R"({"code":1})", "application/json");
    ui.Edit44->setText(QString::fromStdString(server_->Url("/bytes/code")));
    MemoAssert()->setPlainText("status == 200\njson $.code == 0\nheader Content-Type contains json");
    ui.Button271->click();
    QTRY_VERIFY_WITH_TIMEOUT(ui.SubmitButtonsEnabled(), 20000);
    const QStringList log = window_.LogLines();
    QVERIFY2(log.size() == 8, qPrintable(log.join('\n')));
    QCOMPARE(log.mid(2, 3),
             (QStringList{"✔ status == 200", "✘ json $.code == 0（实际 1）", "✔ header Content-Type contains json"}));
    QVERIFY2(log[5].startsWith("【状态】GET 200 OK · ") && log[5].endsWith(" · 断言失败：json $.code == 0（实际 1）"),
             qPrintable(log[5]));
    QCOMPARE(log[6], QString(R"(【返回】{"code":1})"));
    QVERIFY2(StatusBar().startsWith("完成 1 次：0 成功，1 失败，用时 "), qPrintable(StatusBar()));

    // The answer changes and the same assertions pass.
    server_->SetBytes("code", R"({"code":0})", "application/json");
    window_.Log()->clear();
    ui.Button271->click();
    QTRY_VERIFY_WITH_TIMEOUT(ui.SubmitButtonsEnabled(), 20000);
    QCOMPARE(window_.LogLines().mid(2, 3),
             (QStringList{"✔ status == 200", "✔ json $.code == 0", "✔ header Content-Type contains json"}));
    QVERIFY2(StatusBar().startsWith("完成 1 次：1 成功，0 失败，用时 "), qPrintable(StatusBar()));
  }

  void aMalformedAssertionIsRefusedBeforeAnythingIsSent() {
    const auto ui = Ui();
    ui.Edit44->setText(QString::fromStdString(server_->Url("/echo")));
    MemoAssert()->setPlainText("status == 200\n\njson $.code = 0");
    quillmox::testing::ModalAnswerer answerer(quillmox::testing::AcceptDialog);
    ui.Button271->click();
    QTRY_COMPARE(answerer.texts.size(), 1);
    QCOMPARE(answerer.texts.at(0), QString("断言第 3 行“json $.code = 0”：比较相等应写 ==."));
    QVERIFY(ui.SubmitButtonsEnabled());
    QVERIFY(window_.LogLines().isEmpty());
    QVERIFY(server_->Requests().empty());
  }

  void aSavedRecordKeepsItsAssertions() {
    const auto ui = Ui();
    ui.Edit49->setText("checked");
    ui.Edit44->setText("http://127.0.0.1/");
    MemoAssert()->setPlainText("status == 200\nbody contains 成功");
    QTest::mouseClick(ui.Button280, Qt::LeftButton);
    const app::TIniFile dve(window_ / "Dve.ini");
    QCOMPARE(records::ReadRecord(dve, "checked").Assertions,
             quillmox::testing::Gbk("status == 200\r\nbody contains 成功"));
    QTest::mouseClick(ui.Button282, Qt::LeftButton);
    ui.TabSheet50->WriteForm(records::ReadRecord(dve, "checked"));
    QCOMPARE(MemoAssert()->toPlainText(), QString("status == 200\nbody contains 成功"));
  }

  // " 按顺序运行所选" sends the selected records in the list's order as one run: the jar and the values
  // taken from answers shared, each record's own method, rules and assertions, one total in the
  // status bar.
  void theSelectedRecordsRunInOrder() {
    const auto ui = Ui();
    const app::TIniFile dve(window_ / "Dve.ini");
    const auto record = [&](const char* name, const std::string& target, const char* method, const char* assertions,
                            const char* extract = "") {
      records::RequestRecord r;
      r.Name = name;
      r.Method = method;
      r.Url = server_->Url(target);
      r.Assertions = quillmox::testing::Gbk(assertions);
      r.Extract = extract;
      records::WriteRecord(dve, r);
    };
    // The log-in's value taken from its answer reaches the next record's assertion.
    record("a-login", "/setcookie?sid=s1", "GET", "cookie sid == s1", "got=cookie:sid");
    record("b-check", "/echo", "POST", "body contains sid=#got#\nbody contains POST /echo");
    record("c-wrong", "/status/404", "GET", "status == 200");
    window_.Control<QAction>("R1")->trigger();
    auto* list = window_.Control<QTableWidget>("ListView139");
    list->clearSelection();
    for (int row = 0; row < list->rowCount(); ++row) {
      if (list->item(row, 0)->text().contains('-')) list->item(row, 0)->setSelected(true);
    }
    auto* runInOrder = window_.Control<QAction>("N19");
    QCOMPARE(runInOrder->text(), QString(" 按顺序运行所选[&Q]"));
    runInOrder->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(ui.SubmitButtonsEnabled(), 20000);
    const QStringList log = window_.LogLines();
    QStringList records;
    for (const QString& line : log) {
      if (line.startsWith("【记录】")) records << line;
    }
    QCOMPARE(records, (QStringList{"【记录】a-login", "【记录】b-check", "【记录】c-wrong"}));
    QVERIFY2(log.contains("【提取】got = s1") && log.contains("✔ cookie sid == s1") &&
                 log.contains("✔ body contains sid=s1") && log.contains("✔ body contains POST /echo") &&
                 log.contains("✘ status == 200（实际 404）"),
             qPrintable(log.join('\n')));
    QCOMPARE(server_->Requests().size(), std::size_t{3});
    QCOMPARE(server_->Requests()[1].Method, std::string("POST"));
    QVERIFY2(StatusBar().startsWith("完成 3 次：2 成功，1 失败，用时 "), qPrintable(StatusBar()));
  }
};

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  AssertionsWindowTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "AssertionsWindowTest.moc"
