// A program for quit_during_send.sh: the real window, a run whose send stalls at a local server,
// then the tray's exit command while it waits. The process has to end at once and cleanly.
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "GuiTestSupport.h"
#include "gui/app/MainForm.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/request/WorkerBridge.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"

using namespace quillmox;

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  quillmox::testing::TempDir dir;
  quillmox::testing::TLocalHttpServer server;
  gui::TMainForm form(gui::TMainFormOptions{.ProgramDirectory = dir.path(), .TrayAvailable = false});
  form.show();
  using quillmox::testing::Control;
  Control<QLineEdit>(form, "Edit44")->setText(QString::fromStdString(server.Url("/stall")));
  Control<QLineEdit>(form, "Edit46")->setText("3");
  Control<QPushButton>(form, "Button271")->click();
  Control<QPushButton>(form, "Button1")->click();  // a second worker, in stream mode
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (server.Requests().size() >= 2) {
      poll.stop();
      std::printf("both sends are waiting; exiting\n");
      std::fflush(stdout);
      form.X1Click();
    }
  });
  poll.start(20);
  return gui::EndProcess(application.exec());
}
