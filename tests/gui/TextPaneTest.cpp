// The result panes as a user and a screen reader meet them: the find bar, selection and copy, the
// pane menu, editing, the accessible text, huge entries, and a large conversion the window survives.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <random>

#include "GuiTestSupport.h"
#include "core/request/SendReport.h"
#include "core/request/StatusTone.h"
#include "core/text/Codecs.h"
#include "core/text/LineEnds.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/pane/PaneFindBar.h"
#include "gui/pane/TextPane.h"
#include "gui/text/LogLineTones.h"
#include "gui/text/ResultPanes.h"
#include "gui/window/MainForm.h"

using namespace quillmox;
using gui::TTextPane;
using quillmox::testing::AcceptDialog;
using quillmox::testing::ModalAnswerer;

namespace {

// An entry with what a long answer holds: CJK text, a character beyond the BMP, tabs and CR LF.
// The log's status line of a result, as a run writes it.
QString StatusLine(request::TSendResult result, const char* phrase) {
  result.Method = "GET";
  result.ReasonPhrase = phrase;
  return gui::FromAnsi(request::StatusMark() + request::StatusText(result));
}

// WCAG's contrast ratio of two colours.
double Contrast(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double x = luminance(a) + 0.05;
  const double y = luminance(b) + 0.05;
  return std::max(x, y) / std::min(x, y);
}

QString LongEntry(int lines) {
  QString entry = QStringLiteral("【返回】");
  for (int i = 0; i < lines; ++i) {
    entry += QStringLiteral("line %1\t中文字符 😀 {\"key\":\"value %1\"} ").arg(i);
    entry += QString(200 + i % 50, QChar(u'a' + i % 26));
    entry += QStringLiteral("\r\n");
  }
  return entry + QStringLiteral("end");
}

}  // namespace

class TextPaneTest : public QObject {
  Q_OBJECT

  quillmox::testing::TTestWindow window_;
  TTextPane* left_ = nullptr;   // Memo39, the log
  TTextPane* right_ = nullptr;  // Memo41

  gui::TResultPanes* Panes() const { return window_.Control<gui::TResultPanes>("ResultPanes"); }
  QMenu* Menu() const { return window_.Control<QMenu>("PopupMemoB"); }
  QAction* Item(const char* name) const { return window_.Control<QAction>(name); }
  QString StatusText() const { return window_.Control<QLabel>("RzStatusPane2")->text(); }

  gui::TPaneFindBar* Bar(TTextPane* pane) { return pane->findBar(); }
  QString CountText(TTextPane* pane) { return Bar(pane)->Count->text(); }

  void OpenMenuOver(TTextPane* pane) {
    const QPoint at(10, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, pane->viewport()->mapToGlobal(at));
    QApplication::sendEvent(pane->viewport(), &event);
    QVERIFY(Menu()->isVisible());
    Menu()->hide();
  }

  // Just inside the character's left edge, so the nearest position is its own.
  static QPoint PointOf(TTextPane* pane, qint64 position) {
    const QRect box = pane->characterRect(position);
    return QPoint(box.left() + 1, box.center().y());
  }

 private slots:
  void init() {
    window_.Open().show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    left_ = window_.Log();
    right_ = window_.Control<TTextPane>("Memo41");
  }
  void cleanup() { window_.Close(); }

