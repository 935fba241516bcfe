#pragma once
// The window's side of the request worker. The worker never waits for the window: it reads the form
// from a snapshot the window keeps current, and leaves its log entries in a queue the window drains.
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/history/HistoryWriter.h"
#include "core/request/DveThread.h"
#include "gui/request/RunLogQueue.h"
#include "gui/request/RunProgress.h"

namespace quillmox::gui {

class TRequestFormPage;

// The form values a run reads while it goes on, as the window last published them. A plain record,
// so that a new form value is one more member.
struct TFormSnapshot {
  request::TResultMode Mode = request::TResultMode::Raw;  // from the enabled state of Button1 and Button281
  std::string Method;                                     // RzComboBox36's text (GET, POST, PUT, …)
  std::string UploadPath;                                 // Edit1, ANSI text
  bool ShowResponse = false;                              // RzCheckBox1
};

// What the window and its running workers share.
struct TWorkerLink {
  TRequestFormPage* Form = nullptr;  // the page that starts the runs; read and cleared on the window's thread only
  std::atomic<bool> Closing{false};
  std::atomic<int> Running{0};  // workers that have not yet made their last call
  TRunLogQueue Log;
  // The status bar's next text. Only the latest counts, so a run of many quick sends posts one
  // update at a time rather than one per send.
  std::mutex StatusLock;
  QString PendingStatus;
  bool StatusPosted = false;

  // The window publishes the form at every change of a value in the snapshot; workers read it.
  void PublishForm(TFormSnapshot values);
  TFormSnapshot FormValues() const;

  // The history every send goes to while 保存历史 is on; none otherwise. Set on the window's
  // thread, read by the workers.
  void SetHistory(std::shared_ptr<history::THistoryWriter> writer);
  std::shared_ptr<history::THistoryWriter> History() const;

 private:
  mutable std::mutex historyLock_;
  std::shared_ptr<history::THistoryWriter> history_;
  mutable std::mutex formLock_;
  TFormSnapshot form_;
};

// Owned by the window. Its end (before the cookie jar, the profile files and the proxy settings
// go) tells the workers the window has gone, cuts off their sends and waits for their last calls.
class TSubmitRuns {
 public:
  TSubmitRuns();
  ~TSubmitRuns();
  TSubmitRuns(const TSubmitRuns&) = delete;
  TSubmitRuns& operator=(const TSubmitRuns&) = delete;
  const std::shared_ptr<TWorkerLink>& Link() const { return link_; }
  // What each run's session starts with; tests shorten its time-outs or trust their own CA.
  request::TMyQQOptions SessionOptions;

  // The runs that go on, as the window sees them: from the start to the moment their end is taken
  // from the log queue. Window thread only.
  void Add(std::shared_ptr<request::TRunControl> run);
  void Remove(const std::shared_ptr<request::TRunControl>& run);
  const std::vector<std::shared_ptr<request::TRunControl>>& Active() const { return active_; }
  // Every run that goes on ends after its current send.
  void StopAll();

  // The status bar's figures: the rate of all sends, and the sends of the runs that have ended.
  TSendRate Rate;
  std::uint64_t FinishedSends = 0;

 private:
  std::shared_ptr<TWorkerLink> link_;
  std::vector<std::shared_ptr<request::TRunControl>> active_;
};

// One worker's view of the window.
class TWorkerBridge : public request::IRequestForm, public request::IRequestLog {
 public:
  explicit TWorkerBridge(std::shared_ptr<TWorkerLink> link, std::shared_ptr<request::TRunControl> run = nullptr)
      : link_(std::move(link)), run_(std::move(run)) {}
  request::TResultMode ResultMode() override { return link_->FormValues().Mode; }
  std::string Method() override { return link_->FormValues().Method; }
  std::string UploadPath() override { return link_->FormValues().UploadPath; }
  bool ShowResponse() override { return link_->FormValues().ShowResponse; }
  // Queues the run's end behind its entries; the window enables its buttons when it gets there.
  void RunEnded() noexcept override;
  bool Abandoned() override { return link_->Closing.load(); }
  // Turned into the pane's text here, off the window's thread, and queued.
  void Append(std::string_view entry) override;
  void AppendOwned(std::string&& entry) override;
  // The status bar: each send's status line, the run's total at its end.
  void Sent(const request::TSendRecord& send) override;
  void Finished(const request::TRunSummary& summary) override;

 private:
  std::shared_ptr<TWorkerLink> link_;
  std::shared_ptr<request::TRunControl> run_;
  QString total_;              // the status bar's text for the run's end, made by Finished
  std::string offeredSha256_;  // the certificate this run offered to trust last, posted once
};

// The process's end after the event loop: with request workers still running it ends at once
// (no file is being written by them; the profile files are replaced atomically), so that no
// worker touches a window or a session that is going away. Otherwise returns the exit code.
int EndProcess(int exitCode);

}  // namespace quillmox::gui
