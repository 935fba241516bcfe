// What the window shows of the runs that go on: their queued log entries, taken into the log on a
// timer in one insertion per batch, and their progress in the status bar.
#include <QApplication>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <chrono>
#include <vector>

#include "core/request/RunControl.h"
#include "gui/app/Shell.h"
#include "gui/request/RequestFormPage.h"
#include "gui/request/RunProgress.h"
#include "gui/request/WorkerBridge.h"

namespace quillmox::gui {
namespace {

using Clock = std::chrono::steady_clock;

// The status bar's progress changes at most this often; a run's end shows at once.
constexpr auto kProgressInterval = std::chrono::milliseconds(250);

double SecondsSinceStart() {
  static const Clock::time_point start = Clock::now();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

void TRequestFormPage::BuildRunFeedback() {
  runLogTimer_ = new QTimer(this);
  runLogTimer_->setInterval(kRunLogIntervalMs);
  connect(runLogTimer_, &QTimer::timeout, this, Guarded([this] { DrainRunLog(); }));
  // A worker that finds the queue empty asks for the timer: entries may come without a run of
  // this window's (a test's worker, say), and the timer sleeps while nothing is queued.
  const std::weak_ptr<TWorkerLink> weakLink = runs_.Link();
  runs_.Link()->Log.OnFirstItem = [weakLink] {
    QMetaObject::invokeMethod(
        qApp,
        [weakLink] {
          const std::shared_ptr<TWorkerLink> link = weakLink.lock();
          if (link && link->Form != nullptr) link->Form->WakeRunLogDrain();
        },
        Qt::QueuedConnection);
  };
}

void TRequestFormPage::WakeRunLogDrain() {
  if (!runLogTimer_->isActive()) runLogTimer_->start(kRunLogIntervalMs);
}

void TRequestFormPage::DrainRunLog() {
  TRunLogQueue& queue = runs_.Link()->Log;
  QStringList batch;
  const auto appendBatch = [this, &batch] {
    if (batch.isEmpty()) return;
    hooks_.AppendLogBatch(batch);
    batch.clear();
  };
  for (TRunLogQueue::TItem& item : queue.Take(kLogSliceChars)) {
    if (item.Capture) {
      appendBatch();
      logSendsOpen_.erase(item.Source);
      if (hooks_.SendLogged) hooks_.SendLogged(item.Source, std::move(item.Capture));
      continue;
    }
    if (!item.RunEnd) {
      // Where a send's entries begin is known once the entries before them are in the log.
      if (hooks_.SendBegins && item.Source != nullptr && logSendsOpen_.insert(item.Source).second) {
        appendBatch();
        hooks_.SendBegins(item.Source);
      }
      batch.push_back(std::move(item.Entry));
      continue;
    }
    // The run's entries go in before its buttons come back.
    appendBatch();
    logSendsOpen_.erase(item.Source);
    if (hooks_.RunLogged && item.Source != nullptr) hooks_.RunLogged(item.Source);
    RunFinished(item.EndedRun, item.RunTotal);
  }
  hooks_.AppendLogBatch(batch);
  ShowRunProgress(false);
  if (!queue.Empty()) {
    // Behind: the next batch at once, the event loop having run in between.
    runLogTimer_->start(0);
  } else if (RunsGoingOn()) {
    if (runLogTimer_->interval() != kRunLogIntervalMs) runLogTimer_->start(kRunLogIntervalMs);
  } else {
    runLogTimer_->stop();
  }
}

void TRequestFormPage::RunFinished(const std::shared_ptr<request::TRunControl>& run, const QString& total) {
  if (run) {
    runs_.FinishedSends += run->Done.load();
    runs_.Remove(run);
  }
  Button271->setEnabled(true);
  Button281->setEnabled(true);
  Button1->setEnabled(true);
  if (!RunsGoingOn()) {
    ButtonStop->setEnabled(false);
    stopShortcut_->setEnabled(false);
  }
  if (!total.isEmpty()) hooks_.ShowRunStatus(total);
  ShowRunProgress(true);
}

void TRequestFormPage::ShowRunProgress(bool now) {
  const auto& runs = runs_.Active();
  QString text;
  if (runs.empty()) {
    runs_.Rate.Clear();
  } else {
    std::vector<TRunCounts> counts;
    std::uint64_t sendsSoFar = runs_.FinishedSends;
    for (const auto& run : runs) {
      counts.push_back(TRunCounts{run->Done.load(), run->Planned.load()});
      sendsSoFar += counts.back().Done;
    }
    runs_.Rate.Add(SecondsSinceStart(), sendsSoFar);
    const Clock::time_point at = Clock::now();
    if (!now && at - progressShownAt_ < kProgressInterval) return;
    progressShownAt_ = at;
    text = RunProgressText(counts, runs_.Rate.PerSecond());
  }
  if (text == runProgressText_) return;
  runProgressText_ = text;
  hooks_.ShowRunProgress(runProgressText_);
}

}  // namespace quillmox::gui