  void findBarCountsAndWalksTheMatches() {
    TTextPane* log = left_;
    for (int i = 0; i < 50; ++i) window_->AppendLog(QStringLiteral("entry %1 Value value VALUE").arg(i));
    log->setFocus();
    QTest::keyClick(log, Qt::Key_F, Qt::ControlModifier);
    gui::TPaneFindBar* bar = Bar(log);
    QVERIFY(bar->isVisible());
    QVERIFY(bar->Text->hasFocus());
    log->setCursorPosition(0);
    QTest::keyClicks(bar->Text, QStringLiteral("value"));
    // Found as one types: the first match is selected and the count is shown.
    QTRY_COMPARE(CountText(log), QStringLiteral("第 1 处，共 150 处"));
    QCOMPARE(log->selectedText(), QStringLiteral("Value"));
    QTest::keyClick(bar->Text, Qt::Key_Return);
    QCOMPARE(CountText(log), QStringLiteral("第 2 处，共 150 处"));
    QCOMPARE(log->selectedText(), QStringLiteral("value"));
    QTest::keyClick(bar->Text, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(bar->Text, Qt::Key_Return, Qt::ShiftModifier);
    // Before the first match comes the last one.
    QCOMPARE(CountText(log), QStringLiteral("第 150 处，共 150 处"));
    QCOMPARE(log->selectedText(), QStringLiteral("VALUE"));
    QCOMPARE(log->selectionStart(), log->toPlainText().lastIndexOf(QStringLiteral("VALUE")));
    bar->Next->click();
    QCOMPARE(CountText(log), QStringLiteral("第 1 处，共 150 处"));

    bar->MatchCase->setChecked(true);
    QTRY_COMPARE(CountText(log).section(u'，', 1), QStringLiteral("共 50 处"));
    QVERIFY(log->toPlainText().mid(log->selectionStart(), 5) == QStringLiteral("value"));
    // Entries that come while the bar is open are counted too.
    window_->AppendLog(QStringLiteral("one more value"));
    QTRY_COMPARE(CountText(log).section(u'，', 1), QStringLiteral("共 51 处"));
    // F3 from the pane steps on as well.
    const qint64 before = log->selectionStart();
    log->setFocus();
    QTest::keyClick(log, Qt::Key_F3);
    QVERIFY(log->selectionStart() > before);

    bar->Text->setText(QStringLiteral("nowhere"));
    QTRY_COMPARE(CountText(log), QStringLiteral("无匹配"));
    bar->Text->setFocus();
    QTest::keyClick(bar->Text, Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    QVERIFY(log->hasFocus());
    // Ctrl+F elsewhere on the page opens the log's bar; the right pane has a bar of its own.
    auto* url = window_.Control<QLineEdit>("Edit44");
    url->setFocus();
    QTest::keyClick(url, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(bar->isVisible());
    QVERIFY(bar->Text->hasFocus());
    QTest::keyClick(bar->Text, Qt::Key_Escape);
    right_->setFocus();
    QTest::keyClick(right_, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(Bar(right_)->isVisible());
    QVERIFY(!bar->isVisible());
    // Opened again it takes the selected text (the match) and searches at once; Esc in the pane
    // closes it too.
    QTest::keyClick(log, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(bar->Text->text(), QStringLiteral("value"));
    QTRY_VERIFY(CountText(log).endsWith(QStringLiteral("共 51 处")));
    log->setFocus();
    QTest::keyClick(log, Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
  }

  // The open bar stands above the text: the first line's box is clear of it, a match on the first
  // line is found in view where it is, and closed, the bar gives its strip back to the text.
  void theFindBarLeavesTheFirstLineInSight() {
    TTextPane* log = left_;
    for (int i = 0; i < 50; ++i) window_->AppendLog(QStringLiteral("line %1").arg(i));
    QVERIFY(log->toPlainText().startsWith(QStringLiteral("line 0")));  // every entry taken in
    log->verticalScrollBar()->setValue(0);
    QCOMPARE(log->firstVisiblePosition(), qint64{0});
    const QRect viewWithoutBar = log->viewport()->geometry();
    const int rowsWithoutBar = log->visibleRows();
    log->setFocus();
    QTest::keyClick(log, Qt::Key_F, Qt::ControlModifier);
    gui::TPaneFindBar* bar = Bar(log);
    QVERIFY(bar->isVisible());
    // The first row across the whole view, in the pane's coordinates, as the bar's geometry is.
    const QRect view = log->viewport()->geometry();
    const QRect firstCharacter = log->characterRect(0);
    QVERIFY(firstCharacter.height() > 0);
    const QRect firstLine(view.left(), view.top() + firstCharacter.top(), view.width(), firstCharacter.height());
    QVERIFY2(!firstLine.intersects(bar->geometry()), qPrintable(QStringLiteral("%1,%2 under %3,%4")
                                                                    .arg(firstLine.top())
                                                                    .arg(firstLine.bottom())
                                                                    .arg(bar->geometry().top())
                                                                    .arg(bar->geometry().bottom())));
    QVERIFY(log->rect().contains(bar->geometry()));
    log->setCursorPosition(log->toPlainText().size());
    QTest::keyClicks(bar->Text, QStringLiteral("line 0"));
    QTRY_COMPARE(log->selectionStart(), qint64{0});
    QCOMPARE(log->firstVisiblePosition(), qint64{0});
    QVERIFY(log->isInView(0));
    QTest::keyClick(bar->Text, Qt::Key_Escape);
    QVERIFY(!bar->isVisible());
    QCOMPARE(log->viewport()->geometry(), viewWithoutBar);
    QCOMPARE(log->visibleRows(), rowsWithoutBar);
  }

  void copyGivesALongEntryByteForByte() {
    TTextPane* log = left_;
    window_->AppendLog(QStringLiteral("before"));
    const QString entry = LongEntry(20000);  // about 5 MB
    window_->AppendLog(entry);
    window_->AppendLog(QStringLiteral("after"));
    const QString shown = log->toPlainText();
    const QString expected = gui::NormalizedBreaks(entry);
    const qint64 start = shown.indexOf(QStringLiteral("【返回】"));
    QCOMPARE(shown.mid(start, expected.size()), expected);
    log->setSelection(start, start + expected.size());
    log->setFocus();
    QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);

    QTest::keyClick(log, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(log->selectionStart(), 0);
    QCOMPARE(log->selectionEnd(), shown.size());
    QTest::keyClick(log, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), shown);
  }

  void mouseAndKeysSelect() {
    TTextPane* pane = right_;
    pane->setPlainText(QStringLiteral("alpha beta gamma\nalpha beta gamma\nthird"));
    pane->setFocus();
    QTest::mouseClick(pane->viewport(), Qt::LeftButton, {}, PointOf(pane, 6));
    QCOMPARE(pane->cursorPosition(), 6);
    QTest::keyClick(pane, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(pane, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(pane->selectedText(), QStringLiteral("be"));
    QTest::keyClick(pane, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(pane->selectedText(), QStringLiteral("beta gamma\nalpha be"));
    QTest::keyClick(pane, Qt::Key_End);
    QCOMPARE(pane->cursorPosition(), QStringLiteral("alpha beta gamma\nalpha beta gamma").size());
    QTest::keyClick(pane, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(pane->cursorPosition(), pane->length());
    QTest::mouseDClick(pane->viewport(), Qt::LeftButton, {}, PointOf(pane, 13));
    QCOMPARE(pane->selectedText(), QStringLiteral("gamma"));
    // Dragging from one word to another selects what lies between.
    QTest::mousePress(pane->viewport(), Qt::LeftButton, {}, PointOf(pane, 0));
    QMouseEvent move(QEvent::MouseMove, PointOf(pane, 5), pane->viewport()->mapToGlobal(PointOf(pane, 5)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane->viewport(), &move);
    QTest::mouseRelease(pane->viewport(), Qt::LeftButton, {}, PointOf(pane, 5));
    QCOMPARE(pane->selectedText(), QStringLiteral("alpha"));
  }

  void paneMenuWorksOnTheNewView() {
    TTextPane* pane = right_;
    pane->setPlainText(QStringLiteral("右侧 😀 text"));
    pane->setFocus();
    QTest::keyClick(pane, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(pane->selectedText(), pane->toPlainText());
    OpenMenuOver(pane);
    QCOMPARE(Panes()->MenuPane, pane);
    Item("N5")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("右侧 ? text"));
    Item("N4")->trigger();
    QVERIFY(pane->isEmpty());
    QCOMPARE(pane->cursorPosition(), 0);
  }

  void typingPastingAndUndo() {
    TTextPane* pane = right_;
    pane->setFocus();
    QTest::keyClicks(pane, QStringLiteral("abc"));
    QTest::keyClick(pane, Qt::Key_Return);
    QTest::keyClicks(pane, QStringLiteral("de"));
    QTest::keyClick(pane, Qt::Key_Backspace);
    QCOMPARE(pane->toPlainText(), QStringLiteral("abc\nd"));
    QGuiApplication::clipboard()->setText(QStringLiteral("X\r\nY"));
    QTest::keyClick(pane, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(pane->toPlainText(), QStringLiteral("abc\ndX\nY"));
    // An input method commits a character typed in Chinese.
    QInputMethodEvent commit(QString(), {});
    commit.setCommitString(QStringLiteral("中"));
    QApplication::sendEvent(pane, &commit);
    QCOMPARE(pane->toPlainText(), QStringLiteral("abc\ndX\nY中"));
    QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(pane->toPlainText(), QStringLiteral("abc\ndX\nY"));
    QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(pane->toPlainText(), QStringLiteral("abc\nd"));
    QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(pane, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(pane->toPlainText(), QStringLiteral("abc\n"));
    QTest::keyClick(pane, Qt::Key_Z, Qt::ShiftModifier | Qt::ControlModifier);
    QCOMPARE(pane->toPlainText(), QStringLiteral("abc\nde"));
    pane->setSelection(1, 2);
    QTest::keyClick(pane, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("b"));
    QCOMPARE(pane->toPlainText(), QStringLiteral("ac\nde"));
    // Text dragged from elsewhere goes where it is dropped.
    pane->setPlainText(QStringLiteral("left right"));
    QMimeData mime;
    mime.setText(QStringLiteral("middle "));
    const QPointF at = PointOf(pane, 5);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pane->viewport(), &drop);
    QCOMPARE(pane->toPlainText(), QStringLiteral("left middle right"));
    // Programmatic text drops the history, as the toolkit's editor does.
    pane->setPlainText(QStringLiteral("new"));
    QVERIFY(!pane->isUndoAvailable());
  }

  // The log's status lines take the colour of their outcome from their own text, wherever they
  // stand; a body line and the other pane keep the pane's colour.
  void logStatusLinesAreTonedByOutcome() {
    using request::TStatusTone;
    const QString ok = StatusLine(request::SendSucceeded(200), "OK");
    const QString missing = StatusLine(request::SendFailed(request::TSendFailure::HttpStatus, "", 404), "Not Found");
    const QString refused = StatusLine(request::SendFailed(request::TSendFailure::ConnectionRefused, "", 0, "x:9"), "");
    left_->appendEntry(QStringLiteral("【返回】GET 500 Internal Server Error\nGET 200 OK"));
    left_->appendEntry(ok);
    left_->appendEntry(QStringLiteral("【返回】") + missing);
    left_->appendEntry(missing);
    left_->appendEntry(refused);
    left_->flush();
    const std::vector<std::pair<qint64, QColor>> expected = {
        {0, QColor()},  // a body line: the answer mark, then a status as text
        {1, QColor()},
        {2, gui::StatusToneColour(TStatusTone::Success)},
        {3, QColor()},
        {4, gui::StatusToneColour(TStatusTone::ClientError)},
        {5, gui::StatusToneColour(TStatusTone::Failure)},
    };
    for (const auto& [line, colour] : expected) {
      QVERIFY2(left_->lineTone(line) == colour, qPrintable(QStringLiteral("line %1").arg(line)));
    }
    right_->setPlainText(ok);
    QVERIFY(!right_->lineTone(0).isValid());
    // The tone follows the text: the line moved by an edit before it keeps its colour.
    left_->setReadOnly(false);
    left_->replaceText(0, 0, QStringLiteral("new line\n"));
    QCOMPARE(left_->lineTone(3), gui::StatusToneColour(TStatusTone::Success));
    QVERIFY(!left_->lineTone(2).isValid());
    left_->repaint();
    // Every outcome has its own colour, readable on the pane's background.
    const QColor background = left_->palette().color(QPalette::Base);
    std::vector<QColor> colours;
    for (const TStatusTone tone : {TStatusTone::Success, TStatusTone::Redirect, TStatusTone::ClientError,
                                   TStatusTone::ServerError, TStatusTone::Failure}) {
      const QColor colour = gui::StatusToneColour(tone);
      QVERIFY(colour.isValid());
      QVERIFY2(Contrast(colour, background) >= 4.5, qPrintable(colour.name()));
      QVERIFY(std::find(colours.begin(), colours.end(), colour) == colours.end());
      colours.push_back(colour);
    }
  }

  void screenReadersReadTheText() {
    TTextPane* log = left_;
    window_->AppendLog(QStringLiteral("first line, 中文 words"));
    window_->AppendLog(LongEntry(50));
    const QString shown = log->toPlainText();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(log);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("左侧结果"));
    QVERIFY(accessible->state().multiLine);
    QCOMPARE(accessible->text(QAccessible::Value), shown);
    QAccessibleTextInterface* text = accessible->textInterface();
    QVERIFY(text != nullptr);
    QCOMPARE(text->characterCount(), shown.size());
    QCOMPARE(text->text(0, text->characterCount()), shown);
    QCOMPARE(text->text(6, 10), shown.mid(6, 4));
    int start = -1;
    int end = -1;
    QCOMPARE(text->textAtOffset(7, QAccessible::WordBoundary, &start, &end), QStringLiteral("line"));
    QCOMPARE(text->textAtOffset(3, QAccessible::ParagraphBoundary, &start, &end),
             QStringLiteral("first line, 中文 words"));
    QCOMPARE(text->textAfterOffset(3, QAccessible::ParagraphBoundary, &start, &end), shown.section(u'\n', 1, 1));
    QCOMPARE(start, shown.indexOf(u'\n') + 1);
    QCOMPARE(text->textAtOffset(0, QAccessible::CharBoundary, &start, &end), QStringLiteral("f"));
    const int pair = static_cast<int>(shown.indexOf(QStringLiteral("😀")));
    QCOMPARE(text->textAtOffset(pair, QAccessible::CharBoundary, &start, &end).size(), 2);
    // The selection and the cursor are the pane's, both ways.
    text->setSelection(0, 6, 10);
    QCOMPARE(log->selectedText(), QStringLiteral("line"));
    QCOMPARE(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    QCOMPARE(std::make_pair(start, end), std::make_pair(6, 10));
    const QRect box = text->characterRect(6);
    QVERIFY(box.isValid());
    QCOMPARE(text->offsetAtPoint(QPoint(box.left() + 1, box.center().y())), 6);
    QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
    QVERIFY(editable != nullptr);
    editable->insertText(0, QStringLiteral(">> "));
    QVERIFY(log->toPlainText().startsWith(QStringLiteral(">> first line")));
    QCOMPARE(QAccessible::queryAccessibleInterface(right_)->text(QAccessible::Name), QStringLiteral("右侧结果"));
  }

  void hugeEntriesAreTakenInSlicesAndTheViewFollows() {
    TTextPane* log = left_;
    QSignalSpy taken(log, &TTextPane::textTaken);
    const QString single(qsizetype{20} * 1024 * 1024, u'Q');
    window_->AppendLog(single);
    // Taken between events, not inside the append.
    QVERIFY(log->isTakingText());
    QTRY_VERIFY_WITH_TIMEOUT(!taken.isEmpty(), 20000);
    QVERIFY(log->isAtBottom());
    QCOMPARE(log->length(), single.size() + 1);
    window_->AppendLog(QStringLiteral("next"));
    QCOMPARE(log->text(log->length() - 5, log->length()), QStringLiteral("next\n"));
    QVERIFY(log->isAtBottom());
    // Scrolled up by the user, the view stays where it was as entries come.
    log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum() / 2);
    const qint64 shownFirst = log->firstVisiblePosition();
    window_->AppendLog(QStringLiteral("later"));
    log->flush();
    QCOMPARE(log->firstVisiblePosition(), shownFirst);
    QVERIFY(!log->isAtBottom());
    // A narrower pane wraps anew around the same first row.
    log->resize(log->width() - 80, log->height());
    QVERIFY(std::abs(log->firstVisiblePosition() - shownFirst) < 200);
  }

  void aLargeConversionLetsTheWindowGoOn() {
    std::mt19937 random(1);
    QString source;
    source.reserve(qsizetype{6} * 1024 * 1024);
    while (source.size() < qsizetype{6} * 1024 * 1024) source += QChar(static_cast<char16_t>(u'a' + random() % 26));
    source += QStringLiteral("\n中文");
    left_->setPlainText(source);
    right_->setPlainText(QStringLiteral("old"));
    OpenMenuOver(left_);
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(1);
    Item("Base641")->trigger();
    QVERIFY(Panes()->ConversionBusy());
    QVERIFY(StatusText().startsWith(QStringLiteral("正在转换")));
    // While it runs the window goes on, and a second conversion is refused.
    Item("URLEncode21")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!Panes()->ConversionBusy(), 60000);
    QVERIFY(ticks > 0);
    // Off the window's thread too, the codec gets the lines with CR LF.
    const QString encoded = gui::FromAnsi(text::Base64Encode(text::WithCrLfLineEnds(gui::ToAnsi(source))));
    QCOMPARE(right_->toPlainText(), encoded);
    QVERIFY(StatusText().isEmpty() || StatusText() == QStringLiteral("正在转换，请稍候"));

    // A failing codec: the error box, the target pane as it was.
    left_->setPlainText(source + QStringLiteral("100%"));
    OpenMenuOver(left_);
    {
      ModalAnswerer answerer(AcceptDialog);
      Item("URLdecode1")->trigger();
      QTRY_VERIFY_WITH_TIMEOUT(!Panes()->ConversionBusy(), 60000);
      QTRY_COMPARE(answerer.texts, QStringList{"Invalid hex digit in URL."});
    }
    QCOMPARE(right_->toPlainText(), encoded);

    // The window closes while a conversion runs: it waits for the codec, and nothing is left behind.
    OpenMenuOver(left_);
    Item("H1")->trigger();
    QVERIFY(Panes()->ConversionBusy());
    window_.Close();
  }
};

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  TextPaneTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "TextPaneTest.moc"
