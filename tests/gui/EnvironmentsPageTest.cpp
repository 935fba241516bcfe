// The constants page's environments and secret constants on the real window: the list above the
// table, its commands, the status bar, a send in an environment, and the secret values against a
// real secret store (gnome-keyring on a private bus) or without any.
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <memory>

#include "GuiTestSupport.h"
#include "core/app/IniFile.h"
#include "core/records/Constants.h"
#include "core/records/Environments.h"
#include "core/records/Records.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/PasswordStore.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/pane/TextPane.h"
#include "gui/records/ConstantsPage.h"
#include "gui/window/MainForm.h"
#include "support/GbkText.h"
#include "support/LocalHttpServer.h"

using namespace quillmox;
using quillmox::testing::AcceptDialog;
using quillmox::testing::Gbk;
using quillmox::testing::ModalAnswerer;
using quillmox::testing::ReadFileBytes;
using quillmox::testing::TLocalHttpServer;
using quillmox::testing::WriteFileBytes;

namespace {

bool HaveStore() { return qEnvironmentVariable("QUILLMOX_SECRET_STORE") == "gnome-keyring"; }
gui::TPasswordStore Store() { return gui::TPasswordStore("Quillmox", "SecretConstants"); }

QStringList Column(QTableWidget* table, int column) {
  QStringList texts;
  for (int row = 0; row < table->rowCount(); ++row) texts << table->item(row, column)->text();
  return texts;
}

int RowOf(QTableWidget* table, const QString& name) {
  for (int row = 0; row < table->rowCount(); ++row) {
    if (table->item(row, 0)->text() == name) return row;
  }
  return -1;
}

void DoubleClickCell(QTableWidget* table, int row, int column) {
  table->scrollToItem(table->item(row, column));
  const QRect rect = table->visualItemRect(table->item(row, column));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, rect.center());
}

// Answers the page's dialogs: the name or hosts dialog gets the next of `texts` and OK, a notice OK.
std::function<void(QWidget*)> Typing(QStringList& texts) {
  return [&texts](QWidget* dialog) {
    if (auto* name = dialog->findChild<QLineEdit*>("EnvironmentName")) name->setText(texts.takeFirst());
    if (auto* hosts = dialog->findChild<QPlainTextEdit*>("HostsText")) hosts->setPlainText(texts.takeFirst());
    AcceptDialog(dialog);
  };
}

}  // namespace

class EnvironmentsPageTest : public QObject {
  Q_OBJECT

  std::unique_ptr<testing::TTestWindow> window_;

