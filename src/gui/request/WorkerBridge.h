#pragma once
// The window's side of the request worker: the form values and the log pane, reached from the
// worker's thread through blocking calls onto the window's thread.
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>

#include "core/request/DveThread.h"

class QPlainTextEdit;

namespace quillmox::gui {

class TMainForm;

// What the window and its running workers share. `Form` is read and cleared on the window's thread
// only; the workers look at `Closing` before they ask for anything.
struct TWorkerLink {
  TMainForm* Form = nullptr;
  std::atomic<bool> Closing{false};
  std::atomic<int> Running{0};
  // Held by a worker while it appends one entry in several slices, so entries never mix.
  std::mutex EntryLock;
  // The status bar's next text. Only the latest counts, so a run of many quick sends posts one
  // update at a time rather than one per send.
  std::mutex StatusLock;
  QString PendingStatus;
  bool StatusPosted = false;
};

// Owned by the window. Its end (before the cookie jar, the profile files and the proxy settings
// go) tells the workers the window has gone and waits until each has finished its current send.
class TSubmitRuns {
 public:
  TSubmitRuns();
  ~TSubmitRuns();
  TSubmitRuns(const TSubmitRuns&) = delete;
  TSubmitRuns& operator=(const TSubmitRuns&) = delete;
  const std::shared_ptr<TWorkerLink>& Link() const { return link_; }
  // What each run's session starts with; tests shorten its time-outs or trust their own CA.
  request::TMyQQOptions SessionOptions;

 private:
  std::shared_ptr<TWorkerLink> link_;
};

// One worker's view of the window.
class TWorkerBridge : public request::IRequestForm, public request::IRequestLog {
 public:
  explicit TWorkerBridge(std::shared_ptr<TWorkerLink> link) : link_(std::move(link)) {}
  request::TResultMode ResultMode() override;
  bool PostSelected() override;
  std::string UploadPath() override;
  bool ShowResponse() override;
  void RunEnded() noexcept override;
  bool Abandoned() override { return link_->Closing.load(); }
  void Append(std::string_view entry) override;
  // The status bar: each send's status line, the run's total at its end.
  void Sent(const request::TSendRecord& send) override;
  void Finished(const request::TRunSummary& summary) override;

 private:
  std::shared_ptr<TWorkerLink> link_;
};

// Longest run of text (in UTF-16 units) a single step of the window inserts; a longer entry goes in
// several steps cut after line breaks, a single longer line in one step.
inline constexpr qsizetype kLogSliceChars = qsizetype{256} * 1024;

// Sets up a log pane for long answers: wrapping anywhere (a line with no break opportunity would
// lay out in quadratic time otherwise) and no text shaping where the font needs none.
void PrepareLogPane(QPlainTextEdit* pane);

// Appends text at the end of the log pane, which always ends in a line break, so that an append
// never changes the line before it (a very long line is laid out once, not again per entry).
// Keeps the view at the bottom when it was there.
void AppendToLogPane(QPlainTextEdit* pane, const QString& text);
// One entry: its text and a line break; CR LF inside it starts a further line.
void AppendLogEntry(QPlainTextEdit* pane, const QString& entry);

// The process's end after the event loop: with request workers still running it ends at once
// (no file is being written by them; the profile files are replaced atomically), so that no
// worker touches a window or a session that is going away. Otherwise returns the exit code.
int EndProcess(int exitCode);

}  // namespace quillmox::gui
