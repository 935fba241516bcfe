// The " Cookie篇" page on the real window: its controls, the three commands and their log entries.
#include <QAccessible>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "GuiTestSupport.h"
#include "core/request/CookieJar.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/window/MainForm.h"

using namespace quillmox;
using quillmox::testing::AcceptDialog;
using quillmox::testing::ModalAnswerer;

namespace {
const QString kSeparator(76, u'-');
}  // namespace

class CookiePageTest : public QObject {
  Q_OBJECT

  testing::TTestWindow window_;

  // The page's controls, by the names they carry.
  QPlainTextEdit* Memo(const char* name) const { return window_.Control<QPlainTextEdit>(name); }
  void Click(const char* button) const { window_.Control<QPushButton>(button)->click(); }
  void Fill(const QString& url, const QString& cookies) const {
    Memo("Memo2")->setPlainText(url);
    Memo("Memo1")->setPlainText(cookies);
  }
  request::TCookieJar& Jar() const { return *window_->Services.CookieJar; }

 private slots:
  void initTestCase() {
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
  }
  void init() {
    window_.Open();
    window_.Log()->clear();
  }
  void cleanup() { window_.Close(); }

  void thePageHoldsTheDocumentedControls() {
    QVERIFY(window_->Services.CookieJar != nullptr);
    QCOMPARE(Jar().Size(), std::size_t{0});
    QCOMPARE(Memo("Memo2")->parentWidget(), window_.Control<QWidget>("TabSheet134"));
    QCOMPARE(Memo("Memo2")->size(), QSize(370, 39));
    QCOMPARE(Memo("Memo1")->size(), QSize(370, 60));
    QCOMPARE(Memo("Memo2")->toolTip(), QString("输入Cookie来源的URL，可自动生成对应参数的Domain信息"));
    QVERIFY(Memo("Memo1")->toolTip().startsWith("cookie内容如：\nuser=abc;pwd=666;sid=9527;path=/; domain="));
    const std::pair<const char*, const char*> buttons[] = {
        {"Button168", "增加Cookie"}, {"Button265", "显示Cookie"}, {"Button255", "清除Cookie"}};
    for (const auto& [name, caption] : buttons) {
      const QPushButton* button = window_.Control<QPushButton>(name);
      QCOMPARE(button->text(), QString(caption));
      QCOMPARE(button->size(), QSize(78, 25));
    }
    const std::pair<QWidget*, const char*> labelled[] = {{Memo("Memo2"), "Cookie获取的URL地址"},
                                                         {Memo("Memo1"), "Cookie内容"}};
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
      window_.Log()->clear();
      Fill(QString::fromUtf8(url), QString::fromUtf8(cookies));
      Click("Button168");
      QCOMPARE(window_.LogLines(), (QStringList{"〖报错〗请正确填写Cookie内容！", kSeparator}));
    }
    QCOMPARE(Jar().Size(), std::size_t{0});
  }

  void addShowAndClearLogAsDocumented() {
    Fill("http://www.example.com/a/b.php", "user=abc;pwd=666;sid=9527;path=/; domain=WWW.Example.com\nplain=1");
    Click("Button168");
    Click("Button168");
    Click("Button265");
    const QString user = "user=abc; Path=/; Domain=www.example.com; Max-Age=";
    const QStringList log = window_.LogLines();
    QCOMPARE(log.size(), 10);
    QCOMPARE(log.mid(0, 5), (QStringList{"【Quillmox】添加Cookie完毕！", kSeparator, "【Quillmox】添加Cookie完毕！",
                                         kSeparator, "【Quillmox】当前Cookie信息如下："}));
    QVERIFY2(log[5].startsWith(user) && log[5].endsWith("; Expires=Fri, 31-Dec-9999 15:59:59 GMT"), qPrintable(log[5]));
    QVERIFY2(log[6].startsWith("plain=1; Path=/a; Domain=www.example.com; Max-Age="), qPrintable(log[6]));
    QCOMPARE(log[7].section(';', 0, 2), log[5].section(';', 0, 2));
    QCOMPARE(log[9], kSeparator);

    // What was added is what request runs send.
    QCOMPARE(Jar().CookieHeader(*request::ParseUrl("http://www.example.com/a/c")),
             std::string("plain=1; plain=1; user=abc; user=abc"));

    window_.Log()->clear();
    Click("Button255");
    Click("Button255");
    Click("Button265");
    QCOMPARE(window_.LogLines(),
             (QStringList{"【Quillmox】清除Cookie完毕！", kSeparator, "【Quillmox】清除Cookie完毕！", kSeparator,
                          "【Quillmox】当前Cookie信息如下：", kSeparator}));
  }

  // Lines the jar refuses are listed with their reason; the added entry only when something was added.
  void refusedLinesAreListedBeforeTheAddedEntry() {
    Fill("http://www.example.com/", "a=1; domain=other.example\nok=1\n\nnoequals\n=x");
    Click("Button168");
    QCOMPARE(window_.LogLines(),
             (QStringList{"〖未添加〗a=1; domain=other.example：Domain 与来源不符", "〖未添加〗noequals：没有“名称=值”",
                          "〖未添加〗=x：名称为空", "【Quillmox】添加Cookie完毕！", kSeparator}));
    QCOMPARE(Jar().Size(), std::size_t{1});

    window_.Log()->clear();
    Memo("Memo1")->setPlainText("a=1; domain=other.example");
    Click("Button168");
    QCOMPARE(window_.LogLines(), (QStringList{"〖未添加〗a=1; domain=other.example：Domain 与来源不符", kSeparator}));

    window_.Log()->clear();
    Memo("Memo1")->setPlainText("   \n\n ");
    Click("Button168");
    QCOMPARE(window_.LogLines(), (QStringList{"〖报错〗请正确填写Cookie内容！", kSeparator}));
    QCOMPARE(Jar().Size(), std::size_t{1});
  }

  void anOriginThatIsNoUrlShowsItsErrorAndLogsNothing() {
    Fill("ftp://files.test/", "a=1");
    ModalAnswerer answerer(AcceptDialog);
    Click("Button168");
    QCOMPARE(answerer.texts.size(), 1);
    QVERIFY2(answerer.texts[0].contains("ftp://files.test/"), qPrintable(answerer.texts[0]));
    QVERIFY(window_.Log()->toPlainText().isEmpty());
    QCOMPARE(Jar().Size(), std::size_t{0});
  }

  // Tab reaches the page's controls after the result panes, then the status bar's link.
  void inTabOrderThePageFollowsTheResultPanes() {
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    window_.Control<QTabWidget>("RzPageControl24")->setCurrentWidget(window_.Control<QWidget>("TabSheet134"));
    const QStringList order = testing::TabOrder(*window_);
    QCOMPARE(order.mid(order.indexOf("Memo41")),
             (QStringList{"Memo41", "Memo2", "Memo1", "Button168", "Button265", "Button255", "RzStatusPane3"}));
  }
};

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  CookiePageTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "CookiePageTest.moc"
