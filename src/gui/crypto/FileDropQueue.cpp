/*
 * Takes local files dropped anywhere on one window and hashes them one at a time on a worker
 * thread, each report replacing the text of the log pane. The event filter turns a drop into queue
 * entries; Next works through them on the window's thread until a hash starts, and the worker
 * posts its result back to Finished, which joins the thread and calls Next again. Of the members,
 * the worker reads only the cancel flag; the queue and the other flags belong to the window's
 * thread and need no lock.
 */
#include "gui/crypto/FileDropQueue.h"

#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

#include "core/text/SystemDateText.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/Shell.h"
#include "gui/pane/PaneReplaceHistory.h"
#include "gui/pane/TextPane.h"

namespace quillmox::gui {
namespace {

// Files below this size are done before a progress text would be read.
constexpr std::int64_t kProgressFrom = std::int64_t{64} * 1024 * 1024;

QStringList LocalFiles(const QMimeData* mime) {
  QStringList names;
  if (mime == nullptr || !mime->hasUrls()) return names;
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile()) names << url.toLocalFile();
  }
  return names;
}

}  // namespace

QString ReportDateText(std::int64_t secondsSinceEpoch) { return FromAnsi(text::SystemDateTimeText(secondsSinceEpoch)); }

TFileDropQueue::TFileDropQueue(QWidget& window, TPaneReplaceHistory& log, QLabel& status)
    : QObject(&window), window_(window), log_(log), status_(status) {
  window_.setAcceptDrops(true);
  // Installed on the application because Qt sends drag events to the child widget under the
  // pointer, not to the window itself.
  qApp->installEventFilter(this);
}

TFileDropQueue::~TFileDropQueue() {
  // Set before the join, so that the hash can stop early; the thread uses this object until it
  // ends.
  cancel_ = true;
  if (worker_.joinable()) worker_.join();
  if (cursorSet_) QApplication::restoreOverrideCursor();
}

bool TFileDropQueue::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  // A dialog is its own window even with this one as parent, so drags over it are left alone.
  if (widget == nullptr || widget->window() != &window_) return false;
  // Drag enter and drag move events derive from QDropEvent, so the cast holds for all three types.
  auto* drop = static_cast<QDropEvent*>(event);
  const QStringList names = LocalFiles(drop->mimeData());
  if (names.isEmpty()) return false;  // text and the like go to the widget as usual
  // A copy, so that the program the files come from does not take the drop for a move and remove
  // them.
  drop->setDropAction(Qt::CopyAction);
  drop->accept();
  if (type == QEvent::Drop) RunGuarded([&] { Enqueue(names); });
  return true;
}

// Dropping a and b queues ClearHint, Name a, Name b, EndOfDrop.
void TFileDropQueue::Enqueue(const QStringList& names) {
  if (names.isEmpty()) return;
  entries_.push_back({Entry::ClearHint, {}});
  for (const QString& name : names) entries_.push_back({Entry::Name, name});
  entries_.push_back({Entry::EndOfDrop, {}});
  SetBusyCursor(true);
  // Handled after the drop event has returned, so the desktop's drag ends before any dialog opens.
  QMetaObject::invokeMethod(
      this, [this] { RunGuarded([this] { Next(); }); }, Qt::QueuedConnection);
}