  void Start() {
    window_->Open().show();
    QVERIFY(QTest::qWaitForWindowActive(window_->get()));
    window_->Control<QTabWidget>("RzPageControl24")->setCurrentWidget(window_->Control<QWidget>("TabSheet5"));
  }
  template <class T>
  T* Find(const char* name) const {
    return window_->Control<T>(name);
  }
  QTableWidget* Constants() const { return Find<QTableWidget>("ListView1"); }
  QComboBox* Environments() const { return Find<QComboBox>("ComboBoxEnv"); }
  QLabel* EnvironmentPane() const { return Find<QLabel>("EnvironmentPane"); }
  gui::TConstantsPage* Page() const { return Find<gui::TConstantsPage>("TabSheet5"); }
  std::string Config() const { return ReadFileBytes(*window_ / "Config.ini"); }
  void Choose(const QString& environment) const {
    Environments()->setCurrentIndex(Environments()->findText(environment));
  }
  void CommitValue(const QString& name, const QString& value) const {
    // The window manager gives the window back its activation once a dialog is gone.
    window_->get()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_->get()));
    DoubleClickCell(Constants(), RowOf(Constants(), name), 1);
    QTRY_VERIFY(Find<QLineEdit>("LVEdit2")->hasFocus());
    Find<QLineEdit>("LVEdit2")->setText(value);
    QTest::keyClick(Find<QLineEdit>("LVEdit2"), Qt::Key_Return);
  }
  // A send of the form with the submit button; the log's text after it.
  QString Send(const QString& url, const QString& headers = {}) const {
    Find<QLineEdit>("Edit44")->setText(url);
    Find<QPlainTextEdit>("Memo42")->setPlainText(headers);
    auto* submit = Find<QPushButton>("Button271");
    submit->click();
    if (!QTest::qWaitFor([submit] { return submit->isEnabled(); }, 10000))
      return QStringLiteral("(the run never ended)");
    return window_->Log()->toPlainText();
  }

 private slots:
  void init() {
    window_ = std::make_unique<testing::TTestWindow>();
    if (HaveStore()) QVERIFY(Store().Write(QString()));
  }
  void cleanup() { window_.reset(); }

  void theListChoosesTheActiveEnvironmentInOneWrite() {
    WriteFileBytes(*window_ / "Config.ini",
                   Gbk("[常量]\r\n#a#=1\r\n#b#=2\r\n[选项]\r\n当前环境=测试\r\n[环境]\r\n开发=\r\n测试=\r\n"
                       "[环境:测试]\r\n#B#=two\r\n#c#=3\r\n"));
    Start();
    QCOMPARE(Environments()->count(), 3);
    QCOMPARE(Environments()->itemText(0), QString("（无）"));
    QCOMPARE(Environments()->currentText(), QString("测试"));
    QVERIFY(EnvironmentPane()->isVisible());
    QCOMPARE(EnvironmentPane()->text(), QString("环境 测试"));
    QCOMPARE(Constants()->horizontalHeaderItem(1)->text(), QString("常量（测试）"));
    // The environment's values over the base table's, which show through in grey.
    QCOMPARE(Column(Constants(), 0), (QStringList{"#a#", "#b#", "#c#"}));
    QCOMPARE(Column(Constants(), 1), (QStringList{"1", "two", "3"}));
    QCOMPARE(Constants()->item(0, 1)->foreground().color(), QColor(0x80, 0x80, 0x80));
    QCOMPARE(Constants()->item(1, 1)->foreground().color(), QColor(0, 0, 128));

    Choose("（无）");
    QCOMPARE(Config(), Gbk("[常量]\r\n#a#=1\r\n#b#=2\r\n[选项]\r\n[环境]\r\n开发=\r\n测试=\r\n"
                           "[环境:测试]\r\n#B#=two\r\n#c#=3\r\n"));
    QVERIFY(!EnvironmentPane()->isVisible());
    QCOMPARE(Column(Constants(), 1), (QStringList{"1", "2"}));
    Choose("开发");
    QVERIFY(Config().find(Gbk("[选项]\r\n当前环境=开发\r\n")) != std::string::npos);
    QCOMPARE(EnvironmentPane()->text(), QString("环境 开发"));
    // The next start shows what was chosen.
    Start();
    QCOMPARE(Environments()->currentText(), QString("开发"));
    // Tab takes the list and its button before the table.
    const QStringList order = testing::TabOrder(*window_->get());
    QCOMPARE(order.mid(order.indexOf("Memo41"), 4), (QStringList{"Memo41", "ComboBoxEnv", "ButtonEnv", "ListView1"}));
  }

  void environmentsAreAddedRenamedAndDeletedFromTheMenu() {
    WriteFileBytes(*window_ / "Config.ini", Gbk("[常量]\r\n#a#=1\r\n"));
    Start();
    QCOMPARE(Environments()->count(), 1);
    Page()->PopEnvPopup();
    QVERIFY(!Find<QAction>("NEnvRename")->isEnabled());
    QStringList typed{"测试", "开发", "测试", "预发"};
    {
      // Added and made active; a name already there is refused with a notice.
      ModalAnswerer answerer(Typing(typed));
      Find<QAction>("NEnvAdd")->trigger();
      Find<QAction>("NEnvAdd")->trigger();
      Find<QAction>("NEnvAdd")->trigger();
      QCOMPARE(answerer.texts, (QStringList{"", "", "", "存在相同的环境名称！"}));
    }
    QCOMPARE(Environments()->currentText(), QString("开发"));
    QCOMPARE(Config(), Gbk("[常量]\r\n#a#=1\r\n[环境]\r\n测试=\r\n开发=\r\n[选项]\r\n当前环境=开发\r\n"));
    CommitValue("#a#", "dev");
    {
      ModalAnswerer answerer(Typing(typed));
      Find<QAction>("NEnvRename")->trigger();
    }
    QCOMPARE(Environments()->currentText(), QString("预发"));
    QCOMPARE(
        Config(),
        Gbk("[常量]\r\n#a#=1\r\n[选项]\r\n当前环境=预发\r\n[环境]\r\n测试=\r\n预发=\r\n[环境:预发]\r\n#a#=dev\r\n"));
    {
      ModalAnswerer answerer(AcceptDialog);
      Find<QAction>("NEnvDelete")->trigger();
      QCOMPARE(answerer.texts, QStringList{"确定删除环境“预发”及其常量和hosts吗？"});
    }
    QCOMPARE(Environments()->currentText(), QString("（无）"));
    QCOMPARE(Config(), Gbk("[常量]\r\n#a#=1\r\n[选项]\r\n[环境]\r\n测试=\r\n"));
  }

  void withAnEnvironmentChosenTheTableEditsItsValues() {
    WriteFileBytes(*window_ / "Config.ini",
                   Gbk("[常量]\r\n#a#=1\r\n#b#=2\r\n[环境]\r\n测试=\r\n[选项]\r\n当前环境=测试\r\n"));
    Start();
    CommitValue("#b#", "own");
    QVERIFY(Config().ends_with(Gbk("[环境:测试]\r\n#b#=own\r\n")));
    QCOMPARE(Constants()->item(RowOf(Constants(), "#b#"), 1)->foreground().color(), QColor(0, 0, 128));
    // A row of the environment's own.
    Find<QAction>("N8")->trigger();
    CommitValue("#New#", "n");
    QVERIFY(Config().ends_with(Gbk("[环境:测试]\r\n#b#=own\r\n#New#=n\r\n")));
    QVERIFY(Config().starts_with(Gbk("[常量]\r\n#a#=1\r\n#b#=2\r\n")));
    // The base table's names and rows are not the environment's to change.
    {
      ModalAnswerer answerer(AcceptDialog);
      DoubleClickCell(Constants(), RowOf(Constants(), "#a#"), 0);
      QTRY_COMPARE(answerer.texts.size(), 1);
      Constants()->selectRow(RowOf(Constants(), "#a#"));
      Find<QAction>("D2")->trigger();
      QTRY_COMPARE(answerer.texts.size(), 2);
      QCOMPARE(answerer.texts[1], QString("这是基础表的常量：请在环境“（无）”下删除它。"));
    }
    QVERIFY(!Find<QLineEdit>("LVEdit1")->isVisible());
    // Its own value deleted, the base table's shows again.
    Constants()->selectRow(RowOf(Constants(), "#b#"));
    {
      ModalAnswerer answerer(AcceptDialog);
      Find<QAction>("D2")->trigger();
    }
    QCOMPARE(Constants()->item(RowOf(Constants(), "#b#"), 1)->text(), QString("2"));
    QVERIFY(Config().ends_with(Gbk("[环境:测试]\r\n#New#=n\r\n")));
  }

  void theHostsDialogWritesTheMapAndNamesALineItCannotRead() {
    WriteFileBytes(*window_ / "Config.ini", Gbk("[环境]\r\n测试=\r\n[选项]\r\n当前环境=测试\r\n"));
    Start();
    QStringList typed{"api.test 127.0.0.1\nbroken", "api.test 127.0.0.1\n127.0.0.1 www.test:8080"};
    {
      ModalAnswerer answerer(Typing(typed));
      Find<QAction>("NEnvHosts")->trigger();
      QCOMPARE(answerer.texts, (QStringList{"", "hosts 第 2 行“broken”少了地址或主机名", ""}));
    }
    QVERIFY(Config().ends_with(Gbk("[环境hosts:测试]\r\napi.test=127.0.0.1\r\nwww.test:8080=127.0.0.1\r\n")));
    // The dialog opens on the map as stored.
    QStringList seen;
    ModalAnswerer answerer([&seen](QWidget* dialog) {
      seen << dialog->findChild<QPlainTextEdit*>("HostsText")->toPlainText();
      dialog->close();
    });
    Find<QAction>("NEnvHosts")->trigger();
    QCOMPARE(seen, QStringList{"api.test 127.0.0.1\nwww.test:8080 127.0.0.1\n"});
  }

  void aSendInAnEnvironmentNamesItInTheLogAndTheStatusBar() {
    const TLocalHttpServer server;
    WriteFileBytes(*window_ / "Config.ini", Gbk("[常量]\r\n#host#=127.0.0.1:9\r\n[环境]\r\n测试=\r\n[选项]\r\n当前环境="
                                                "测试\r\n[环境:测试]\r\n#host#=api.test:") +
                                                std::to_string(server.Port()) +
                                                Gbk("\r\n[环境hosts:测试]\r\napi.test=127.0.0.1\r\n"));
    Start();
    const QString log = Send("http://#host#/echo");
    QVERIFY2(log.contains(QString("Host: api.test:%1").arg(server.Port())), qPrintable(log));
    const QString status = Find<QLabel>("RzStatusPane2")->text();
    QVERIFY2(status.endsWith(" · 环境 测试 · hosts api.test→127.0.0.1"), qPrintable(status));
    // The run's total ends with its last status line, as the log has it.
    QVERIFY(log.contains("【状态】" + status.mid(status.indexOf("最后：") + 3)));
  }

  // The value goes to the store, never to a file; the log and the curl command never show it.
  void aSecretConstantKeepsItsValueInTheStore() {
    if (!HaveStore()) QSKIP("needs the secret store");
    const TLocalHttpServer server;
    WriteFileBytes(*window_ / "Config.ini", Gbk("[常量]\r\n#token#=tok-Secret-1\r\n#u#=1\r\n"));
    Start();
    Constants()->item(RowOf(Constants(), "#token#"), 2)->setCheckState(Qt::Checked);
    QCOMPARE(Config(), Gbk("[常量]\r\n#token#=\r\n#u#=1\r\n[机密]\r\n#token#=1\r\n"));
    QCOMPARE(Constants()->item(RowOf(Constants(), "#token#"), 1)->text(), QString("******"));
    QTRY_VERIFY(Store().Read().password.contains("tok-Secret-1"));
    CommitValue("#token#", "tok-Secret-2");
    QCOMPARE(Find<QLineEdit>("LVEdit2")->echoMode(), QLineEdit::Password);
    QTRY_VERIFY(Store().Read().password.contains("tok-Secret-2"));

    // A new window reads it from the store.
    Start();
    const QString log = Send(QString::fromStdString(server.Url("/echo?t=#token#")), "X-Token: #token#");
    QCOMPARE(server.Requests().back().Header("X-Token"), std::string("tok-Secret-2"));
    QVERIFY2(log.contains(QString::fromStdString("【URL】" + server.Url("/echo?t=******"))), qPrintable(log));
    QVERIFY(log.contains("【请求头】X-Token: ******"));
    Find<QAction>("N15")->trigger();
    const QString command = QGuiApplication::clipboard()->text();
    QVERIFY2(command.contains("'\"$TOKEN\""), qPrintable(command));
    QVERIFY(!command.contains("tok-Secret-2"));
    // Saved with the record: the token stays a name.
    Find<QLineEdit>("Edit49")->setText("secret");
    QTest::mouseClick(Find<QPushButton>("Button280"), Qt::LeftButton);
    window_->Close();
    for (const char* file : {"Config.ini", "Dve.ini"}) {
      QVERIFY2(ReadFileBytes(*window_ / file).find("tok-Secret") == std::string::npos, file);
    }
    QVERIFY(ReadFileBytes(*window_ / "Dve.ini").find("#token#") != std::string::npos);

    // Unmarked, it comes back into the file and leaves the store.
    Start();
    Constants()->item(RowOf(Constants(), "#token#"), 2)->setCheckState(Qt::Unchecked);
    QCOMPARE(Config(), Gbk("[常量]\r\n#token#=tok-Secret-2\r\n#u#=1\r\n"));
    QTRY_VERIFY(!Store().Read().password.contains("tok-Secret"));
  }

  void withoutAStoreSecretsLiveInMemoryForThisRunAlone() {
    if (HaveStore()) QSKIP("needs no secret store");
    const TLocalHttpServer server;
    WriteFileBytes(*window_ / "Config.ini", Gbk("[常量]\r\n#token#=tok-Secret-1\r\n"));
    Start();
    Constants()->item(0, 2)->setCheckState(Qt::Checked);
    QTRY_VERIFY(Find<QLabel>("RzStatusPane2")->text().contains("机密常量只保存在本次运行的内存中"));
    QVERIFY(Config().find("tok-Secret") == std::string::npos);
    QString log = Send(QString::fromStdString(server.Url("/echo?t=#token#")));
    QCOMPARE(server.Requests().back().Target, std::string("/echo?t=tok-Secret-1"));
    QVERIFY2(log.contains(QString::fromStdString("【URL】" + server.Url("/echo?t=******"))), qPrintable(log));
    // Gone with the window: a send that names it is refused with the cause.
    Start();
    log = Send(QString::fromStdString(server.Url("/echo?t=#token#")));
    QVERIFY2(log.contains("原因：机密常量 #token# 没有值，请求未发送"), qPrintable(log));
    QCOMPARE(server.Requests().size(), std::size_t{1});
  }
};

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  EnvironmentsPageTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "EnvironmentsPageTest.moc"
