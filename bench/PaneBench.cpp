// The result panes under huge texts, the text pane beside the QPlainTextEdit pane it replaced (whose
// append and conversion paths are kept here as they were, to be measured in the same run). One case
// per process, so that resident memory is the case's own; bench/pane_compare.sh runs them all.
//
//   bench_text_pane append new|old lines100|base64_20|single40
//   bench_text_pane convert new|old MEGABYTES base64|url
//   bench_text_pane find MEGABYTES
//   bench_text_pane paste new|old MEGABYTES
//   bench_text_pane type new|old
//
// A 1 ms timer records the longest the window's event loop was kept from running ("stall").
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <random>
#include <thread>

#include "StallMeter.h"
#include "core/text/Codecs.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/Look.h"
#include "gui/app/MainForm.h"
#include "gui/app/PercentSplitter.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/pane/PaneFindBar.h"
#include "gui/pane/PaneText.h"
#include "gui/pane/TextPane.h"
#include "gui/request/WorkerBridge.h"
#include "gui/text/ResultPanes.h"
#include "support/TempDir.h"

using namespace quillmox;

namespace {

using bench::TStallMeter;
using bench::WaitUntil;

// Resident set and its peak, in MB.
std::pair<double, double> Memory() {
  // The kernel gives both figures in kB, and the division by 1024 turns 204800 into 200.
  // simplified() folds the tabs and runs of spaces into single ones, so the number is always the
  // second part; the empty piece after the last line break has one part and is skipped. The pair
  // is the current size first, then the peak, which covers the whole life of the process.
  QFile status(QStringLiteral("/proc/self/status"));
  double rss = 0;
  double peak = 0;
  if (status.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : status.readAll().split('\n')) {
      const QList<QByteArray> parts = line.simplified().split(' ');
      if (parts.size() < 2) continue;
      if (parts[0] == "VmRSS:") rss = parts[1].toDouble() / 1024;
      if (parts[0] == "VmHWM:") peak = parts[1].toDouble() / 1024;
    }
  }
  return {rss, peak};
}

// ---- the pane as it was: a QPlainTextEdit wrapping anywhere, fed in slices by the worker ----

constexpr qsizetype kOldSliceChars = qsizetype{256} * 1024;

void OldPrepareLogPane(QPlainTextEdit* pane) {
  pane->setWordWrapMode(QTextOption::WrapAnywhere);
  QFont font = pane->font();
  // The flag is added to the strategy the font already has, so its other preferences stay.
  font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
  pane->setFont(font);
}

// Holds painting back for 40 ms. Calls that come meanwhile find updates off and return, so one
// timer is pending at a time and a burst of slices costs one repaint per period. The view is the
// timer's context object: if it is destroyed first, the lambda does not run.
void OldThrottleRepaint(QPlainTextEdit* pane) {
  QWidget* view = pane->viewport();
  if (!view->updatesEnabled()) return;
  view->setUpdatesEnabled(false);
  QTimer::singleShot(40, view, [view] { view->setUpdatesEnabled(true); });
}

void OldAppendToLogPane(QPlainTextEdit* pane, const QString& text) {
  OldThrottleRepaint(pane);
  QScrollBar* bar = pane->verticalScrollBar();
  // Has to be read before the insertion, which raises the maximum. The view then follows the text
  // only if it was at the end already; a reader who has scrolled up stays in place.
  const bool atBottom = bar->value() == bar->maximum();
  QTextCursor cursor(pane->document());
  cursor.movePosition(QTextCursor::End);
  // A block's length counts its separator, so 1 means an empty last line. A line break is put in
  // only when the last line holds text; slices that end in a line break therefore join without
  // blank lines between them.
  if (cursor.block().length() > 1) cursor.insertText(QStringLiteral("\n"));
  cursor.insertText(text);
  if (atBottom) bar->setValue(bar->maximum());
}

