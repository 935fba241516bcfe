/*
 * Tests the main window from startup to hiding in the tray: the files it writes, its pages and
 * layout, its status messages and how it reports errors. A test that needs a window first makes
 * its own TempDir and RecordedShell and then the form, so the form is destroyed before the folder
 * and the lists it writes to. Where a dialog is expected, a ModalAnswerer is set up beforehand,
 * because the dialog blocks the code that opens it. Changes that arrive through the event loop are
 * awaited with the QTRY macros or a short wait.
 */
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
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <memory>
#include <stdexcept>

#include "GuiTestSupport.h"
#include "core/resources/Resources.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/ChangeLogDelegate.h"
#include "gui/app/MainForm.h"
#include "gui/app/PercentSplitter.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/app/Shell.h"
#include "gui/app/VersionTexts.h"
#include "gui/text/NotesBox.h"
#include "gui/text/ResultPanes.h"
#include "support/TempDir.h"

using namespace quillmox;
using quillmox::testing::AcceptDialog;
using quillmox::testing::ModalAnswerer;
using quillmox::testing::RecordedShell;
using quillmox::testing::TempDir;

namespace {

// Takes the tray setting without a default, so each test has to say which kind of window it means:
// closing and minimising behave differently with a tray.
std::unique_ptr<gui::TMainForm> NewForm(const std::filesystem::path& dir, bool tray, RecordedShell& shell) {
  return quillmox::testing::NewTestForm(dir, shell, tray);
}

// Directory iteration has no fixed order, so the names are sorted before they are compared with a
// literal list. Names that begin with a dot are included, which lets a test see lock and temporary
// files too.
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
    // Throws for the plain User event alone; other events take the normal path, so creating and
    // destroying the widget does not throw.
    if (event->type() == QEvent::User) throw std::runtime_error("thrown from an event handler");
    return QWidget::event(event);
  }
};

}  // namespace

// Holds no window or folder of its own: the tests share no state and can run alone or in another
// order.
class MainFormTest : public QObject {
  Q_OBJECT

 private slots:
  void startupInEmptyDirectoryWritesOnlyDveIni() {
    TempDir dir;
    RecordedShell shell;
    auto form = NewForm(dir.path(), false, shell);
    // Compares the whole listing, so a stray Config.ini, lock or temporary file left by a first
    // start would fail here.
    QCOMPARE(Entries(dir.path()), QStringList{"Dve.ini"});
    QCOMPARE(testing::ReadFileBytes(dir / "Dve.ini"), std::string(resources::Resource("DveIni")));
    // The text box gives its lines back with "\n" alone, so the resource's "\r\n" is converted
    // before the comparison.
    QCOMPARE(form->NotesBox->Memo40->toPlainText(),
             gui::FromAnsi(resources::Resource("BuiltIn")).replace("\r\n", "\n"));
    QCOMPARE(form->RzStatusPane1->text(), gui::VersionPaneText());
    QCOMPARE(form->RzTrayIcon1->toolTip(), gui::TrayHintText());
    QCOMPARE(form->AesKeyText, std::string("7e9bfead747e958b"));
    QCOMPARE(form->AesIvText, std::string("7e9bfead747e958b"));
    QCOMPARE(form->RzPageControl1->currentIndex(), 0);
    QCOMPARE(form->RzPageControl24->currentIndex(), 0);
    QCOMPARE(form->windowTitle(), QString("Quillmox 2018"));
  }

  void secondStartKeepsAnEditedDveIni() {
    TempDir dir;
    // Has no final line break and differs from the built-in file, so a rewrite, a merge or a
    // tidied ending would all show in the byte comparison.
    testing::WriteFileBytes(dir / "Dve.ini", "[mine]\r\nURL=http://127.0.0.1/");
    RecordedShell shell;
    auto form = NewForm(dir.path(), false, shell);
    QCOMPARE(testing::ReadFileBytes(dir / "Dve.ini"), std::string("[mine]\r\nURL=http://127.0.0.1/"));
  }

