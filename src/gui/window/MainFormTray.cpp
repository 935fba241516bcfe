// Hiding to the tray, restoring, restart and exit.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>

#include "core/app/BuildSettings.h"
#include "gui/app/AppIcon.h"
#include "gui/app/Shell.h"
#include "gui/window/MainForm.h"

namespace quillmox::gui {

void TMainForm::BuildTray() {
  PopupExit = new QMenu(this);
  PopupExit->setObjectName(QStringLiteral("PopupExit"));
  S1 = PopupExit->addAction(QStringLiteral(" 显示主界面[&S]"));
  S1->setObjectName(QStringLiteral("S1"));
  MenuItem3 = PopupExit->addAction(QStringLiteral(" Ombrelk官网[&H]"));
  MenuItem3->setObjectName(QStringLiteral("MenuItem3"));
  PopupExit->addSeparator();
  R2 = PopupExit->addAction(QStringLiteral(" 重启Quillmox[&R]"));
  R2->setObjectName(QStringLiteral("R2"));
  X1 = PopupExit->addAction(QStringLiteral(" 退出程序[&X]"));
  X1->setObjectName(QStringLiteral("X1"));
  connect(S1, &QAction::triggered, this, Guarded([this] { S1Click(); }));
  connect(MenuItem3, &QAction::triggered, this, Guarded([this] { MenuItem3Click(); }));
  connect(R2, &QAction::triggered, this, Guarded([this] { R2Click(); }));
  connect(X1, &QAction::triggered, this, Guarded([this] { X1Click(); }));

  // One icon for both: each QIcon made from the file decodes the 256 × 256 image again (1.3 ms and
  // half a megabyte at start-up).
  const QIcon icon = AppIcon();
  setWindowIcon(icon);
  RzTrayIcon1 = new QSystemTrayIcon(icon, this);
  RzTrayIcon1->setObjectName(QStringLiteral("RzTrayIcon1"));
  connect(RzTrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::DoubleClick) RunGuarded([this] { RestoreFromTray(); });
  });
  if (trayAvailable_) {
    RzTrayIcon1->setContextMenu(PopupExit);
    RzTrayIcon1->show();
  } else {
    // Without a tray the window is the only way back: its status bar offers the same menu.
    RzStatusBar1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(RzStatusBar1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupExit->popup(RzStatusBar1->mapToGlobal(at)); });
  }
}

void TMainForm::S1Click() { RestoreFromTray(); }

void TMainForm::MenuItem3Click() { Services.Shell.OpenUrl(QString::fromUtf8(build::kHomeUrl)); }

void TMainForm::R2Click() {
  Services.Shell.StartProgram(QCoreApplication::applicationFilePath());
  ExitSequence();
}

void TMainForm::X1Click() { ExitSequence(); }

void TMainForm::ExitSequence() {
  if (exiting_) return;
  exiting_ = true;
  RzTrayIcon1->setContextMenu(nullptr);
  if (trayAvailable_ && RzTrayIcon1->isVisible()) {
    RzTrayIcon1->showMessage(QStringLiteral("Quillmox"), QStringLiteral("正在退出，请稍后..."),
                             QSystemTrayIcon::Information, 10000);
  } else {
    RzStatusPane2->setText(QStringLiteral("正在退出，请稍后..."));
  }
  WaitPumping(350);
  // exit() rather than quit(): quit() would ask the windows to close, and the main window refuses.
  QCoreApplication::exit(0);
}

void TMainForm::RestoreFromTray() {
  showNormal();
  raise();
  activateWindow();
}

void TMainForm::MinimizeToTray() {
  if (trayAvailable_) {
    hide();
  } else if (!isMinimized()) {
    showMinimized();
  }
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (exiting_) {
    event->accept();
    return;
  }
  event->ignore();
  if (trayAvailable_) {
    RunGuarded([this] { MinimizeToTray(); });
    return;
  }
  // Without a tray there is nowhere to hide: closing ends the program. Asked outside the event's
  // handling, so that the question's own event loop does not run inside it.
  QTimer::singleShot(0, this, [this] { RunGuarded([this] { CloseWithoutTray(); }); });
}

void TMainForm::CloseWithoutTray() {
  if (exiting_) return;
  if (RunsGoingOn() && !Confirm(QStringLiteral("还有请求正在进行，确定要退出程序吗？"), this)) return;
  ExitSequence();
}

void TMainForm::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized() && trayAvailable_) {
    // Hiding inside the state change confuses some window managers; do it once it has settled.
    QTimer::singleShot(0, this, [this] {
      if (isMinimized()) hide();
    });
  }
}

}  // namespace quillmox::gui
