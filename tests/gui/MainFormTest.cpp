#include <sys/stat.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "GuiTestSupport.h"
#include "core/app/BuildSettings.h"
#include "core/resources/Resources.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/ChangeLogDelegate.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/app/SettingsPage.h"
#include "gui/app/Shell.h"
#include "gui/app/VersionTexts.h"
#include "gui/window/MainForm.h"
#include "support/TempDir.h"

using namespace quillmox;
using quillmox::testing::AcceptDialog;
using quillmox::testing::ModalAnswerer;
using quillmox::testing::RecordedShell;
using quillmox::testing::TempDir;
using quillmox::testing::TTestWindow;

namespace {

// How long FlashStatus shows its text (MainForm.h).
constexpr int kFlashMs = 1500;

QStringList Entries(const std::filesystem::path& dir) {
  QStringList names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names << QString::fromStdString(entry.path().filename());
  names.sort();
  return names;
}

// A widget whose event handler throws, as a handler that forgot its guard would. A plain event is
// used: the unwinding skips Qt's own clean-up, and an input event's would leak.
class ThrowingWidget : public QWidget {
 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::User) throw std::runtime_error("thrown from an event handler");
    return QWidget::event(event);
  }
};

}  // namespace

class MainFormTest : public QObject {
  Q_OBJECT

 private slots:
  void startupInEmptyDirectoryWritesOnlyDveIni() {
    TTestWindow window;
    window.Open();
    QCOMPARE(Entries(window.Dir()), QStringList{"Dve.ini"});
    QCOMPARE(testing::ReadFileBytes(window / "Dve.ini"), std::string(resources::Resource("DveIni")));
    QCOMPARE(window.Control<QPlainTextEdit>("Memo40")->toPlainText(),
             gui::FromAnsi(resources::Resource("BuiltIn")).replace("\r\n", "\n"));
    QCOMPARE(window.Control<QLabel>("RzStatusPane1")->text(), gui::VersionPaneText());
    QCOMPARE(window.Control<QSystemTrayIcon>("RzTrayIcon1")->toolTip(), gui::TrayHintText());
    const auto* settings = window.Control<gui::TSettingsPage>("TabSheet1");
    QCOMPARE(settings->AesKeyText, std::string("7e1c9a4f2b8d6053"));
    QCOMPARE(settings->AesIvText, std::string("7e1c9a4f2b8d6053"));
    QCOMPARE(window.Control<QTabWidget>("RzPageControl1")->currentIndex(), 0);
    QCOMPARE(window.Control<QTabWidget>("RzPageControl24")->currentIndex(), 0);
    QCOMPARE(window->windowTitle(), QString("Quillmox 2018"));
  }

  void secondStartKeepsAnEditedDveIni() {
    TTestWindow window;
    testing::WriteFileBytes(window / "Dve.ini", "[mine]\r\nURL=http://127.0.0.1/");
    window.Open();
    QCOMPARE(testing::ReadFileBytes(window / "Dve.ini"), std::string("[mine]\r\nURL=http://127.0.0.1/"));
  }

  // The program directory is a file here, which the fixture's folder never is.
  void failingStepShowsItsErrorSkipsTheRestAndTheWindowOpens() {
    TempDir dir;
    testing::WriteFileBytes(dir / "file", "");
    RecordedShell shell;
    ModalAnswerer answerer(AcceptDialog);
    auto form = testing::NewTestForm(dir / "file", shell);
    QCOMPARE(answerer.titles, QStringList{"Quillmox 2018"});
    QVERIFY2(answerer.texts.value(0).startsWith("Cannot create file"), qPrintable(answerer.texts.value(0)));
    QVERIFY(answerer.texts.value(0).endsWith('.'));
    QVERIFY(testing::Control<QPlainTextEdit>(*form, "Memo40")->toPlainText().isEmpty());
    QVERIFY(testing::Control<QLabel>(*form, "RzStatusPane1")->text().isEmpty());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  }