void TFileDropQueue::Next() {
  // A message box runs its own event loop, in which the Next of a later drop can arrive. It
  // returns here, and the outer loop takes the new entries once the box closes.
  if (running_ || hashing_) return;
  running_ = true;
  // Runs on every way out, exceptions included. The cursor stays busy while a hash is under way,
  // since Finished comes back to Next.
  struct TRunning {
    TFileDropQueue* queue;
    ~TRunning() {
      queue->running_ = false;
      if (!queue->hashing_ && queue->entries_.empty()) queue->SetBusyCursor(false);
    }
  } running{this};
  while (!hashing_ && !entries_.empty()) {
    const Entry entry = entries_.front();
    entries_.pop_front();
    switch (entry.kind) {
      case Entry::ClearHint:
        if (log_.Pane().contains(QString::fromUtf8(kDropHintSentence))) log_.Replace(QString());
        break;
      case Entry::EndOfDrop:
        window_.raise();
        window_.activateWindow();
        break;
      case Entry::Name:
        if (crypto::KindOfPath(QFile::encodeName(entry.name).toStdString()) == crypto::TPathKind::Directory) {
          QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kApplicationTitle),
                          u'"' + entry.name + QStringLiteral("\" 是目录, 无法 Hash。\r\n点击确定继续!"),
                          QMessageBox::Ok, &window_);
          box.exec();
        } else {
          // Sets hashing_, which ends the loop; the entries left wait for Finished.
          StartHashing(entry.name);
        }
        break;
    }
  }
}

void TFileDropQueue::StartHashing(const QString& name) {
  progressShown_ = false;
  const std::string path = QFile::encodeName(name).toStdString();
  worker_ = std::thread([this, name, path] {
    std::optional<crypto::TFileHashResult> result;
    int lastPercent = -1;
    crypto::TFileHashOptions options;
    options.Cancel = &cancel_;
    options.Progress = [&](std::int64_t done, std::int64_t total) {
      // Also keeps a total of zero from reaching the division below.
      if (total < kProgressFrom) return;
      const int percent = static_cast<int>(done * 100 / total);
      // Posts once for each new whole percent, not for each call: 50 and 50.9 percent done both
      // give 50.
      if (percent == lastPercent) return;
      lastPercent = percent;
      QMetaObject::invokeMethod(
          this, [this, name, percent] { ShowProgress(name, percent); }, Qt::QueuedConnection);
    };
    try {
      result = crypto::HashFile(path, options);
    } catch (...) {
      // A file that cannot be opened or read gets no report, and nothing is said about it.
    }
    // Posted without a result too, so that a file that failed does not hold up the queue.
    QMetaObject::invokeMethod(
        this, [this, name, result] { RunGuarded([&] { Finished(name, result); }); }, Qt::QueuedConnection);
  });
  hashing_ = true;  // once the thread runs: its result is posted back, never lost
}

void TFileDropQueue::ShowProgress(const QString& name, int percent) {
  if (!hashing_) return;
  progressShown_ = true;
  status_.setText(QStringLiteral("正在计算 %1 的Hash值… %2%").arg(QFileInfo(name).fileName()).arg(percent));
}

void TFileDropQueue::Finished(const QString& name, const std::optional<crypto::TFileHashResult>& result) {
  // Posting the result is the thread's last step, so the wait is short. It must be joined before
  // StartHashing assigns the next one: assigning over a joinable std::thread ends the program.
  if (worker_.joinable()) worker_.join();
  hashing_ = false;
  if (progressShown_) status_.clear();
  if (result) {
    RunGuarded([&] {
      // One replacement, the lines as appending them one by one to a cleared pane gives them.
      log_.Replace(QStringList{QStringLiteral("文件：") + name,
                               QStringLiteral("日期：") + ReportDateText(result->ModifiedSeconds),
                               QStringLiteral("MD5：") + QString::fromLatin1(result->Digests.MD5),
                               QStringLiteral("SHA1：") + QString::fromLatin1(result->Digests.SHA1),
                               QStringLiteral("CRC32：") + QString::fromLatin1(result->Digests.CRC32)}
                       .join(u'\n'));
    });
  }
  Next();
}

void TFileDropQueue::SetBusyCursor(bool busy) {
  // Override cursors stack in Qt, so a second set without its restore would leave the busy cursor
  // behind.
  if (busy == cursorSet_) return;
  cursorSet_ = busy;
  if (busy) {
    // The window stays usable while files are hashed: the pointer shows work going on, not a wait.
    QApplication::setOverrideCursor(Qt::BusyCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

}  // namespace quillmox::gui
