// The " Cookie篇" page on the real window: its controls, the three commands and their log entries,
// and 保存Cookie, the jar kept in Cookies.txt from one window to the next.
#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "GuiTestSupport.h"
#include "RequestFormControls.h"
#include "core/request/CookieJar.h"
#include "core/request/DveThread.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/window/MainForm.h"
#include "support/GbkText.h"
#include "support/LocalHttpServer.h"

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
  QCheckBox* SaveCookies() const { return window_.Control<QCheckBox>("CheckBoxSaveCookies"); }
  std::string CookiesTxt() const { return testing::ReadFileBytes(window_ / "Cookies.txt"); }
  bool CookiesTxtExists() const { return std::filesystem::exists(window_ / "Cookies.txt"); }
  // One send of the form, as the user makes it, to the end of its run.
  void SendFromTheForm(const std::string& url) const {
    const testing::TRequestFormControls ui(*window_);
    ui.Edit44->setText(QString::fromStdString(url));
    ui.Button271->click();
    QTRY_VERIFY_WITH_TIMEOUT(ui.SubmitButtonsEnabled() && request::TDveThread::Running() == 0, 10000);
  }
  // The Cookie header the server received last.
  static std::string LastCookieHeader(const testing::TLocalHttpServer& server) {
    const auto requests = server.Requests();
    return requests.empty() ? std::string("(none)") : requests.back().Header("Cookie");
  }

 private slots:
  void initTestCase() {
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
  }
  void init() {
    window_.Open();
    window_.Log()->clear();
  }
  void cleanup() {
    window_.Close();
    // 保存Cookie and the file it keeps belong to the test that made them.
    std::filesystem::remove(window_ / "Config.ini");
    std::filesystem::remove(window_ / "Cookies.txt");
  }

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

  // The list shows the jar; 删除此Cookie (the Delete key, the context menu) takes the current row's
  // name, domain and path out of it, and with 保存Cookie on Cookies.txt follows.
  void oneCookieIsDeletedFromTheList() {
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    window_.Control<QTabWidget>("RzPageControl24")->setCurrentWidget(window_.Control<QWidget>("TabSheet134"));
    SaveCookies()->click();
    Fill("http://h.test/", "a=1; Path=/\nb=2; Path=/\nc=3; Path=/");
    Click("Button168");
    Jar().StoreFromResponse(*request::ParseUrl("http://h.test/"), "d=4; Path=/");  // as a run stores one
    auto* list = window_.Control<QListWidget>("ListCookies");
    QCOMPARE(list->count(), 3);  // a run's cookie shows at the page's next command or showing
    Click("Button265");
    const auto rows = [list] {
      QStringList texts;
      for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
      return texts;
    };
    QCOMPARE(rows(), (QStringList{"a=1; Domain=h.test; Path=/", "b=2; Domain=h.test; Path=/",
                                  "c=3; Domain=h.test; Path=/", "d=4; Domain=h.test; Path=/"}));
    auto* action = window_.Control<QAction>("ActionDeleteCookie");
    QVERIFY(list->actions().contains(action));
    QCOMPARE(list->contextMenuPolicy(), Qt::ActionsContextMenu);
    QCOMPARE(action->text(), QString("删除此Cookie(&D)"));
    QVERIFY(!action->isEnabled());  // no row chosen yet

    QTRY_VERIFY_WITH_TIMEOUT(CookiesTxt().find("\tb\t2\n") != std::string::npos, 10000);
    const std::uint64_t before = Jar().Generation();
    list->setCurrentRow(1);
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(rows(),
             (QStringList{"a=1; Domain=h.test; Path=/", "c=3; Domain=h.test; Path=/", "d=4; Domain=h.test; Path=/"}));
    QVERIFY(Jar().Generation() > before);
    QCOMPARE(Jar().CookieHeader(*request::ParseUrl("http://h.test/")), std::string("a=1; c=3; d=4"));
    QCOMPARE(list->currentRow(), 1);  // the next row, ready for another Delete
    QTRY_VERIFY_WITH_TIMEOUT(CookiesTxt().find("\tb\t2\n") == std::string::npos, 10000);
    QVERIFY(CookiesTxt().find("\tc\t3\n") != std::string::npos);

    list->setCurrentRow(2);
    action->trigger();
    QCOMPARE(rows(), (QStringList{"a=1; Domain=h.test; Path=/", "c=3; Domain=h.test; Path=/"}));
    QCOMPARE(list->currentRow(), 1);
    QVERIFY(window_.Log()->toPlainText().indexOf("〖") < 0);
  }

  // Tab reaches the page's controls after the result panes, then the status bar's link.
  void inTabOrderThePageFollowsTheResultPanes() {
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    window_.Control<QTabWidget>("RzPageControl24")->setCurrentWidget(window_.Control<QWidget>("TabSheet134"));
    const QStringList order = testing::TabOrder(*window_);
    QCOMPARE(order.mid(order.indexOf("Memo41")),
             (QStringList{"Memo41", "Memo2", "Memo1", "Button168", "Button265", "Button255", "CheckBoxSaveCookies",
                          "ListCookies", "RzStatusPane3"}));
  }

  // With 保存Cookie on, a cookie an answer set is in the next window's jar and goes out from it;
  // the jar is written while the window is open too, without waiting for its end.
  void withTheSettingOnACookieOutlivesTheWindow() {
    testing::TLocalHttpServer server;
    QVERIFY(!SaveCookies()->isChecked());
    SaveCookies()->click();
    QVERIFY(CookiesTxtExists());  // turned on, the jar is written at once
    QCOMPARE(CookiesTxt(),
             std::string("# Netscape HTTP Cookie File\n# Written by Quillmox; curl reads it with -b.\n\n"));
    QVERIFY(testing::ReadFileBytes(window_ / "Config.ini").find(testing::Gbk("保存Cookie=1")) != std::string::npos);

    SendFromTheForm(server.Url("/setcookie?sid=abc"));
    window_.Close();  // at once: the last write is the window's
    window_.Open();
    QVERIFY(SaveCookies()->isChecked());
    SendFromTheForm(server.Url("/echo"));
    QCOMPARE(LastCookieHeader(server), std::string("sid=abc"));

    SendFromTheForm(server.Url("/setcookie?more=1"));
    QTRY_VERIFY_WITH_TIMEOUT(CookiesTxt().find("\tmore\t1\n") != std::string::npos, 10000);
    QVERIFY(window_.Log()->toPlainText().indexOf("〖") < 0);  // nothing was refused or skipped
  }

  // Off (as it starts), nothing is kept; turned off, the file stays as it was and is read no more.
  void withTheSettingOffNothingOutlivesTheWindow() {
    testing::TLocalHttpServer server;
    SendFromTheForm(server.Url("/setcookie?sid=abc"));
    window_.Close();
    QVERIFY(!CookiesTxtExists());
    QVERIFY(!std::filesystem::exists(window_ / "Config.ini"));
    window_.Open();
    QVERIFY(!SaveCookies()->isChecked());
    QCOMPARE(Jar().Size(), std::size_t{0});

    SaveCookies()->click();
    SendFromTheForm(server.Url("/setcookie?kept=1"));
    QTRY_VERIFY_WITH_TIMEOUT(CookiesTxt().find("\tkept\t1\n") != std::string::npos, 10000);
    const std::string kept = CookiesTxt();
    SaveCookies()->click();
    SendFromTheForm(server.Url("/setcookie?later=2"));
    window_.Close();
    QCOMPARE(CookiesTxt(), kept);
    window_.Open();
    QVERIFY(!SaveCookies()->isChecked());
    QCOMPARE(Jar().Size(), std::size_t{0});
  }

  // A Cookies.txt that is no cookie file is named in the log and left alone for the run; lines of
  // a good one that give no cookie are listed, the rest read.
  void aFileThatIsNoCookieFileIsNamedAndLeftAlone() {
    window_.Close();
    testing::WriteFileBytes(window_ / "Config.ini", testing::Gbk("[选项]\r\n保存Cookie=1\r\n"));
    const std::string notCookies = "[s]\r\nkey=value\r\n";
    testing::WriteFileBytes(window_ / "Cookies.txt", notCookies);
    window_.Open();
    QVERIFY(SaveCookies()->isChecked());
    const QStringList log = window_.LogLines();
    QCOMPARE(log.size(), 2);
    QVERIFY2(log[0].startsWith("〖报错〗未读入Cookies.txt，本次运行不会改写它：\"") &&
                 log[0].contains("\" is not a cookie file: line 1 is neither the header"),
             qPrintable(log[0]));
    QCOMPARE(log[1], kSeparator);
    Fill("http://h.test/", "a=1");
    Click("Button168");
    window_.Close();
    QCOMPARE(CookiesTxt(), notCookies);

    testing::WriteFileBytes(window_ / "Cookies.txt",
                            "# Netscape HTTP Cookie File\nh.test\tFALSE\t/\tmaybe\t0\tbad\t1\n"
                            ".org\tTRUE\t/\tFALSE\t0\twide\t1\nh.test\tFALSE\t/\tFALSE\t0\tgood\t1\n");
    window_.Open();
    QCOMPARE(window_.LogLines(), (QStringList{"〖未读入〗Cookies.txt 第 2 行：TRUE/FALSE 字段有误",
                                              "〖未读入〗Cookies.txt 第 3 行：Domain 是公共后缀", kSeparator}));
    QCOMPARE(Jar().CookieHeader(*request::ParseUrl("http://h.test/")), std::string("good=1"));
  }

  // The page names the refusal of a Domain that is a public suffix.
  void aPublicSuffixDomainIsRefusedWithItsReason() {
    Fill("http://www.example.org/", "foo=bar; domain=.org\nmine=1; domain=example.org");
    Click("Button168");
    QCOMPARE(window_.LogLines(), (QStringList{"〖未添加〗foo=bar; domain=.org：Domain 是公共后缀",
                                              "【Quillmox】添加Cookie完毕！", kSeparator}));
    QCOMPARE(Jar().CookieHeader(*request::ParseUrl("http://other.org/")), std::string());
  }
};

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  CookiePageTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "CookiePageTest.moc"
