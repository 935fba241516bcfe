// The exit and restart commands end the application's event loop for good, so ctest runs each
// case of this program in a process of its own.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include "GuiTestSupport.h"
#include "gui/app/MainForm.h"
#include "gui/app/QuillmoxApplication.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"

using namespace quillmox;
using quillmox::testing::AcceptDialog;
using quillmox::testing::ModalAnswerer;
using quillmox::testing::RecordedShell;
using quillmox::testing::TempDir;

namespace {

// Runs the application's real event loop until the command ends it, or 5 s pass.
int RunUntilCommandEndsTheLoop(QAction* command) {
  QTimer::singleShot(0, command, &QAction::trigger);
  QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
  return QCoreApplication::exec();
}

}  // namespace

class ExitSequenceTest : public QObject {
  Q_OBJECT

 private slots:
  void exitWithTrayShowsTheBalloonAndEndsTheLoop() {
    TempDir dir;
    RecordedShell shell;
    gui::TMainForm form({.ProgramDirectory = dir.path(), .TrayAvailable = true, .Shell = shell.Actions()});
    form.show();
    QVERIFY(form.RzTrayIcon1->contextMenu() == form.PopupExit);
    QCOMPARE(RunUntilCommandEndsTheLoop(form.X1), 0);
    QVERIFY(form.RzTrayIcon1->contextMenu() == nullptr);
    QVERIFY(shell.startedPrograms.isEmpty());
  }

  void exitWithoutTrayTellsTheStatusBarAndEndsTheLoop() {
    TempDir dir;
    RecordedShell shell;
    gui::TMainForm form({.ProgramDirectory = dir.path(), .TrayAvailable = false, .Shell = shell.Actions()});
    form.hide();  // exit works from the hidden window too
    QCOMPARE(RunUntilCommandEndsTheLoop(form.X1), 0);
    QCOMPARE(form.RzStatusPane2->text(), QString("正在退出，请稍后..."));
  }

  // Without a tray there is nowhere to hide: the close button ends the program.
  void withoutTrayTheCloseButtonEndsTheProgram() {
    TempDir dir;
    RecordedShell shell;
    gui::TMainForm form({.ProgramDirectory = dir.path(), .TrayAvailable = false, .Shell = shell.Actions()});
    form.show();
    QTimer::singleShot(0, &form, &QWidget::close);
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(form.RzStatusPane2->text(), QString("正在退出，请稍后..."));
  }

  // While a run goes on it asks first: Cancel keeps the program and the run going, OK ends both.
  void withoutTrayCloseAsksFirstWhileARunGoesOn() {
    TempDir dir;
    RecordedShell shell;
    quillmox::testing::TLocalHttpServer server;
    gui::TMainForm form({.ProgramDirectory = dir.path(), .TrayAvailable = false, .Shell = shell.Actions()});
    form.show();
    testing::Control<QLineEdit>(form, "Edit44")->setText(QString::fromStdString(server.Url("/trickle")));
    testing::Control<QPushButton>(form, "Button271")->click();
    int asked = 0;
    ModalAnswerer answerer([&](QWidget* dialog) {
      if (++asked == 1) {
        quillmox::testing::RejectDialog(dialog);
        // Still running; close again.
        QTimer::singleShot(100, &form, [&] {
          QVERIFY(form.RunsGoingOn() && form.isVisible());
          form.close();
        });
      } else {
        AcceptDialog(dialog);
      }
    });
    QTimer::singleShot(0, &form, &QWidget::close);
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(answerer.texts, QStringList(2, "还有请求正在进行，确定要退出程序吗？"));
    QCOMPARE(answerer.titles.value(0), QString("Quillmox2.1.0 提醒您"));
  }

  void restartStartsTheProgramAnewThenEndsTheLoop() {
    TempDir dir;
    RecordedShell shell;
    gui::TMainForm form({.ProgramDirectory = dir.path(), .TrayAvailable = false, .Shell = shell.Actions()});
    form.show();
    QCOMPARE(RunUntilCommandEndsTheLoop(form.R2), 0);
    QCOMPARE(shell.startedPrograms, QStringList{QCoreApplication::applicationFilePath()});
  }
};

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  ExitSequenceTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "ExitSequenceTest.moc"
