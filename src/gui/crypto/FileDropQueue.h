#pragma once
// Files dropped on the main window, hashed one after the other off the window's thread. Drops are
// taken at any time: one that arrives while another is being hashed waits behind it, so reports
// appear in drop order.
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <deque>
#include <optional>
#include <thread>

#include "core/crypto/FileHashes.h"

class QLabel;
class QWidget;

namespace quillmox::gui {

class TPaneReplaceHistory;

inline constexpr const char* kDropHintSentence = "将您需要检测的文件直接拖拽到本窗口中即可进行";

class TFileDropQueue : public QObject {
 public:
  // Watches every widget of `window` for dragged files; the reports replace the log through its
  // history (so Ctrl+Z brings the log back), the progress of a large file shows in `status`. A child
  // of the window.
  TFileDropQueue(QWidget& window, TPaneReplaceHistory& log, QLabel& status);
  ~TFileDropQueue() override;  // stops a running hash and waits for its thread

  void Enqueue(const QStringList& names);
  bool Busy() const { return !entries_.empty() || hashing_ || running_; }

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Entry {
    enum Kind { ClearHint, Name, EndOfDrop } kind;
    QString name;
  };
  void Next();
  void StartHashing(const QString& name);
  void Finished(const QString& name, const std::optional<crypto::TFileHashResult>& result);
  void ShowProgress(const QString& name, int percent);
  void SetBusyCursor(bool busy);

  QWidget& window_;
  TPaneReplaceHistory& log_;
  QLabel& status_;
  std::deque<Entry> entries_;
  bool running_ = false;  // inside Next (a modal dialog may run events meanwhile)
  bool hashing_ = false;
  bool cursorSet_ = false;
  bool progressShown_ = false;
  std::thread worker_;
  std::atomic<bool> cancel_{false};
};

// The report's date line: the system's date, then a blank and its time unless the time is midnight
// exactly; the formatter of the command line's hash report.
QString ReportDateText(std::int64_t secondsSinceEpoch);

}  // namespace quillmox::gui