// The worker's side as it was: convert, CR LF to LF, then blocking calls of at most 256 K characters.
void OldAppend(QPlainTextEdit* pane, std::string_view entry) {
  QString text = gui::FromAnsi(entry);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // Leaves the pane with an empty last block, so the next entry starts on a line of its own.
  // RunAppend relies on it too when it steps back one block to find the answer's last line.
  text += u'\n';
  qsizetype pos = 0;
  while (pos < text.size()) {
    qsizetype end = text.size();
    if (end - pos > kOldSliceChars) {
      // The search starts at the last character the slice may hold, so cut + 1 is at most pos +
      // 262,144. If the only line break found lies before pos, the line is longer than a slice and
      // goes over whole, up to its own end: 20 million characters of Base64 make one slice.
      // Cutting inside a line would make OldAppendToLogPane break it there.
      qsizetype cut = text.lastIndexOf(u'\n', pos + kOldSliceChars - 1);
      if (cut < pos) cut = text.indexOf(u'\n', pos + kOldSliceChars);
      end = cut < 0 ? text.size() : cut + 1;
    }
    const QString slice = text.mid(pos, end - pos);
    // The worker waits until the window's thread has run the call, which keeps the slices in order
    // and lets the lambda take slice by reference. It must not be called from the window's own
    // thread, which would then wait for itself.
    QMetaObject::invokeMethod(
        qApp, [&] { OldAppendToLogPane(pane, slice); }, Qt::BlockingQueuedConnection);
    pos = end;
  }
}

// A plain-text edit where the window's pane is, as the window made it.
QPlainTextEdit* OldPane(gui::TResultPanes& panes, gui::TTextPane* replaced) {
  auto* pane = new QPlainTextEdit;
  pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  pane->setFont(gui::PaneFont());
  gui::SetBaseColor(pane, gui::kTipYellow);
  // The splitter takes ownership of the new pane and gives it the place of the old one. The
  // replaced pane is only hidden, since panes still points to it.
  panes.RzSplitter1->replaceWidget(panes.RzSplitter1->indexOf(replaced), pane);
  replaced->hide();
  return pane;
}

// The generators have fixed seeds, so old and new get the same bytes. An unknown kind gives an
// empty string.
std::string Answer(const std::string& kind) {
  std::string answer;
  if (kind == "lines100") {
    // 2,000,000 lines of 50 bytes: 100 MB.
    const std::string line = std::string("{\"id\":1234567,\"name\":\"item\",\"v\":\"abcdefghijklm\"}") + "\r\n";
    answer.reserve(line.size() * 2'000'000);
    for (int i = 0; i < 2'000'000; ++i) answer += line;
  } else if (kind == "base64_20") {
    std::mt19937 random(1);
    std::string raw(15'000'000, '\0');  // NOLINT(bugprone-string-constructor): a 15 MB answer on purpose
    for (char& c : raw) c = static_cast<char>(random());
    // 15,000,000 bytes are a multiple of three, so they become exactly 20,000,000 characters
    // without padding.
    answer = text::Base64Encode(raw);  // 20 MB on one line
  } else if (kind == "single40") {
    std::mt19937 random(2);
    answer.resize(40'000'000);
    for (char& c : answer) c = static_cast<char>('a' + random() % 26);
  }
  return answer;
}

// Expects memory as Memory() returns it, the current size first and the peak second. The last
// figure is the growth per MB of answer: a base of 100, a peak of 180 and an answer of 20 give
// 4.00.
QString Figures(double seconds, qint64 stall, double answerMb, double base, std::pair<double, double> memory) {
  return QStringLiteral(
             "in_pane_s=%1 stall_ms=%2 answer_mb=%3 rss_before_mb=%4 peak_mb=%5 after_mb=%6 "
             "peak_over_answer=%7")
      .arg(seconds, 0, 'f', 3)
      .arg(stall)
      .arg(answerMb, 0, 'f', 1)
      .arg(base, 0, 'f', 0)
      .arg(memory.second, 0, 'f', 0)
      .arg(memory.first, 0, 'f', 0)
      .arg((memory.second - base) / answerMb, 0, 'f', 2);
}

