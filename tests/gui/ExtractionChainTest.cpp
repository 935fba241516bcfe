// The 提取 box of the request form on the real window against a real PHP application: a saved log-in
// record takes the token of its answer, the next saved record sends it in a header with the
// session's cookie, and the constants page shows the values taken and saves one into the table.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <memory>
#include <string>

#include "GuiTestSupport.h"
#include "RequestFormControls.h"
#include "core/app/IniFile.h"
#include "core/records/Constants.h"
#include "core/records/Records.h"
#include "core/request/DveThread.h"
#include "core/text/AnsiText.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/QuillmoxApplication.h"
#include "support/PhpServer.h"

using namespace quillmox;
using quillmox::testing::AcceptDialog;
using quillmox::testing::ModalAnswerer;
using quillmox::testing::TTestWindow;

namespace {

std::string A(const char* utf8) { return text::Utf8ToAnsi(utf8); }

int RowOf(QTableWidget* table, const QString& name) {
  for (int row = 0; row < table->rowCount(); ++row) {
    if (table->item(row, 0)->text() == name) return row;
  }
  return -1;
}

void DoubleClickCell(QTableWidget* table, int row) {
  table->scrollToItem(table->item(row, 0));
  const QRect rect = table->visualItemRect(table->item(row, 0));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, rect.center());
}

}  // namespace

class ExtractionChainTest : public QObject {
  Q_OBJECT

  std::unique_ptr<quillmox::testing::TPhpServer> php_;
  std::unique_ptr<TTestWindow> window_;

  quillmox::testing::TRequestFormControls Ui() const { return quillmox::testing::TRequestFormControls(**window_); }
  QTableWidget* Table(const char* name) const { return window_->Control<QTableWidget>(name); }
  QPlainTextEdit* Rules() const { return window_->Control<QPlainTextEdit>("MemoExtract"); }

  void SaveRecord(const char* name, const std::string& url, const char* params, const char* headers,
                  const char* rules) const {
    records::RequestRecord record;
    record.Name = A(name);
    record.Url = url;
    record.Parameters = A(params);
    record.Headers = A(headers);
    record.Extract = A(rules);
    records::WriteRecord(app::TIniFile(*window_ / "Dve.ini"), record);
  }
  // The saved record into the form by a double click, then a submission with the raw answer.
  void LoadAndSubmit(const char* name) const {
    const int row = RowOf(Table("ListView139"), QString::fromUtf8(name));
    QVERIFY2(row >= 0, name);
    DoubleClickCell(Table("ListView139"), row);
    QCOMPARE(Ui().Edit49->text(), QString::fromUtf8(name));
    Ui().Button271->click();
    QTRY_VERIFY_WITH_TIMEOUT(Ui().SubmitButtonsEnabled(), 10000);
  }
  QStringList LogLines(const QString& pattern) const { return window_->LogLines().filter(QRegularExpression(pattern)); }

 private slots:
  void init() {
    php_ = std::make_unique<quillmox::testing::TPhpServer>(quillmox::testing::PhpSiteDirectory());
    window_ = std::make_unique<TTestWindow>();
  }
  void cleanup() {
    QTRY_COMPARE_WITH_TIMEOUT(request::TDveThread::Running(), 0, 10000);
    window_.reset();
    php_.reset();
  }

  void theBoxStandsBesideTheHeadersAndIsPartOfTheRecord() {
    window_->Open().show();
    QVERIFY(QTest::qWaitForWindowExposed(window_->get()));
    const auto ui = Ui();
    QPlainTextEdit* rules = Rules();
    QCOMPARE(rules->accessibleName(), QString("提取"));
    QVERIFY(rules->toolTip().startsWith("从每次返回中取值，作为常量 #名称#"));
    // Beside Referer and the headers, no higher than the two.
    QVERIFY(rules->geometry().left() > ui.Memo42->geometry().right());
    QCOMPARE(rules->geometry().top(), ui.Edit45->geometry().top());
    QCOMPARE(rules->geometry().bottom(), ui.Memo42->geometry().bottom());

    ui.Edit49->setText("login");
    ui.Edit44->setText("http://127.0.0.1/");
    rules->setPlainText("token=json:$.data.token\nsid=cookie:PHPSESSID");
    ui.Button280->click();
    const records::RequestRecord saved = records::ReadRecord(app::TIniFile(*window_ / "Dve.ini"), "login");
    QCOMPARE(saved.Extract, std::string("token=json:$.data.token\r\nsid=cookie:PHPSESSID"));
    ui.Button282->click();
    QVERIFY(rules->toPlainText().isEmpty());
    DoubleClickCell(Table("ListView139"), RowOf(Table("ListView139"), "login"));
    QCOMPARE(rules->toPlainText(), QString("token=json:$.data.token\nsid=cookie:PHPSESSID"));
  }

