// Ctrl+Z and " 撤销替换[&Z]" bring the log back as it was before its latest replacements (the ←
// conversions, clearing, the drop report), one step at a time, keeping what runs appended since.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <filesystem>

#include "GuiTestSupport.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/pane/PaneReplaceHistory.h"
#include "gui/text/PaneConversion.h"
#include "gui/text/ResultPanes.h"
#include "gui/window/MainForm.h"
#include "support/TempDir.h"

using namespace quillmox;
using quillmox::testing::TempDir;
using quillmox::testing::WriteFileBytes;

class LogUndoTest : public QObject {
  Q_OBJECT

  quillmox::testing::TTestWindow window_;
  TempDir files_;
  gui::TTextPane* left_ = nullptr;   // Memo39, the log
  gui::TTextPane* right_ = nullptr;  // Memo41

  gui::TResultPanes* Panes() const { return window_.Control<gui::TResultPanes>("ResultPanes"); }
  QMenu* Menu() const { return window_.Control<QMenu>("PopupMemoB"); }
  QAction* Item(const char* name) const { return window_.Control<QAction>(name); }
  QString Log() const { return left_->toPlainText(); }

  void OpenMenuOver(gui::TTextPane* pane) {
    const QPoint at(10, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, pane->viewport()->mapToGlobal(at));
    QApplication::sendEvent(pane->viewport(), &event);
    QVERIFY(Menu()->isVisible());
    Menu()->hide();
  }
  // The right pane's text URL-decoded into the log.
  void DecodeIntoLog(const QString& encoded) {
    right_->setPlainText(encoded);
    OpenMenuOver(right_);
    Item("URLdecode1")->trigger();
  }
  void ClearLog() {
    OpenMenuOver(left_);
    Item("N4")->trigger();
  }
  // The window's shortcuts answer in the active window only; the offscreen platform may leave the
  // hidden menu active after events ran.
  void CtrlZ(QWidget* where) {
    QApplication::setActiveWindow(window_.get());
    where->setFocus();
    QTest::keyClick(where, Qt::Key_Z, Qt::ControlModifier);
  }
  bool UndoOffered() {
    OpenMenuOver(left_);
    return Item("UndoReplace1")->isEnabled() && Item("UndoReplace1")->isVisible();
  }
  // Drops the file over the log as the desktop does and waits for its report.
  void Drop(const std::filesystem::path& file) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    const QPointF at(20, 20);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(left_->viewport(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(left_->viewport(), &drop);
    QTRY_VERIFY_WITH_TIMEOUT(!window_->FileHashingBusy(), 20000);
  }

 private slots:
  void init() {
    window_.Open().show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    left_ = window_.Log();
    right_ = window_.Control<gui::TTextPane>("Memo41");
    left_->clear();
    window_->AppendLog("GET http://127.0.0.1/a");
    window_->AppendLog("HTTP/1.1 200 OK\r\n中文");
  }
  void cleanup() { window_.Close(); }

  void conversionsComeBackOneByOne() {
    const QString before = Log();
    DecodeIntoLog("%D6%D0");
    QCOMPARE(Log(), QString("中"));
    DecodeIntoLog("%41%0D%0A%42");
    QCOMPARE(Log(), QString("A\nB"));
    CtrlZ(left_);
    QCOMPARE(Log(), QString("中"));
    CtrlZ(right_);  // from either pane, when it has no edit of its own to undo
    QCOMPARE(Log(), before);
    CtrlZ(left_);  // nothing more to bring back
    QCOMPARE(Log(), before);
  }

  void clearingAndTheSymbolTableComeBack() {
    const QString before = Log();
    ClearLog();
    QCOMPARE(Log(), QString());
    CtrlZ(left_);
    QCOMPARE(Log(), before);
    OpenMenuOver(left_);
    Item("N101")->trigger();
    const QString symbols = Log();
    QVERIFY(symbols != before);
    ClearLog();
    CtrlZ(left_);
    QCOMPARE(Log(), symbols);
    CtrlZ(left_);
    QCOMPARE(Log(), before);
    // Clearing the right pane is not a replacement of the log.
    right_->setPlainText("right");
    OpenMenuOver(right_);
    Item("N4")->trigger();
    QCOMPARE(Panes()->LogHistory->Steps(), 0);
  }

  void dropReportsComeBack() {
    const QString before = Log();
    const auto first = files_ / "first.bin";
    const auto second = files_ / "second.bin";
    WriteFileBytes(first, "0123456789");
    WriteFileBytes(second, "abc");
    Drop(first);
    const QString firstReport = Log();
    QVERIFY(firstReport.startsWith("文件：" + QString::fromStdString(first.string()) + "\n"));
    QCOMPARE(firstReport.count('\n'), 4);
    Drop(second);
    QVERIFY(Log().startsWith("文件：" + QString::fromStdString(second.string()) + "\n"));
    CtrlZ(left_);
    QCOMPARE(Log(), firstReport);
    CtrlZ(left_);
    QCOMPARE(Log(), before);
  }

  void theMenuItemIsEnabledOnlyWithSomethingToBringBack() {
    QVERIFY(!UndoOffered());
    ClearLog();
    QVERIFY(UndoOffered());
    OpenMenuOver(right_);
    QVERIFY(Item("UndoReplace1")->isEnabled());
    const QString cleared = Log();
    Item("UndoReplace1")->trigger();
    QVERIFY(Log() != cleared);
    QVERIFY(!UndoOffered());
  }

  void entriesAppendedSinceAreKept() {
    const QString before = Log();
    ClearLog();
    window_->AppendLog("after the clear");
    CtrlZ(left_);
    QCOMPARE(Log(), before + "after the clear\n");
    // A conversion's result does not end in a line break: the entry after it started a line, and
    // comes back on a line of its own after the log.
    DecodeIntoLog("%41");
    window_->AppendLog("after the conversion");
    QCOMPARE(Log(), QString("A\nafter the conversion\n"));
    CtrlZ(left_);
    QCOMPARE(Log(), before + "after the clear\nafter the conversion\n");
  }

  void entriesAppendedDuringALargeConversionAreReplacedAndComeBack() {
    const QString before = Log();
    right_->setPlainText(QString(gui::kConvertOffThreadChars + 10, QChar('a')));
    OpenMenuOver(right_);
    Item("URLdecode1")->trigger();
    QVERIFY(Panes()->ConversionBusy());
    window_->AppendLog("during the conversion");
    QTRY_VERIFY_WITH_TIMEOUT(!Panes()->ConversionBusy(), 20000);
    QCOMPARE(Log(), right_->toPlainText());
    QCOMPARE(Panes()->LogHistory->Steps(), 1);
    CtrlZ(left_);
    QCOMPARE(Log(), before + "during the conversion\n");
  }

  void thePanesOwnEditsAndTheFieldsUndoFirst() {
    const QString before = Log();
    DecodeIntoLog("%41");
    left_->setFocus();
    left_->setCursorPosition(1);
    QTest::keyClicks(left_, "xy");
    QCOMPARE(Log(), QString("Axy"));
    CtrlZ(left_);  // the typing
    QCOMPARE(Log(), QString("A"));
    auto* url = window_.Control<QLineEdit>("Edit44");
    url->setFocus();
    url->selectAll();
    QTest::keyClicks(url, "typed");
    CtrlZ(url);  // the field's own undo
    QVERIFY(url->text() != "typed");
    QCOMPARE(Log(), QString("A"));
    CtrlZ(left_);  // now the conversion
    QCOMPARE(Log(), before);
  }

  void theMemoryIsBounded() {
    // Three steps at most: the fourth replacement drops the oldest.
    for (const char* encoded : {"%31", "%32", "%33", "%34"}) DecodeIntoLog(encoded);
    QCOMPARE(Panes()->LogHistory->Steps(), 3);
    for (int i = 0; i < 3; ++i) CtrlZ(left_);
    QCOMPARE(Log(), QString("1"));
    QVERIFY(!UndoOffered());
    // A byte budget: 100 bytes keep one text of 40 characters, not two; a larger one not at all.
    Panes()->LogHistory->SetLimits({3, 100});
    left_->setPlainText(QString(40, QChar('x')));
    DecodeIntoLog(QString(40, QChar('y')));
    DecodeIntoLog("%41");
    QCOMPARE(Panes()->LogHistory->Steps(), 1);
    CtrlZ(left_);
    QCOMPARE(Log(), QString(40, QChar('y')));
    left_->setPlainText(QString(60, QChar('z')));
    DecodeIntoLog("%42");
    QCOMPARE(Panes()->LogHistory->Steps(), 0);
    QVERIFY(!UndoOffered());
  }
};

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  LogUndoTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "LogUndoTest.moc"