  void pagesTabsAndPanesAreAsDrawn() {
    TTestWindow window;
    window.Open();
    auto* outer = window.Control<QTabWidget>("RzPageControl1");
    QCOMPARE(outer->count(), 2);
    QCOMPARE(outer->tabText(0), QString(" HTTP/S"));
    QCOMPARE(outer->tabText(1), QString(" 更新日志"));
    const QStringList inner{" 基础篇", "常量篇", " Cookie篇", " 数学篇", " 设置篇"};
    const QStringList innerNames{"TabSheet50", "TabSheet5", "TabSheet134", "TabSheet4", "TabSheet1"};
    auto* pages = window.Control<QTabWidget>("RzPageControl24");
    QCOMPARE(pages->count(), inner.size());
    for (int i = 0; i < inner.size(); ++i) {
      QCOMPARE(pages->tabText(i), inner[i]);
      QCOMPARE(pages->widget(i)->objectName(), innerNames[i]);
    }
    auto* records = window.Control<QTableWidget>("ListView139");
    QCOMPARE(records->horizontalHeaderItem(0)->text(), QString("保存的记录"));
    QCOMPARE(records->toolTip(), QString("双击选中记录到左侧"));
    QCOMPARE(window.Control<QLabel>("Label339")->text(), QString("「内置参数注释」"));
    QVERIFY(window.Control<QPlainTextEdit>("Memo40")->isReadOnly());
    QCOMPARE(window.Control<QLineEdit>("Edit48")->toolTip(), QString("请输入10或13位时间戳值"));
    for (const char* name : {"Memo39", "Memo41"}) {
      QCOMPARE(window.Control<gui::TTextPane>(name)->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xE1));
    }
    // Every documented control is found by its documented name, and only once.
    for (const char* name : {"RzPageControl1", "TabSheet2", "TabSheet3", "RzPageControl24", "ListView139", "Label339",
                             "Memo40", "Edit48", "Label3", "RzSplitter1", "Memo39", "Memo41", "RzListBox1",
                             "RzStatusBar1", "RzStatusPane1", "RzStatusPane2", "RzStatusPane3"}) {
      QVERIFY2(window->findChildren<QWidget*>(name).size() == 1, name);
    }
    const QStringList menu{" 显示主界面[&S]", " Ombrelk官网[&H]", "", " 重启Quillmox[&R]", " 退出程序[&X]"};
    QStringList shown;
    for (QAction* action : window.Control<QMenu>("PopupExit")->actions()) shown << action->text();
    QCOMPARE(shown, menu);
  }

  // The list holds every line of the change log resource (the build's two opening lines, then
  // resources/History.body), so a new release changes nothing here.
  void changeLogDrawsHeadingsWithoutPrefix() {
    TTestWindow window;
    window.Open();
    auto* log = window.Control<QListWidget>("RzListBox1");
    const std::string_view history = resources::Resource("History");
    std::size_t lineBreaks = 0;
    for (std::size_t at = history.find("\r\n"); at != std::string_view::npos; at = history.find("\r\n", at + 2))
      ++lineBreaks;
    QCOMPARE(log->count(), static_cast<int>(lineBreaks) + 1);
    const auto heading = [log](int row) {
      return log->item(row)->data(gui::TChangeLogDelegate::kHeadingRole).toBool();
    };
    // The newest release heads the lines after the opening two.
    QCOMPARE(log->item(2)->text(), QString("%1 - Quillmox V%2").arg(build::kReleaseDate, build::kVersion));
    QVERIFY(heading(2));
    QVERIFY(!heading(3));
    QVERIFY(log->item(3)->text().startsWith('*'));
    // A release of the past, its heading and first entry read from code page 936.
    const QList<QListWidgetItem*> past = log->findItems("2018.12.17 - Quillmox V2.1.0", Qt::MatchExactly);
    QCOMPARE(past.size(), 1);
    const int row = log->row(past.front());
    QVERIFY(heading(row));
    QVERIFY(!heading(row + 1));
    QVERIFY(log->item(row + 1)->text().startsWith("*升级http通讯协议版本"));
    QCOMPARE(log->sizeHintForRow(0), gui::TChangeLogDelegate::kRowHeight);
  }

  void waitPumpingWaitsInFiftyMillisecondSlices() {
    QCOMPARE(gui::WaitPumping(350), 7);
    QCOMPARE(gui::WaitPumping(30), 1);
    QCOMPARE(gui::WaitPumping(0), 0);
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    gui::WaitPumping(50);
    QVERIFY(fired);
  }

  // A second flash restarts the wait. Timers fire in the order they come due, so what is seen is
  // set by the order of the due times, not by how fast the machine runs.
  void flashStatusReturnsAtOnceAndClearsLater() {
    TTestWindow window;
    window.Open();
    QLabel* status = window.Control<QLabel>("RzStatusPane2");
    window->FlashStatus("one");
    // Still showing after the call returned: the wait happens on a timer, not inside the call.
    QCOMPARE(status->text(), QString("one"));
    // The second flash at 300 ms, the probe at 1650 ms: after the first flash's end (1500 ms, a
    // coarse timer at most 5 % late) and before the second's (1800 ms, at most 5 % early).
    std::optional<QString> afterFirstEnd;
    QObject timers;  // ends the two timers with the test, should it stop early
    QTimer::singleShot(kFlashMs / 5, Qt::PreciseTimer, &timers, [&] { window->FlashStatus("two"); });
    QTimer::singleShot(kFlashMs + kFlashMs / 10, Qt::PreciseTimer, &timers, [&] { afterFirstEnd = status->text(); });
    QTRY_VERIFY_WITH_TIMEOUT(afterFirstEnd.has_value(), 4 * kFlashMs);
    // The first flash would have cleared the pane by now had its timer not been replaced.
    QCOMPARE(*afterFirstEnd, QString("two"));
    QTRY_VERIFY_WITH_TIMEOUT(status->text().isEmpty(), 2 * kFlashMs);
  }

  void closeHidesToTrayAndTheProgramGoesOn() {
    TTestWindow window;
    gui::TMainForm& form = window.Open(/*trayAvailable=*/true);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(!form.close());
    QVERIFY(!form.isVisible());
    emit window.Control<QSystemTrayIcon>("RzTrayIcon1")->activated(QSystemTrayIcon::DoubleClick);
    QVERIFY(form.isVisible());
    form.setWindowState(Qt::WindowMinimized);
    QTRY_VERIFY(!form.isVisible());
    window.Control<QAction>("S1")->trigger();
    QVERIFY(form.isVisible());
    QVERIFY(!form.isMinimized());
  }

  // Minimising without a tray leaves the window on the task bar; closing ends the program (the
  // exit-sequence tests, each in a process of its own).
  void withoutTrayMinimiseLeavesTheWindowOnTheTaskBar() {
    TTestWindow window;
    gui::TMainForm& form = window.Open();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.setWindowState(Qt::WindowMinimized);
    QTest::qWait(50);
    QVERIFY(form.isVisible());
    QVERIFY(form.isMinimized());
    // Restart and exit stay reachable from the window: the status bar offers the tray menu.
    QCOMPARE(window.Control<QStatusBar>("RzStatusBar1")->contextMenuPolicy(), Qt::CustomContextMenu);
    QVERIFY(window.Control<QSystemTrayIcon>("RzTrayIcon1")->contextMenu() == nullptr);
  }

  // Qt's own dialogs and standard buttons speak Chinese.
  void standardButtonsReadInChinese() {
    QStringList buttons;
    ModalAnswerer answerer([&](QWidget* dialog) {
      if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        for (QAbstractButton* button : box->buttons()) buttons << button->text();
      }
      AcceptDialog(dialog);
    });
    QVERIFY(gui::Confirm("确定吗？", nullptr));
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"取消", "确定"}));
  }

  // At the window's opening size every drop-down list shows each of its items whole.
  void dropDownListsShowTheirWholeText() {
    TTestWindow window;
    window.Open();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    for (const char* name : {"RzComboBox36", "RzComboBox1", "ComboBox3", "ComboBox4", "ComboBox1", "ComboBox2"}) {
      auto* list = window.Control<QComboBox>(name);
      list->window()->layout()->activate();
      QStyleOptionComboBox option;
      option.initFrom(list);
      option.editable = false;
      const QRect field =
          list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
      for (int i = 0; i < list->count(); ++i) {
        const int needed = list->fontMetrics().horizontalAdvance(list->itemText(i));
        QVERIFY2(field.width() >= needed, qPrintable(QString("%1 item %2: %3 px for %4 px of text")
                                                         .arg(list->objectName())
                                                         .arg(i)
                                                         .arg(field.width())
                                                         .arg(needed)));
      }
    }
  }

  // Extra height goes to the parameter box and the panes, extra width to the fields and panes.
  void theParameterBoxAndThePanesGrowWithTheWindow() {
    TTestWindow window;
    window.Open();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const auto* parameters = window.Control<QPlainTextEdit>("Memo38");
    const gui::TTextPane* log = window.Log();
    QVERIFY(parameters->height() >= 72);
    const QSize params = parameters->size();
    const QSize pane = log->size();
    window->resize(1600, 1000);
    QTRY_VERIFY(parameters->height() >= params.height() + 40);
    QVERIFY(parameters->width() > params.width() + 200);
    QVERIFY(log->height() > pane.height() + 100);
    QVERIFY(log->width() > pane.width() + 200);
  }

  void makerLinkOpensTheHomeAddress() {
    TTestWindow window;
    window.Open();
    window.Control<QAction>("MenuItem3")->trigger();
    emit window.Control<QLabel>("RzStatusPane3")->linkActivated("home");
    const QStringList& opened = window.Shell.openedUrls;
    QCOMPARE(opened.size(), 2);
    QVERIFY(opened[0].startsWith("http"));
    QCOMPARE(opened[1], opened[0]);
  }

  void exceptionInAHandlerShowsTheErrorBoxAndTheProgramGoesOn() {
    QPushButton button("x");
    int clicks = 0;
    QObject::connect(&button, &QPushButton::clicked, gui::Guarded([&] {
      ++clicks;
      throw std::runtime_error("Division by zero");
    }));
    ModalAnswerer answerer(AcceptDialog);
    button.click();
    button.click();
    QCOMPARE(clicks, 2);
    QCOMPARE(answerer.texts, (QStringList{"Division by zero.", "Division by zero."}));
    QCOMPARE(answerer.titles.value(0), QString("Quillmox 2018"));

    // An event handler that throws is caught by the application before it reaches the event loop.
    ThrowingWidget widget;
    QCoreApplication::postEvent(&widget, new QEvent(QEvent::User));
    QTRY_COMPARE(answerer.texts.size(), 3);
    QCOMPARE(answerer.texts[2], QString("thrown from an event handler."));
  }

  void splitterKeepsItsShareWhenTheWindowIsResized() {
    TTestWindow window;
    window.Open();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const auto* splitter = window.Control<QSplitter>("RzSplitter1");
    for (const int width : {774, 1200, 640}) {
      window->resize(width, 682);
      QTRY_VERIFY([&] {
        const QList<int> sizes = splitter->sizes();
        const double total = sizes[0] + sizes[1];
        return total > 0 && qAbs(sizes[0] - 0.54 * total) <= 1.0;
      }());
    }
  }

  void everyControlHasAnAccessibleName() {
    TTestWindow window;
    window.Open();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QStringList unnamed;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
      const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                           qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<gui::TTextPane*>(widget) ||
                           qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractItemView*>(widget);
      if (!control || widget->objectName().isEmpty() || widget->objectName().startsWith("qt_")) continue;
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
      if (accessible == nullptr || accessible->text(QAccessible::Name).trimmed().isEmpty()) {
        unnamed << widget->objectName();
      }
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
    QCOMPARE(QAccessible::queryAccessibleInterface(window.Log())->text(QAccessible::Name), QString("左侧结果"));
    QCOMPARE(QAccessible::queryAccessibleInterface(window.Control<QListWidget>("RzListBox1"))->text(QAccessible::Name),
             QString("更新日志"));
  }

  void startupClearsWhatInterruptedWritesLeft() {
    TTestWindow window;
    testing::WriteFileBytes(window / ".Config.ini.Ab12Cd", std::string(100000, 'x'));
    testing::WriteFileBytes(window / "Config.ini.backup", "keep");
    window.Open();
    QCOMPARE(Entries(window.Dir()), (QStringList{".Config.ini.lock", "Config.ini.backup", "Dve.ini"}));
  }

  void aDveIniThatIsANamedPipeIsRefusedInsteadOfWaitedOn() {
    TTestWindow window;
    QCOMPARE(::mkfifo((window / "Dve.ini").c_str(), 0600), 0);
    ModalAnswerer answerer(AcceptDialog);
    window.Open();
    QCOMPARE(answerer.texts,
             QStringList{"\"" + QString::fromStdString((window / "Dve.ini").string()) + "\" is not a regular file."});
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
  }
};

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  MainFormTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "MainFormTest.moc"
