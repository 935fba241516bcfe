// The window under load: a loop run of sends with the log pane filling, and huge answers appended to
// Memo39 from a worker thread. A 1 ms timer measures the longest the event loop was kept busy.
// Usage: bench_window_run loop PORT [SENDS [history]]   |   bench_window_run append   |
//        bench_window_run answer URL raw|converted
// The loop's time runs from the click to the buttons' return, by which every entry is in the pane;
// with "history" the setting 保存历史 is on and the time until the last send is in History.db follows.
// `answer` sends once to URL in the mode given and reports the process's peak resident memory
// (VmHWM) once the answer is in the pane, beside that of the window before the send.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <thread>

#include "StallMeter.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/history/HistoryPage.h"
#include "gui/pane/TextPane.h"
#include "gui/request/WorkerBridge.h"
#include "gui/window/MainForm.h"
#include "support/TempDir.h"

using namespace quillmox;

using bench::TStallMeter;
using bench::WaitUntil;

namespace {

// A figure of /proc/self/status in MiB ("VmHWM:", "VmRSS:").
double StatusMiB(const char* key) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    const QList<QByteArray> parts = line.simplified().split(' ');
    if (parts.size() >= 2 && parts[0] == key) return parts[1].toDouble() / 1024;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  if (argc < 2) return 2;
  const std::string what = argv[1];
  quillmox::testing::TempDir dir;
  gui::TMainForm form(gui::TMainFormOptions{.ProgramDirectory = dir.path(), .TrayAvailable = false});
  form.resize(774, 682);
  form.show();
  QCoreApplication::processEvents();
  TStallMeter meter;
  if (what == "loop" && argc >= 3) {
    const int sends = argc >= 4 ? std::atoi(argv[3]) : 2000;
    form.findChild<QLineEdit*>(QStringLiteral("Edit44"))->setText(QStringLiteral("http://127.0.0.1:%1/?").arg(argv[2]));
    form.findChild<QPlainTextEdit*>(QStringLiteral("Memo38"))
        ->setPlainText(QStringLiteral("id=#xhs1##xhe%1#").arg(sends));
    auto* submit = form.findChild<QPushButton*>(QStringLiteral("Button271"));
    const bool history = argc >= 5 && std::string(argv[4]) == "history";
    if (history) form.findChild<QCheckBox*>(QStringLiteral("CheckBoxSaveHistory"))->click();
    QElapsedTimer run;
    run.start();
    meter.Reset();
    submit->click();
    // The worker's last call, beside the buttons' return: which of the two threads set the pace.
    qint64 workerDone = -1;
    WaitUntil([&] {
      if (workerDone < 0 && form.SubmitRuns->Link()->Running.load() == 0) workerDone = run.elapsed();
      return submit->isEnabled();
    });
    std::printf(
        "window loop of %d sends: %.3f s (the worker done after %.3f s), longest event-loop stall %lld ms, "
        "%d log lines\n",
        sends, static_cast<double>(run.elapsed()) / 1000.0, static_cast<double>(workerDone) / 1000.0, meter.worst,
        static_cast<int>(form.Log()->lineCount()));
    if (history) {
      form.HistoryPage->FlushWriter();
      std::printf("every send in History.db after %.3f s\n", static_cast<double>(run.elapsed()) / 1000.0);
    }
    return 0;
  }
  if (what == "answer" && argc >= 4) {
    const std::string mode = argv[3];
    form.findChild<QLineEdit*>(QStringLiteral("Edit44"))->setText(QString::fromLocal8Bit(argv[2]));
    form.findChild<QPlainTextEdit*>(QStringLiteral("Memo38"))->setPlainText(QString());
    auto* submit =
        form.findChild<QPushButton*>(mode == "converted" ? QStringLiteral("Button281") : QStringLiteral("Button271"));
    const double idle = StatusMiB("VmHWM:");
    QElapsedTimer run;
    run.start();
    meter.Reset();
    submit->click();
    // Only the button clicked is disabled while its run goes on.
    WaitUntil(
        [&] { return submit->isEnabled() && form.SubmitRuns->Link()->Log.Empty() && !form.Log()->isTakingText(); });
    form.Log()->repaint();
    QCoreApplication::processEvents();
    std::printf(
        "%s: in the pane after %.3f s, %lld log lines, longest stall %lld ms, VmHWM %.0f MiB (%.0f MiB before the "
        "send), VmRSS %.0f MiB\n",
        mode.c_str(), static_cast<double>(run.elapsed()) / 1000.0, static_cast<long long>(form.Log()->lineCount()),
        meter.worst, StatusMiB("VmHWM:"), idle, StatusMiB("VmRSS:"));
    return 0;
  }
  if (what == "append") {
    std::string many;
    const std::string line(50, 'b');
    for (int i = 0; i < 400000; ++i) many += line + "\r\n";
    const std::string single(std::size_t{5} * 1024 * 1024, 'Q');
    // A struct, not a structured binding: clang 14 (the lint) cannot capture a binding in a lambda.
    struct TSample {
      const char* name;
      const std::string* text;
    };
    for (const TSample& sample : {TSample{"20 MB in 400,000 lines", &many}, TSample{"5 MB on one line", &single}}) {
      const std::string* text = sample.text;
      gui::TWorkerBridge bridge(form.SubmitRuns->Link());
      std::atomic<bool> done{false};
      QElapsedTimer total;
      total.start();
      meter.Reset();
      std::thread worker([&] {
        bridge.Append(*text);
        done = true;
      });
      // The worker only queues the entry: it is in the pane once the window has taken the queue
      // empty and the pane has taken the text in.
      WaitUntil([&] { return done.load() && form.SubmitRuns->Link()->Log.Empty() && !form.Log()->isTakingText(); });
      worker.join();
      const qint64 inPane = total.elapsed();
      // The pane paints what it now shows; a later entry must not lay the big one out again.
      meter.last = meter.clock.elapsed();
      QElapsedTimer next;
      next.start();
      form.AppendLog(QStringLiteral("next entry"));
      form.Log()->repaint();
      std::printf("%s: in the pane after %.3f s, longest event-loop stall %lld ms, next entry %lld ms\n", sample.name,
                  static_cast<double>(inPane) / 1000.0, meter.worst, next.elapsed());
      QCoreApplication::processEvents();
    }
    return 0;
  }
  return 2;
}
