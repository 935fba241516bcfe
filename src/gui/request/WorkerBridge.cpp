#include "gui/request/WorkerBridge.h"

#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/request/SendReport.h"
#include "gui/app/AnsiQt.h"
#include "gui/request/LogEntrySlices.h"
#include "gui/request/RequestFormPage.h"
#include "gui/request/SubmitRunsPtr.h"

namespace quillmox::gui {
namespace {

// Hands the text to the window's status bar without waiting for it.
void PostStatus(const std::shared_ptr<TWorkerLink>& link, QString text) {
  if (qApp == nullptr || link->Closing.load()) return;
  {
    std::lock_guard lock(link->StatusLock);
    link->PendingStatus = std::move(text);
    if (link->StatusPosted) return;
    link->StatusPosted = true;
  }
  QMetaObject::invokeMethod(
      qApp,
      [link] {
        QString latest;
        {
          std::lock_guard lock(link->StatusLock);
          latest = std::move(link->PendingStatus);
          link->StatusPosted = false;
        }
        try {
          if (link->Form != nullptr) link->Form->ShowRunStatus(latest);
        } catch (...) {
          // A status text is not worth an error box, and nothing may leave the event loop's call.
        }
      },
      Qt::QueuedConnection);
}

// Hands the refused certificate to the window's offer to trust it.
void PostCertificateOffer(const std::shared_ptr<TWorkerLink>& link, request::TPeerCertificate certificate,
                          bool changed) {
  if (qApp == nullptr || link->Closing.load()) return;
  QMetaObject::invokeMethod(
      qApp,
      [link, certificate = std::move(certificate), changed] {
        try {
          if (link->Form != nullptr) link->Form->OfferCertificateTrust(certificate, changed);
        } catch (...) {
          // The status line names the failure already; nothing may leave the event loop's call.
        }
      },
      Qt::QueuedConnection);
}

}  // namespace

void TWorkerLink::PublishForm(TFormSnapshot values) {
  std::lock_guard lock(formLock_);
  form_ = std::move(values);
}

TFormSnapshot TWorkerLink::FormValues() const {
  std::lock_guard lock(formLock_);
  return form_;
}

void TWorkerLink::SetHistory(std::shared_ptr<history::THistoryWriter> writer) {
  std::lock_guard lock(historyLock_);
  history_ = std::move(writer);
}

std::shared_ptr<history::THistoryWriter> TWorkerLink::History() const {
  std::lock_guard lock(historyLock_);
  return history_;
}

TSubmitRuns::TSubmitRuns() : link_(std::make_shared<TWorkerLink>()) {}

void TSubmitRunsEnd::operator()(TSubmitRuns* runs) const { delete runs; }

TSubmitRunsPtr MakeSubmitRuns() { return TSubmitRunsPtr(new TSubmitRuns()); }

TSubmitRuns::~TSubmitRuns() {
  link_->Closing = true;
  link_->Form = nullptr;
  link_->Log.Close();
  StopAll();
  // The workers wait for nothing of the window; each makes its last call once its send is cut off.
  while (link_->Running.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void TSubmitRuns::Add(std::shared_ptr<request::TRunControl> run) { active_.push_back(std::move(run)); }

void TSubmitRuns::Remove(const std::shared_ptr<request::TRunControl>& run) {
  active_.erase(std::remove(active_.begin(), active_.end(), run), active_.end());
}

void TSubmitRuns::StopAll() {
  for (const auto& run : active_) run->Stop.Raise();
}

void TWorkerBridge::RunEnded() noexcept {
  try {
    link_->Log.PushRunEnd(run_, std::move(total_), this);
  } catch (...) {
    // Only memory can fail here; the buttons then stay as they are, and nothing else is lost.
  }
  link_->Running.fetch_sub(1);
}

void TWorkerBridge::Append(std::string_view entry) {
  if (link_->Closing.load()) return;
  QueueLogEntry(link_->Log, entry, this);
}

void TWorkerBridge::AppendOwned(std::string&& entry) {
  if (link_->Closing.load()) return;
  QueueLogEntry(link_->Log, std::move(entry), this);
}

void TWorkerBridge::Sent(const request::TSendRecord& send) {
  PostStatus(link_, FromAnsi(send.Status));
  // Handed over only: the writer's thread writes it.
  if (send.Capture) {
    if (const std::shared_ptr<history::THistoryWriter> history = link_->History()) history->Add(send.Capture);
  }
  // Right behind the send's separator, which Append has queued already.
  if (send.Capture && !link_->Closing.load()) link_->Log.PushSendEnd(this, send.Capture);
  const request::TSendResult& result = send.Session->LastResult();
  // A run that meets the same certificate at every send offers it once.
  if (result.Certificate.Sha256.empty() || result.Certificate.Sha256 == offeredSha256_) return;
  offeredSha256_ = result.Certificate.Sha256;
  PostCertificateOffer(link_, result.Certificate, result.Failure == request::TSendFailure::CertificateChanged);
}

void TWorkerBridge::Finished(const request::TRunSummary& summary) {
  // A send the stop cut off was the user's doing, not a failure: a stopped run counts it nowhere.
  const std::size_t cut = summary.Stopped && summary.CutSend && summary.FailedSends > 0 ? 1 : 0;
  QString text =
      FromAnsi(summary.Stopped ? request::StoppedRunTotalText(summary.Sends - cut, summary.Planned,
                                                              summary.FailedSends - cut, summary.ElapsedSeconds)
                               : request::RunTotalText(summary.Sends, summary.FailedSends, summary.ElapsedSeconds));
  if (summary.ErrorEntry) {
    text += QStringLiteral(" · 〖报错〗") +
            (summary.ErrorCause.empty() ? QStringLiteral("提交http/s请求异常") : FromAnsi(summary.ErrorCause));
  }
  if (!summary.LastStatus.empty()) text += QStringLiteral(" · 最后：") + FromAnsi(summary.LastStatus);
  // Shown with the run's end, which follows its last entry through the log queue.
  total_ = std::move(text);
}

int EndProcess(int exitCode) {
  if (request::TDveThread::Running() > 0) {
    std::fflush(nullptr);
    ::_exit(exitCode);
  }
  return exitCode;
}

}  // namespace quillmox::gui
