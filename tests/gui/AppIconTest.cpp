// The window and its tray icon carry the program's icon. The image is a Qt resource compiled into
// the window's static library, which the linker keeps only when something refers to it: without
// it the window has no icon for the desktop and the tray icon is empty, so a window hidden to the
// tray could not be found again.
#include <QFile>
#include <QSystemTrayIcon>
#include <QTest>

#include "GuiTestSupport.h"
#include "gui/app/QuillmoxApplication.h"

using namespace quillmox;

namespace {

// An icon that yields an image, not merely a name that it might have come from.
bool Shows(const QIcon& icon) { return !icon.isNull() && !icon.pixmap(32).isNull(); }

}  // namespace

class AppIconTest : public QObject {
  Q_OBJECT

 private slots:
  void theWindowAndTheTrayIconShowTheProgramsIcon_data() {
    QTest::addColumn<bool>("trayAvailable");
    QTest::newRow("with a tray") << true;
    QTest::newRow("without a tray") << false;
  }
  void theWindowAndTheTrayIconShowTheProgramsIcon() {
    QFETCH(bool, trayAvailable);
    testing::TTestWindow window;
    window.Open(trayAvailable);
    QVERIFY(Shows(window->windowIcon()));
    QVERIFY(Shows(window.Control<QSystemTrayIcon>("RzTrayIcon1")->icon()));
    QVERIFY(QFile::exists(QStringLiteral(":/quillmox/quillmox.png")));
  }
};

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  AppIconTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "AppIconTest.moc"
