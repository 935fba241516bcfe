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
#include "core/app/BuildSettings.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/window/MainForm.h"
#include "support/LocalHttpServer.h"

using namespace quillmox;
using quillmox::testing::AcceptDialog;
using quillmox::testing::ModalAnswerer;
using quillmox::testing::TTestWindow;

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
    TTestWindow window;
    window.Open(/*trayAvailable=*/true);
    window->show();
    auto* tray = window.Control<QSystemTrayIcon>("RzTrayIcon1");
    QVERIFY(tray->contextMenu() == window.Control<QMenu>("PopupExit"));
    QCOMPARE(RunUntilCommandEndsTheLoop(window.Control<QAction>("X1")), 0);
    QVERIFY(tray->contextMenu() == nullptr);
    QVERIFY(window.Shell.startedPrograms.isEmpty());
  }

  void exitWithoutTrayTellsTheStatusBarAndEndsTheLoop() {
    TTestWindow window;
    window.Open();
    window->hide();  // exit works from the hidden window too
    QCOMPARE(RunUntilCommandEndsTheLoop(window.Control<QAction>("X1")), 0);
    QCOMPARE(window.Control<QLabel>("RzStatusPane2")->text(), QString("正在退出，请稍后..."));
  }

  // Without a tray there is nowhere to hide: the close button ends the program.
  void withoutTrayTheCloseButtonEndsTheProgram() {
    TTestWindow window;
    gui::TMainForm& form = window.Open();
    form.show();
    QTimer::singleShot(0, &form, &QWidget::close);
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(window.Control<QLabel>("RzStatusPane2")->text(), QString("正在退出，请稍后..."));
  }

  // While a run goes on it asks first: Cancel keeps the program and the run going, OK ends both.
  void withoutTrayCloseAsksFirstWhileARunGoesOn() {
    quillmox::testing::TLocalHttpServer server;
    TTestWindow window;
    gui::TMainForm& form = window.Open();
    form.show();
    window.Control<QLineEdit>("Edit44")->setText(QString::fromStdString(server.Url("/trickle")));
    window.Control<QPushButton>("Button271")->click();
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
    // The caption names the version of this build.
    QCOMPARE(answerer.titles.value(0), QString("Quillmox%1 提醒您").arg(build::kVersion));
  }

  void restartStartsTheProgramAnewThenEndsTheLoop() {
    TTestWindow window;
    window.Open();
    window->show();
    QCOMPARE(RunUntilCommandEndsTheLoop(window.Control<QAction>("R2")), 0);
    QCOMPARE(window.Shell.startedPrograms, QStringList{QCoreApplication::applicationFilePath()});
  }
};

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  ExitSequenceTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "ExitSequenceTest.moc"
