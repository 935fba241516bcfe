// The " Cookie篇" page on the real window: its controls, the three commands and their log entries.
#include <QAccessible>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "GuiTestSupport.h"
#include "core/request/CookieJar.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/MainForm.h"
#include "gui/app/QuillmoxApplication.h"
#include "support/TempDir.h"

using namespace quillmox;
using quillmox::testing::AcceptDialog;
using quillmox::testing::ModalAnswerer;
using quillmox::testing::RecordedShell;
using quillmox::testing::TempDir;

namespace {

const QString kSeparator(76, u'-');

QStringList Log(const gui::TMainForm& form) { return testing::LogLines(form.Log()); }

}  // namespace

class CookiePageTest : public QObject {
  Q_OBJECT

  TempDir dir_;
  RecordedShell shell_;
  std::unique_ptr<gui::TMainForm> form_;

 private slots:
  void initTestCase() {
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
  }
  void init() {
    form_ = quillmox::testing::NewTestForm(dir_.path(), shell_);
    form_->Log()->clear();
  }
  void cleanup() { form_.reset(); }

  void thePageHoldsTheDocumentedControls() {
    QVERIFY(form_->Services.CookieJar != nullptr);
    QCOMPARE(form_->Services.CookieJar->Size(), std::size_t{0});
    QCOMPARE(form_->Memo2->parentWidget(), form_->TabSheet134);
    QCOMPARE(form_->Memo2->size(), QSize(370, 39));
    QCOMPARE(form_->Memo1->size(), QSize(370, 60));
    QCOMPARE(form_->Memo2->toolTip(), QString("输入Cookie来源的URL，可自动生成对应参数的Domain信息"));
    QVERIFY(form_->Memo1->toolTip().startsWith("cookie内容如：\nuser=abc;pwd=666;sid=9527;path=/; domain="));
    const std::pair<QPushButton*, const char*> buttons[] = {
        {form_->Button168, "增加Cookie"}, {form_->Button265, "显示Cookie"}, {form_->Button255, "清除Cookie"}};
    for (const auto& [button, caption] : buttons) {
      QCOMPARE(button->text(), QString(caption));
      QCOMPARE(button->size(), QSize(78, 25));
    }
    const std::pair<QWidget*, const char*> labelled[] = {{form_->Memo2, "Cookie获取的URL地址"},
                                                         {form_->Memo1, "Cookie内容"}};
    for (const auto& [field, caption] : labelled) {
      QStringList labels;
      for (const auto& [other, relation] :
           QAccessible::queryAccessibleInterface(field)->relations(QAccessible::Label)) {
        labels << other->text(QAccessible::Name);
      }
      QVERIFY2(labels.contains(QString(caption)), caption);
    }
  }

  void tooLittleTextGivesTheErrorEntry() {
    const std::pair<const char*, const char*> inputs[] = {{"ab", "http://h.test/"}, {"a=1", "ht"}, {"", ""}};
    for (const auto& [cookies, url] : inputs) {
      form_->Log()->clear();
      form_->Memo1->setPlainText(QString::fromUtf8(cookies));
      form_->Memo2->setPlainText(QString::fromUtf8(url));
      form_->Button168->click();
      QCOMPARE(Log(*form_), (QStringList{"〖报错〗请正确填写Cookie内容！", kSeparator}));
    }
    QCOMPARE(form_->Services.CookieJar->Size(), std::size_t{0});
  }

  void addShowAndClearLogAsDocumented() {
    form_->Memo2->setPlainText("http://www.example.com/a/b.php");
    form_->Memo1->setPlainText("user=abc;pwd=666;sid=9527;path=/; domain=WWW.Example.com\nplain=1");
    form_->Button168->click();
    form_->Button168->click();
    form_->Button265->click();
    const QString user = "user=abc; Path=/; Domain=www.example.com; Max-Age=";
    const QStringList log = Log(*form_);
    QCOMPARE(log.size(), 10);
    QCOMPARE(log.mid(0, 5), (QStringList{"【Quillmox】添加Cookie完毕！", kSeparator, "【Quillmox】添加Cookie完毕！",
                                         kSeparator, "【Quillmox】当前Cookie信息如下："}));
    QVERIFY2(log[5].startsWith(user) && log[5].endsWith("; Expires=Fri, 31-Dec-9999 15:59:59 GMT"), qPrintable(log[5]));
    QVERIFY2(log[6].startsWith("plain=1; Path=/a; Domain=www.example.com; Max-Age="), qPrintable(log[6]));
    QCOMPARE(log[7].section(';', 0, 2), log[5].section(';', 0, 2));
    QCOMPARE(log[9], kSeparator);

    // What was added is what request runs send.
    QCOMPARE(form_->Services.CookieJar->CookieHeader(*request::ParseUrl("http://www.example.com/a/c")),
             std::string("plain=1; plain=1; user=abc; user=abc"));

    form_->Log()->clear();
    form_->Button255->click();
    form_->Button255->click();
    form_->Button265->click();
    QCOMPARE(Log(*form_), (QStringList{"【Quillmox】清除Cookie完毕！", kSeparator, "【Quillmox】清除Cookie完毕！",
                                       kSeparator, "【Quillmox】当前Cookie信息如下：", kSeparator}));
  }

  // Lines the jar refuses are listed with their reason; the added entry only when something was added.
  void refusedLinesAreListedBeforeTheAddedEntry() {
    form_->Memo2->setPlainText("http://www.example.com/");
    form_->Memo1->setPlainText("a=1; domain=other.example\nok=1\n\nnoequals\n=x");
    form_->Button168->click();
    QCOMPARE(Log(*form_),
             (QStringList{"〖未添加〗a=1; domain=other.example：Domain 与来源不符", "〖未添加〗noequals：没有“名称=值”",
                          "〖未添加〗=x：名称为空", "【Quillmox】添加Cookie完毕！", kSeparator}));
    QCOMPARE(form_->Services.CookieJar->Size(), std::size_t{1});

    form_->Log()->clear();
    form_->Memo1->setPlainText("a=1; domain=other.example");
    form_->Button168->click();
    QCOMPARE(Log(*form_), (QStringList{"〖未添加〗a=1; domain=other.example：Domain 与来源不符", kSeparator}));

    form_->Log()->clear();
    form_->Memo1->setPlainText("   \n\n ");
    form_->Button168->click();
    QCOMPARE(Log(*form_), (QStringList{"〖报错〗请正确填写Cookie内容！", kSeparator}));
    QCOMPARE(form_->Services.CookieJar->Size(), std::size_t{1});
  }

  void anOriginThatIsNoUrlShowsItsErrorAndLogsNothing() {
    form_->Memo2->setPlainText("ftp://files.test/");
    form_->Memo1->setPlainText("a=1");
    ModalAnswerer answerer(AcceptDialog);
    form_->Button168->click();
    QCOMPARE(answerer.texts.size(), 1);
    QVERIFY2(answerer.texts[0].contains("ftp://files.test/"), qPrintable(answerer.texts[0]));
    QVERIFY(form_->Log()->toPlainText().isEmpty());
    QCOMPARE(form_->Services.CookieJar->Size(), std::size_t{0});
  }
};

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  CookiePageTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "CookiePageTest.moc"