  // Two saved records one after the other: the log-in's token reaches the profile's header, its
  // session cookie the jar; both values show on the constants page, and one goes into the table.
  void aLogInsTokenReachesTheNextRecordAndTheConstantsPage() {
    SaveRecord("登录", php_->Url("/login.php?"), "user=张三", "", "token=json:$.data.token");
    SaveRecord("资料", php_->Url("/profile.php"), "", "X-Token: #token#", "name=json:$.data.name");
    window_->Open().show();
    QVERIFY(QTest::qWaitForWindowExposed(window_->get()));

    LoadAndSubmit("登录");
    const QStringList tokens = LogLines("^【提取】token = [0-9a-f]{32}$");
    QCOMPARE(tokens.size(), 1);
    const QString token = tokens.front().mid(QString("【提取】token = ").size());
    LoadAndSubmit("资料");
    QCOMPARE(LogLines("^【请求头】X-Token: "), QStringList{"【请求头】X-Token: " + token});
    QCOMPARE(LogLines("^【状态】GET 200 OK").size(), 2);
    QCOMPARE(LogLines("^【提取】name = "), QStringList{"【提取】name = 张三"});

    // The constants page shows the session's values; none of them is in Config.ini.
    window_->Control<QTabWidget>("RzPageControl24")->setCurrentWidget(window_->Control<QWidget>("TabSheet5"));
    QTableWidget* values = Table("ListViewSession");
    QTRY_COMPARE(values->rowCount(), 2);
    QCOMPARE(values->item(0, 0)->text(), QString("#token#"));
    QCOMPARE(values->item(0, 1)->text(), token);
    QCOMPARE(values->item(1, 1)->text(), QString("张三"));
    const app::TIniFile config(*window_ / "Config.ini");
    for (const records::Constant& constant : records::ReadConstants(config)) QVERIFY(constant.Name != "#token#");

    auto* save = window_->Control<QPushButton>("ButtonSaveSessionValue");
    QVERIFY(!save->isEnabled());
    values->selectRow(0);
    QVERIFY(save->isEnabled());
    save->click();
    bool saved = false;
    for (const records::Constant& constant : records::ReadConstants(config)) {
      saved = saved || (constant.Name == "#token#" && gui::FromAnsi(constant.Value) == token);
    }
    QVERIFY(saved);
    QVERIFY(RowOf(Table("ListView1"), "#token#") >= 0);
  }

  // A rule that cannot be read is refused with the standard error box, and nothing is sent.
  void aBadRuleIsRefusedBeforeAnythingIsSent() {
    window_->Open();
    const auto ui = Ui();
    ui.Edit44->setText(QString::fromStdString(php_->Url("/login.php")));
    Rules()->setPlainText("token=json:$.data.token\n\nname=json:data.name");
    ModalAnswerer answerer(AcceptDialog);
    ui.Button271->click();
    QTRY_COMPARE(answerer.texts.size(), 1);
    QVERIFY2(answerer.texts.at(0).startsWith("提取规则第 3 行：JSON 路径“data.name”无法读取"),
             qPrintable(answerer.texts.at(0)));
    QVERIFY(ui.SubmitButtonsEnabled());
    QCOMPARE(request::TDveThread::Running(), 0);
    QVERIFY(window_->LogLines().isEmpty());
    QVERIFY(php_->Log().find("login.php") == std::string::npos);
  }
};

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  ExtractionChainTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "ExtractionChainTest.moc"
