// The exit and restart commands end the application's event loop for good, so ctest runs each
// case of this program in a process of its own.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include "GuiTestSupport.h"
#include "gui/app/MainForm.h"
#include "gui/app/QuillmoxApplication.h"
#include "support/TempDir.h"

using namespace quillmox;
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
