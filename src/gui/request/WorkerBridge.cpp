#include "gui/request/WorkerBridge.h"

#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/request/SendReport.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/MainForm.h"

namespace quillmox::gui {
namespace {

bool OnWindowThread() { return qApp == nullptr || QThread::currentThread() == qApp->thread(); }

// Runs f(form) on the window's thread and waits for it; `fallback` when the window has gone.
template <typename Result, typename F>
Result AskWindow(const std::shared_ptr<TWorkerLink>& link, Result fallback, F f) {
  Result result = fallback;
  const auto call = [&] {
    if (link->Form != nullptr) result = f(link->Form);
  };
  if (OnWindowThread()) {
    call();
  } else if (!link->Closing.load()) {
    QMetaObject::invokeMethod(qApp, call, Qt::BlockingQueuedConnection);
  }
  return result;
}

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

}  // namespace

TSubmitRuns::TSubmitRuns() : link_(std::make_shared<TWorkerLink>()) {}

void TSubmitRunsEnd::operator()(TSubmitRuns* runs) const { delete runs; }

TSubmitRunsPtr MakeSubmitRuns() { return TSubmitRunsPtr(new TSubmitRuns()); }

TSubmitRuns::~TSubmitRuns() {
  link_->Closing = true;
  link_->Form = nullptr;
  // A worker may be waiting for a call that this thread has to carry out; those calls find the
  // window gone and return at once. Nothing else is delivered here.
  while (link_->Running.load() > 0) {
    if (qApp != nullptr) QCoreApplication::sendPostedEvents(qApp, QEvent::MetaCall);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

request::TResultMode TWorkerBridge::ResultMode() {
  return AskWindow(link_, request::TResultMode::Raw, [](TMainForm* form) {
    if (!form->Button1->isEnabled()) return request::TResultMode::Stream;
    return form->Button281->isEnabled() ? request::TResultMode::Raw : request::TResultMode::Converted;
  });
}

bool TWorkerBridge::PostSelected() {
  return AskWindow(link_, false, [](TMainForm* form) { return form->RzComboBox36->currentIndex() == 1; });
}

std::string TWorkerBridge::UploadPath() {
  return AskWindow(link_, std::string(), [](TMainForm* form) { return ToAnsi(form->Edit1->text()); });
}

bool TWorkerBridge::ShowResponse() {
  return AskWindow(link_, false, [](TMainForm* form) { return form->RzCheckBox1->isChecked(); });
}

void TWorkerBridge::RunEnded() noexcept {
  try {
    AskWindow(link_, 0, [](TMainForm* form) {
      form->Button271->setEnabled(true);
      form->Button281->setEnabled(true);
      form->Button1->setEnabled(true);
      return 0;
    });
  } catch (...) {
    // Buttons that cannot be enabled belong to a window on its way out; the count below must drop.
  }
  link_->Running.fetch_sub(1);
}

void TWorkerBridge::Append(std::string_view entry) {
  if (link_->Closing.load()) return;
  // The conversion happens here, off the window's thread; the window only inserts.
  QString text = FromAnsi(entry);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text += u'\n';
  std::lock_guard lock(link_->EntryLock);
  qsizetype pos = 0;
  while (pos < text.size()) {
    qsizetype end = text.size();
    if (end - pos > kLogSliceChars) {
      qsizetype cut = text.lastIndexOf(u'\n', pos + kLogSliceChars - 1);
      if (cut < pos) cut = text.indexOf(u'\n', pos + kLogSliceChars);
      end = cut < 0 ? text.size() : cut + 1;
    }
    const QString slice = text.mid(pos, end - pos);
    AskWindow(link_, 0, [&slice](TMainForm* form) {
      AppendToLogPane(form->Memo39, slice);
      return 0;
    });
    pos = end;
  }
}

void TWorkerBridge::Sent(const request::TSendRecord& send) { PostStatus(link_, FromAnsi(send.Status)); }

void TWorkerBridge::Finished(const request::TRunSummary& summary) {
  QString text = FromAnsi(request::RunTotalText(summary.Sends, summary.FailedSends, summary.ElapsedSeconds));
  if (summary.ErrorEntry) {
    text += QStringLiteral(" · 〖报错〗") +
            (summary.ErrorCause.empty() ? QStringLiteral("提交http/s请求异常") : FromAnsi(summary.ErrorCause));
  }
  if (!summary.LastStatus.empty()) text += QStringLiteral(" · 最后：") + FromAnsi(summary.LastStatus);
  PostStatus(link_, text);
}

void PrepareLogPane(QPlainTextEdit* pane) {
  pane->setWordWrapMode(QTextOption::WrapAnywhere);
  QFont font = pane->font();
  font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
  pane->setFont(font);
}

namespace {

// While entries stream in, the pane is painted at most once per interval: every blocking append is
// a pass of its own through the event loop, and a repaint for each would cost more than the send.
constexpr int kLogRepaintIntervalMs = 40;

void ThrottleRepaint(QPlainTextEdit* pane) {
  QWidget* view = pane->viewport();
  if (!view->updatesEnabled()) return;
  view->setUpdatesEnabled(false);
  QTimer::singleShot(kLogRepaintIntervalMs, view, [view] { view->setUpdatesEnabled(true); });
}

}  // namespace

void AppendToLogPane(QPlainTextEdit* pane, const QString& text) {
  ThrottleRepaint(pane);
  QScrollBar* bar = pane->verticalScrollBar();
  const bool atBottom = bar->value() == bar->maximum();
  QTextCursor cursor(pane->document());
  cursor.movePosition(QTextCursor::End);
  // Text put there by appendPlainText has no final line break yet.
  if (cursor.block().length() > 1) cursor.insertText(QStringLiteral("\n"));
  cursor.insertText(text);
  if (atBottom) bar->setValue(bar->maximum());
}

void AppendLogEntry(QPlainTextEdit* pane, const QString& entry) {
  QString text = entry;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text += u'\n';
  AppendToLogPane(pane, text);
}

int EndProcess(int exitCode) {
  if (request::TDveThread::Running() > 0) {
    std::fflush(nullptr);
    ::_exit(exitCode);
  }
  return exitCode;
}

}  // namespace quillmox::gui