  void failingStepShowsItsErrorSkipsTheRestAndTheWindowOpens() {
    TempDir dir;
    // A regular file stands where the program folder should be, so Dve.ini cannot be created
    // beneath it and that startup step fails.
    testing::WriteFileBytes(dir / "file", "");
    RecordedShell shell;
    // Must exist before the form: the error box opens while the form is being constructed, and
    // NewForm returns only after it is answered.
    ModalAnswerer answerer(AcceptDialog);
    auto form = NewForm(dir / "file", false, shell);
    QCOMPARE(answerer.titles, QStringList{"Quillmox 2018"});
    QVERIFY2(answerer.texts.value(0).startsWith("Cannot create file"), qPrintable(answerer.texts.value(0)));
    QVERIFY(answerer.texts.value(0).endsWith('.'));
    // The notes and the version pane are filled on a normal start; empty here, they show that the
    // steps after the failing one did not run.
    QVERIFY(form->NotesBox->Memo40->toPlainText().isEmpty());
    QVERIFY(form->RzStatusPane1->text().isEmpty());
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  }

  void pagesTabsAndPanesAreAsDrawn() {
    TempDir dir;
    RecordedShell shell;
    auto form = NewForm(dir.path(), false, shell);
    QCOMPARE(form->RzPageControl1->count(), 2);
    QCOMPARE(form->RzPageControl1->tabText(0), QString(" HTTP/S"));
    QCOMPARE(form->RzPageControl1->tabText(1), QString(" 更新日志"));
    const QStringList inner{" 基础篇", "常量篇", " Cookie篇", " 数学篇", " 设置篇"};
    const QStringList innerNames{"TabSheet50", "TabSheet5", "TabSheet134", "TabSheet4", "TabSheet1"};
    // Five pages at a first start: the history page is missing because its setting is off until
    // the user ticks it.
    QCOMPARE(form->RzPageControl24->count(), inner.size());
    for (int i = 0; i < inner.size(); ++i) {
      QCOMPARE(form->RzPageControl24->tabText(i), inner[i]);
      QCOMPARE(form->RzPageControl24->widget(i)->objectName(), innerNames[i]);
    }
    QCOMPARE(form->ListView139->horizontalHeaderItem(0)->text(), QString("保存的记录"));
    QCOMPARE(form->ListView139->toolTip(), QString("双击选中记录到左侧"));
    QCOMPARE(form->NotesBox->Label339->text(), QString("「内置参数注释」"));
    QVERIFY(form->NotesBox->Memo40->isReadOnly());
    QCOMPARE(form->NotesBox->Edit48->toolTip(), QString("请输入10或13位时间戳值"));
    for (gui::TTextPane* pane : {form->Log(), form->ResultPanes->Memo41}) {
      QCOMPARE(pane->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xE1));
    }
    // Every documented control is found by its documented name.
    for (const char* name : {"RzPageControl1", "TabSheet2", "TabSheet3", "RzPageControl24", "ListView139", "Label339",
                             "Memo40", "Edit48", "Label3", "RzSplitter1", "Memo39", "Memo41", "RzListBox1",
                             "RzStatusBar1", "RzStatusPane1", "RzStatusPane2", "RzStatusPane3"}) {
      QVERIFY2(form->findChild<QWidget*>(name) != nullptr, name);
    }
    // The empty text is the menu's separator, which is an action as well and so counts in the
    // list.
    const QStringList menu{" 显示主界面[&S]", " Ombrelk官网[&H]", "", " 重启Quillmox[&R]", " 退出程序[&X]"};
    QStringList shown;
    for (QAction* action : form->PopupExit->actions()) shown << action->text();
    QCOMPARE(shown, menu);
  }

  void changeLogDrawsHeadingsWithoutPrefix() {
    TempDir dir;
    RecordedShell shell;
    auto form = NewForm(dir.path(), false, shell);
    QListWidget* log = form->RzListBox1;
    QCOMPARE(log->count(), 32);
    QCOMPARE(log->item(2)->text(), QString("2018.12.17 - Quillmox V2.1.0"));
    // The heading is marked by a data role and not by its text, so the delegate can draw it
    // differently without a visible prefix. Item 2 is a version heading, item 3 the first entry
    // below it.
    QVERIFY(log->item(2)->data(gui::TChangeLogDelegate::kHeadingRole).toBool());
    QVERIFY(!log->item(3)->data(gui::TChangeLogDelegate::kHeadingRole).toBool());
    QVERIFY(log->item(3)->text().startsWith("*升级http通讯协议版本"));
    QCOMPARE(log->sizeHintForRow(0), gui::TChangeLogDelegate::kRowHeight);
  }

  void waitPumpingWaitsInFiftyMillisecondSlices() {
    // The result is the number of 50 ms slices, rounded up: 350 gives 7, 30 still costs one whole
    // slice, and 0 does not wait at all.
    QCOMPARE(gui::WaitPumping(350), 7);
    QCOMPARE(gui::WaitPumping(30), 1);
    QCOMPARE(gui::WaitPumping(0), 0);
    bool fired = false;
    // A zero timer fires only when events are processed, so this tells a pumping wait from a plain
    // sleep.
    QTimer::singleShot(0, [&] { fired = true; });
    gui::WaitPumping(50);
    QVERIFY(fired);
  }

  void flashStatusReturnsAtOnceAndClearsLater() {
    TempDir dir;
    RecordedShell shell;
    auto form = NewForm(dir.path(), false, shell);
    form->FlashStatus("one");
    // Still showing after the call returned: the wait happens on a timer, not inside the call.
    QCOMPARE(form->RzStatusPane2->text(), QString("one"));
    // The second flash starts at about 1000 ms and is checked at about 1700 ms. The check proves
    // something only while a flash lasts between those two times, so a change to its length means
    // changing these waits as well.
    QTest::qWait(1000);
    form->FlashStatus("two");
    QTest::qWait(700);
    // The first flash would have cleared the pane by now had its timer not been replaced.
    QCOMPARE(form->RzStatusPane2->text(), QString("two"));
    QTRY_VERIFY_WITH_TIMEOUT(form->RzStatusPane2->text().isEmpty(), 3000);
  }

  void closeHidesToTrayAndTheProgramGoesOn() {
    TempDir dir;
    RecordedShell shell;
    auto form = NewForm(dir.path(), true, shell);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // close() returns false when the window refuses the close event, which is how it stays alive
    // while hidden.
    QVERIFY(!form->close());
    QVERIFY(!form->isVisible());
    // Emitted by hand in place of a real double-click, so no desktop tray has to be present.
    emit form->RzTrayIcon1->activated(QSystemTrayIcon::DoubleClick);
    QVERIFY(form->isVisible());
    form->setWindowState(Qt::WindowMinimized);
    // Hiding follows the change of window state through the event loop, so it is awaited and not
    // checked at once.
    QTRY_VERIFY(!form->isVisible());
    form->S1->trigger();
    QVERIFY(form->isVisible());
    // Showing a minimised window is not enough: it has to be restored as well, or it would come
    // back only as a task bar entry.
    QVERIFY(!form->isMinimized());
  }

  // Minimising without a tray leaves the window on the task bar; closing ends the program (the
  // exit-sequence tests, each in a process of its own).
  void withoutTrayMinimiseLeavesTheWindowOnTheTaskBar() {
    TempDir dir;
    RecordedShell shell;
    auto form = NewForm(dir.path(), false, shell);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->setWindowState(Qt::WindowMinimized);
    // Gives a wrongly queued hide time to run; without the wait, the visibility check could pass
    // too early.
    QTest::qWait(50);
    QVERIFY(form->isVisible());
    QVERIFY(form->isMinimized());
    // Restart and exit stay reachable from the window: the status bar offers the tray menu.
    QCOMPARE(form->RzStatusBar1->contextMenuPolicy(), Qt::CustomContextMenu);
    QVERIFY(form->RzTrayIcon1->contextMenu() == nullptr);
  }

  // Qt's own dialogs and standard buttons speak Chinese.
  void standardButtonsReadInChinese() {
    QStringList buttons;
    ModalAnswerer answerer([&](QWidget* dialog) {
      if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
        // The button texts are read before AcceptDialog, since its click closes the box.
        for (QAbstractButton* button : box->buttons()) buttons << button->text();
      }
      AcceptDialog(dialog);
    });
    QVERIFY(gui::Confirm("确定吗？", nullptr));
    // The order of the buttons depends on the platform's style, so the texts are sorted first.
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"取消", "确定"}));
  }

  // At the window's opening size every drop-down list shows each of its items whole.
  void dropDownListsShowTheirWholeText() {
    TempDir dir;
    RecordedShell shell;
    auto form = NewForm(dir.path(), false, shell);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    for (QComboBox* list :
         {testing::Control<QComboBox>(*form, "RzComboBox36"), testing::Control<QComboBox>(*form, "RzComboBox1"),
          form->ComboBox3, form->ComboBox4, form->ComboBox1, form->ComboBox2}) {
      // Carries out any pending layout, so that the widths measured below are final.
      list->window()->layout()->activate();
      QStyleOptionComboBox option;
      option.initFrom(list);
      option.editable = false;
      // The style's text field leaves out the frame and the arrow; the full width of the widget
      // would hide a cut-off item.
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
    TempDir dir;
    RecordedShell shell;
    auto form = NewForm(dir.path(), false, shell);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    auto* box = testing::Control<QPlainTextEdit>(*form, "Memo38");
    QVERIFY(box->height() >= 72);
    const QSize params = box->size();
    const QSize pane = form->Log()->size();
    form->resize(1600, 1000);
    // Waits for the new layout to arrive; the checks after it then read sizes from the same
    // resize. The margins ask for clear growth, not for exact pixels.
    QTRY_VERIFY(box->height() >= params.height() + 40);
    QVERIFY(box->width() > params.width() + 200);
    QVERIFY(form->Log()->height() > pane.height() + 100);
    QVERIFY(form->Log()->width() > pane.width() + 200);
  }

  void makerLinkOpensTheHomeAddress() {
    TempDir dir;
    RecordedShell shell;
    auto form = NewForm(dir.path(), false, shell);
    form->MenuItem3->trigger();
    emit form->RzStatusPane3->linkActivated("home");
    // The menu item and the link in the status bar each record one address, and nothing reaches a
    // real browser.
    QCOMPARE(shell.openedUrls.size(), 2);
    QVERIFY(shell.openedUrls[0].startsWith("http"));
    QCOMPARE(shell.openedUrls[1], shell.openedUrls[0]);
  }

  void exceptionInAHandlerShowsTheErrorBoxAndTheProgramGoesOn() {
    QPushButton button("x");
    int clicks = 0;
    // Guarded catches the exception inside the slot, so it does not travel through Qt's signal
    // code.
    QObject::connect(&button, &QPushButton::clicked, gui::Guarded([&] {
      ++clicks;
      throw std::runtime_error("Division by zero");
    }));
    ModalAnswerer answerer(AcceptDialog);
    button.click();
    // The second click shows that the handler is still connected and works after the first
    // exception.
    button.click();
    QCOMPARE(clicks, 2);
    // The box adds the final full stop: "Division by zero" is shown as "Division by zero."
    QCOMPARE(answerer.texts, (QStringList{"Division by zero.", "Division by zero."}));
    QCOMPARE(answerer.titles.value(0), QString("Quillmox 2018"));

    // An event handler that throws is caught by the application before it reaches the event loop.
    ThrowingWidget widget;
    // The event queue takes ownership, so the event has to be made with new. It is delivered later
    // by the event loop, hence the wait below.
    QCoreApplication::postEvent(&widget, new QEvent(QEvent::User));
    QTRY_COMPARE(answerer.texts.size(), 3);
    QCOMPARE(answerer.texts[2], QString("thrown from an event handler."));
  }

  void splitterKeepsItsShareWhenTheWindowIsResized() {
    TempDir dir;
    RecordedShell shell;
    auto form = NewForm(dir.path(), false, shell);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    for (const int width : {774, 1200, 640}) {
      form->resize(width, 682);
      QTRY_VERIFY([&] {
        const QList<int> sizes = form->ResultPanes->RzSplitter1->sizes();
        const double total = sizes[0] + sizes[1];
        // The sizes are whole pixels, so one pixel of rounding is allowed: of 700 the left pane
        // gets 378, and of 761, where the share is 410.94, 410 or 411 passes. Without the check on
        // total, a splitter not yet laid out, with sizes 0 and 0, would pass.
        return total > 0 && qAbs(sizes[0] - 0.54 * total) <= 1.0;
      }());
    }
  }

  void everyControlHasAnAccessibleName() {
    TempDir dir;
    RecordedShell shell;
    auto form = NewForm(dir.path(), false, shell);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    QStringList unnamed;
    for (QWidget* widget : form->findChildren<QWidget*>()) {
      const bool control = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                           qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<gui::TTextPane*>(widget) ||
                           qobject_cast<QComboBox*>(widget) || qobject_cast<QAbstractItemView*>(widget);
      // Widgets without a name, or with Qt's own "qt_" prefix, are inner parts of other controls
      // and are not expected to carry a name for screen readers.
      if (!control || widget->objectName().isEmpty() || widget->objectName().startsWith("qt_")) continue;
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
      if (accessible == nullptr || accessible->text(QAccessible::Name).trimmed().isEmpty()) {
        // Collects the names instead of stopping at the first, so one run reports every control
        // that needs one.
        unnamed << widget->objectName();
      }
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
    QCOMPARE(QAccessible::queryAccessibleInterface(form->Log())->text(QAccessible::Name), QString("左侧结果"));
    QCOMPARE(QAccessible::queryAccessibleInterface(form->RzListBox1)->text(QAccessible::Name), QString("更新日志"));
  }

  void startupClearsWhatInterruptedWritesLeft() {
    TempDir dir;
    // Named like a temporary file of an interrupted write: a leading dot, the target's name and a
    // random ending. Config.ini.backup lacks the dot and has to survive.
    testing::WriteFileBytes(dir / ".Config.ini.Ab12Cd", std::string(100000, 'x'));
    testing::WriteFileBytes(dir / "Config.ini.backup", "keep");
    RecordedShell shell;
    auto form = NewForm(dir.path(), false, shell);
    QCOMPARE(Entries(dir.path()), (QStringList{".Config.ini.lock", "Config.ini.backup", "Dve.ini"}));
  }

  void aDveIniThatIsANamedPipeIsRefusedInsteadOfWaitedOn() {
    TempDir dir;
    // Opening a pipe for reading blocks until someone opens it for writing, and here nobody does.
    // If startup opened Dve.ini without checking its type, the constructor would hang.
    QCOMPARE(::mkfifo((dir / "Dve.ini").c_str(), 0600), 0);
    RecordedShell shell;
    ModalAnswerer answerer(AcceptDialog);
    auto form = NewForm(dir.path(), false, shell);
    QCOMPARE(answerer.texts,
             QStringList{"\"" + QString::fromStdString((dir / "Dve.ini").string()) + "\" is not a regular file."});
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  }
};

int main(int argc, char** argv) {
  // The exception test depends on this class: it catches what an event handler throws, which a
  // plain QApplication does not do.
  gui::TQuillmoxApplication application(argc, argv);
  MainFormTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "MainFormTest.moc"