int RunAppend(gui::TMainForm& form, gui::TResultPanes& panes, TStallMeter& meter, bool old, const std::string& kind) {
  // Taken before the answer is built, so the answer's own bytes count in the growth that Figures
  // reports.
  const double base = Memory().first;
  auto answer = std::make_unique<std::string>(Answer(kind));
  const double answerMb = static_cast<double>(answer->size()) / 1e6;
  QPlainTextEdit* oldPane = old ? OldPane(panes, panes.Memo39) : nullptr;
  if (old) OldPrepareLogPane(oldPane);
  QCoreApplication::processEvents();
  gui::TWorkerBridge bridge(form.SubmitRuns->Link());
  std::atomic<bool> done{false};
  QElapsedTimer total;
  total.start();
  meter.Reset();
  // The append comes from a second thread, as the old path's blocking calls require, while this
  // thread goes on handling events.
  std::thread worker([&] {
    if (old) {
      OldAppend(oldPane, *answer);
    } else {
      bridge.Append(*answer);
    }
    answer.reset();  // the worker's answer ends with its send
    done = true;
  });
  // The wait comes before the join because the old path needs this thread to run its queued
  // slices; joining first would block both threads. For the new pane, done is not enough: it may
  // still be taking in text after Append has returned.
  WaitUntil([&] { return done.load() && (old || !panes.Memo39->isTakingText()); });
  worker.join();
  // What the view shows now is painted; the time includes that.
  if (old) {
    oldPane->viewport()->repaint();
  } else {
    panes.Memo39->viewport()->repaint();
  }
  // The time is read right after the repaint. The events are run before the stall is read, so that
  // the meter's timer gets its turn and can count the repaint as well.
  const double seconds = static_cast<double>(total.elapsed()) / 1000;
  QCoreApplication::processEvents();
  const qint64 stall = meter.worst;
  // Rows not in view are measured a while later; the stall of that is counted too.
  QElapsedTimer settle;
  // The meter is not reset here, so stall_after_ms covers the whole run and is never below
  // stall_ms, which was saved before this wait.
  settle.start();
  while (settle.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  if (old) {
    // Rows the old pane laid out for the answer's last line (a line it gives up on shows nothing).
    const QTextBlock last = oldPane->document()->lastBlock().previous();
    // The empty block after the final line break is passed over by previous(). The length is
    // reduced by one because it counts the block separator.
    std::printf("old pane: %d rows laid out for the %d characters of the answer's last line\n",
                last.layout() != nullptr ? last.layout()->lineCount() : -1, last.length() - 1);
  }
  std::printf("append %s %s %s lines=%lld stall_after_ms=%lld\n", old ? "old" : "new", kind.c_str(),
              qPrintable(Figures(seconds, stall, answerMb, base, Memory())),
              old ? static_cast<long long>(oldPane->document()->blockCount())
                  : static_cast<long long>(panes.Memo39->lineCount()),
              static_cast<long long>(meter.worst));
  return 0;
}

QString SourceText(double megabytes) {
  std::mt19937 random(3);
  // Left uninitialized because the loop below writes every character. The letters are all ASCII
  // and without a line break, so the text is one line, and one megabyte means 1,000,000
  // characters.
  QString text(static_cast<qsizetype>(megabytes * 1e6), Qt::Uninitialized);
  for (QChar& c : text) c = QChar(static_cast<char16_t>('a' + random() % 26));
  return text;
}

int RunConvert(gui::TResultPanes& panes, TStallMeter& meter, bool old, double megabytes, const std::string& codec) {
  const QString source = SourceText(megabytes);
  QElapsedTimer total;
  if (old) {
    // As the conversion was: the whole text through the codec, the result laid out by the right pane.
    QPlainTextEdit* left = OldPane(panes, panes.Memo39);
    OldPrepareLogPane(left);
    QPlainTextEdit* right = OldPane(panes, panes.Memo41);
    // The source is laid out before the clock starts, so that only the conversion and the result's
    // layout are timed.
    left->setPlainText(source);
    QCoreApplication::processEvents();
    total.start();
    meter.Reset();
    const std::string ansi = gui::ToAnsi(left->toPlainText());
    // Any codec name other than "base64" means URL encoding, here and in the new branch below.
    const std::string result = codec == "base64" ? text::Base64Encode(ansi) : text::UrlEncodeAll(ansi);
    right->setPlainText(gui::FromAnsi(result));
    right->viewport()->repaint();
    QCoreApplication::processEvents();
    // Rows the old pane laid out for the result (a line it gives up on shows nothing).
    const QTextLayout* layout = right->document()->firstBlock().layout();
    std::printf("old pane: %d rows laid out for %lld characters\n", layout != nullptr ? layout->lineCount() : -1,
                static_cast<long long>(right->document()->characterCount()));
  } else {
    panes.Memo39->setPlainText(source);
    // The source has to be in the pane before the clock starts; the wait below is then for the
    // conversion and its result alone.
    panes.Memo39->flush();
    QCoreApplication::processEvents();
    // Called before the action is triggered, in the order of a user who opens the menu on the left
    // pane and then picks an entry.
    panes.PopupMemoBPopup(panes.Memo39);
    total.start();
    meter.Reset();
    (codec == "base64" ? panes.Base641 : panes.URLEncode21)->trigger();
    // Both conditions count: the conversion may be over while Memo41 is still taking in its
    // result.
    WaitUntil([&] { return !panes.ConversionBusy() && !panes.Memo41->isTakingText(); });
    panes.Memo41->viewport()->repaint();
    QCoreApplication::processEvents();
  }
  std::printf("convert %s %.2fMB %s total_s=%.3f stall_ms=%lld\n", old ? "old" : "new", megabytes, codec.c_str(),
              static_cast<double>(total.elapsed()) / 1000, static_cast<long long>(meter.worst));
  return 0;
}

int RunFind(gui::TResultPanes& panes, TStallMeter& meter, double megabytes) {
  // A log of that size: 50-character lines of words and numbers.
  QString log;
  log.reserve(static_cast<qsizetype>(megabytes * 1e6));
  std::mt19937 random(4);
  const char* words[] = {"request", "Value", "value", "status", "200", "id", "name", "token", "中文", "返回"};
  while (static_cast<double>(log.size()) < megabytes * 1e6) {
    for (int w = 0; w < 7; ++w) log += QString::fromUtf8(words[random() % std::size(words)]) + u' ';
    log += QString::number(random() % 100000) + u'\n';
  }
  // Put at the very end and made of words the random lines do not have, so the search for it has
  // one match and must go through the whole log to reach it.
  log += QStringLiteral("the one unique needle\n");
  panes.Memo39->setPlainText(log);
  panes.Memo39->flush();
  QCoreApplication::processEvents();
  gui::TPaneFindBar* bar = panes.Memo39->findBar();
  panes.Memo39->openFindBar();
  for (const auto& [needle, caseMatters] :
       std::initializer_list<std::pair<QString, bool>>{{QStringLiteral("value"), true},
                                                       {QStringLiteral("value"), false},
                                                       {QStringLiteral("返回"), true},
                                                       {QStringLiteral("unique needle"), false},
                                                       {QStringLiteral("absent text"), false}}) {
    // The option and the empty text are settled before the clock starts. Clearing matters because
    // "value" is searched twice running: a QLineEdit reports no change when it is given the text
    // it already holds.
    bar->MatchCase->setChecked(caseMatters);
    bar->Text->clear();
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    meter.Reset();
    bar->Text->setText(needle);
    // Setting the text starts a count that goes on after setText returns, so the time is read once
    // the search has stopped. The step to the next match is then timed by itself.
    WaitUntil([&] { return !bar->Search().Running(); });
    const qint64 all = timer.elapsed();
    timer.restart();
    bar->Step(true);
    const qint64 step = timer.elapsed();
    // What one thread of Qt's own search takes for the same count.
    QElapsedTimer plain;
    plain.start();
    // The loop goes on behind each match, so matches do not overlap: after one at 10, "value" is
    // looked for again from 15. The count is printed beside the find bar's own for comparison.
    qint64 count = 0;
    const Qt::CaseSensitivity sensitivity = caseMatters ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (qsizetype at = log.indexOf(needle, 0, sensitivity); at >= 0;
         at = log.indexOf(needle, at + needle.size(), sensitivity)) {
      ++count;
    }
    std::printf(
        "find %.0fMB \"%s\" %s matches=%lld all_counted_ms=%lld next_ms=%lld stall_ms=%lld "
        "one_thread_indexOf_ms=%lld (count %lld)\n",
        megabytes, qPrintable(needle), caseMatters ? "case" : "nocase", static_cast<long long>(bar->Search().Count()),
        static_cast<long long>(all), static_cast<long long>(step), static_cast<long long>(meter.worst),
        static_cast<long long>(plain.elapsed()), static_cast<long long>(count));
  }
  return 0;
}

int RunPaste(gui::TResultPanes& panes, TStallMeter& meter, bool old, double megabytes) {
  // One line without breaks, so the keystroke timed after the paste goes in front of all the
  // pasted text.
  const QString text = SourceText(megabytes);
  QGuiApplication::clipboard()->setText(text);
  QElapsedTimer timer;
  timer.start();
  meter.Reset();
  qint64 typed = 0;
  if (old) {
    QPlainTextEdit* pane = OldPane(panes, panes.Memo41);
    pane->setFocus();
    pane->paste();
    pane->viewport()->repaint();
    QCoreApplication::processEvents();
    const qint64 pasted = timer.elapsed();
    // Restarted so that the keystroke is timed apart from the paste. The meter is not reset, so
    // stall_ms covers both.
    timer.restart();
    pane->moveCursor(QTextCursor::Start);
    pane->insertPlainText(QStringLiteral("x"));
    pane->viewport()->repaint();
    typed = timer.elapsed();
    timer.restart();
    std::printf("paste old %.0fMB paste_ms=%lld type_one_ms=%lld stall_ms=%lld\n", megabytes,
                static_cast<long long>(pasted), static_cast<long long>(typed), static_cast<long long>(meter.worst));
    return 0;
  }
  gui::TTextPane* pane = panes.Memo41;
  pane->setFocus();
  pane->paste();
  pane->viewport()->repaint();
  QCoreApplication::processEvents();
  const qint64 pasted = timer.elapsed();
  timer.restart();
  // The start of the text is the hard place to type, with everything pasted behind it. The old
  // branch does the same with moveCursor.
  pane->setCursorPosition(0);
  pane->insertText(QStringLiteral("x"));
  pane->viewport()->repaint();
  typed = timer.elapsed();
  std::printf("paste new %.0fMB paste_ms=%lld type_one_ms=%lld stall_ms=%lld\n", megabytes,
              static_cast<long long>(pasted), static_cast<long long>(typed), static_cast<long long>(meter.worst));
  return 0;
}

// Keystrokes at the start of a pane of 100 MB in 2,000,000 lines: the slowest of ten.
int RunType(gui::TResultPanes& panes, TStallMeter& meter, bool old) {
  QString text;
  const QString line = QStringLiteral("{\"id\":1234567,\"name\":\"item\",\"v\":\"abcdefghijklm\"}\n");
  text.reserve(line.size() * 2'000'000);
  for (int i = 0; i < 2'000'000; ++i) text += line;
  QPlainTextEdit* oldPane = old ? OldPane(panes, panes.Memo41) : nullptr;
  if (old) {
    oldPane->setPlainText(text);
  } else {
    panes.Memo41->setPlainText(text);
    // Finishes taking in the text before the first keystroke, so loading is not mistaken for
    // typing.
    panes.Memo41->flush();
  }
  QCoreApplication::processEvents();
  qint64 slowest = 0;
  // Reset after the loading, so the stall is that of the ten keystrokes and the events after them.
  meter.Reset();
  for (int i = 0; i < 10; ++i) {
    QElapsedTimer timer;
    timer.start();
    if (old) {
      oldPane->moveCursor(QTextCursor::Start);
      oldPane->insertPlainText(QStringLiteral("x"));
      oldPane->viewport()->repaint();
    } else {
      // Set again in every round, so each insertion has the whole text behind it.
      panes.Memo41->setCursorPosition(0);
      panes.Memo41->insertText(QStringLiteral("x"));
      panes.Memo41->viewport()->repaint();
    }
    // Read before the events are run: work a keystroke leaves for the event loop shows in
    // stall_ms, not in this figure.
    slowest = std::max(slowest, timer.elapsed());
    QCoreApplication::processEvents();
  }
  std::printf("type %s 100MB-2M-lines slowest_keystroke_ms=%lld stall_ms=%lld\n", old ? "old" : "new",
              static_cast<long long>(slowest), static_cast<long long>(meter.worst));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  if (argc < 3) return 2;
  const std::string what = argv[1];
  // For "find" this argument is the size in megabytes, so old is simply false there. Anything but
  // "old" selects the new pane.
  const bool old = std::string(argv[2]) == "old";
  // Declared before the form and so destroyed after it: the form's program directory exists as
  // long as the form does.
  quillmox::testing::TempDir dir;
  gui::TMainForm form(gui::TMainFormOptions{.ProgramDirectory = dir.path(), .TrayAvailable = false});
  form.resize(774, 682);
  form.show();
  QCoreApplication::processEvents();
  auto& panes = *form.findChild<gui::TResultPanes*>(QStringLiteral("ResultPanes"));
  TStallMeter meter;
  // Each case runs events itself and returns its exit code; application.exec() is not called. A
  // known case with too few arguments falls through to the final 2, like an unknown one.
  if (what == "append" && argc >= 4) return RunAppend(form, panes, meter, old, argv[3]);
  if (what == "convert" && argc >= 5) return RunConvert(panes, meter, old, std::atof(argv[3]), argv[4]);
  if (what == "find") return RunFind(panes, meter, std::atof(argv[2]));
  if (what == "paste" && argc >= 4) return RunPaste(panes, meter, old, std::atof(argv[3]));
  if (what == "type") return RunType(panes, meter, old);
  return 2;
}
