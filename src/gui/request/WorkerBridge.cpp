#include "gui/request/WorkerBridge.h"

#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <thread>

#include "core/request/SendReport.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/MainForm.h"
#include "gui/app/PaneText.h"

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

std::string TWorkerBridge::Method() {
  return AskWindow(link_, std::string(), [](TMainForm* form) { return ToAnsi(form->RzComboBox36->currentText()); });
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
  // The conversion happens here, off the window's thread; the window takes the text as it is.
  QString text = FromAnsi(entry);
  NormalizeBreaks(text);
  AskWindow(link_, 0, [&text](TMainForm* form) {
    form->AppendLog(text);
    return 0;
  });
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

int EndProcess(int exitCode) {
  if (request::TDveThread::Running() > 0) {
    std::fflush(nullptr);
    ::_exit(exitCode);
  }
  return exitCode;
}

}  // namespace quillmox::gui
