// The window opens inside its screen's available area: on the offscreen screen (800 × 800, narrower
// than the window) and on a 1920 × 1080 screen at QT_SCALE_FACTOR=2, which holds 960 × 540 logical
// pixels. CMake runs this test once on each.
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <algorithm>

#include "GuiTestSupport.h"
#include "gui/app/QuillmoxApplication.h"

using namespace quillmox;

class ScreenFitTest : public QObject {
  Q_OBJECT

 private slots:
  void theWindowFitsInTheAvailableArea() {
    testing::TTestWindow window;
    window.Open();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QRect area = window->screen()->availableGeometry();
    QVERIFY2(area.contains(window->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6")
                                                                    .arg(window->x())
                                                                    .arg(window->y())
                                                                    .arg(window->width())
                                                                    .arg(window->height())
                                                                    .arg(area.width())
                                                                    .arg(area.height())));
    // Where the height fits, the window keeps it; the tab bar and status bar are inside the window.
    const int frameHeight = window->frameGeometry().height() - window->height();
    QCOMPARE(window->height(), std::min(682, area.height() - frameHeight));
    const QRect inside = window->rect();
    for (const QWidget* part : {static_cast<QWidget*>(window.Control<QStatusBar>("RzStatusBar1")),
                                static_cast<QWidget*>(window.Control<QTabWidget>("RzPageControl1"))}) {
      const QRect placed(part->mapTo(window.get(), QPoint(0, 0)), part->size());
      QVERIFY2(inside.contains(placed), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 in %6x%7")
                                                       .arg(part->objectName())
                                                       .arg(placed.x())
                                                       .arg(placed.y())
                                                       .arg(placed.width())
                                                       .arg(placed.height())
                                                       .arg(inside.width())
                                                       .arg(inside.height())));
    }
  }
};

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  ScreenFitTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "ScreenFitTest.moc"
