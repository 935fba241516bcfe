#include "gui/response/LogSends.h"

#include <QMouseEvent>

#include "core/request/SendCapture.h"
#include "gui/pane/TextPane.h"

namespace quillmox::gui {

TLogSends::TLogSends(TTextPane& log, std::size_t kept, QObject* parent, std::uint64_t keptBodyBytes)
    : QObject(parent), log_(&log), kept_(kept), keptBodyBytes_(keptBodyBytes), length_(log.queuedEnd()) {
  connect(&log, &TTextPane::contentsChanged, this,
          [this](qint64 from, qint64 removed, qint64 added) { Changed(from, removed, added); });
  log.viewport()->installEventFilter(this);
}

void TLogSends::BeginSend(const void* source) {
  if (log_) starts_[source] = log_->queuedEnd();
}

void TLogSends::EndSend(const void* source, std::shared_ptr<const request::TSendCapture> capture) {
  if (!log_ || !capture) return;
  const qint64 end = log_->queuedEnd();
  const auto begun = starts_.find(source);
  const qint64 start = begun == starts_.end() ? end : begun->second;
  if (begun != starts_.end()) starts_.erase(begun);
  newest_[source] = capture;
  bodyBytes_ += BodyBytesInMemory(*capture);
  sends_.push_back(TRange{start, end, std::move(capture)});
  // The newest send stays, whatever its size.
  while (sends_.size() > kept_ || (sends_.size() > 1 && bodyBytes_ > keptBodyBytes_)) {
    droppedEnd_ = std::max(droppedEnd_, sends_.front().End);
    bodyBytes_ -= BodyBytesInMemory(*sends_.front().Capture);
    sends_.pop_front();
  }
}

std::uint64_t TLogSends::BodyBytesInMemory(const request::TSendCapture& capture) {
  return capture.Body && capture.Body->InMemory() ? capture.Body->Size() : 0;
}

std::shared_ptr<const request::TSendCapture> TLogSends::EndRun(const void* source) {
  starts_.erase(source);
  const auto newest = newest_.find(source);
  if (newest == newest_.end()) return nullptr;
  std::shared_ptr<const request::TSendCapture> capture = std::move(newest->second);
  newest_.erase(newest);
  return capture;
}

TLogSends::TPick TLogSends::SendAt(qint64 position) const {
  // From the newest: where runs went on side by side, the send that began last holds the entry.
  for (auto send = sends_.rbegin(); send != sends_.rend(); ++send) {
    if (position >= send->Start && position < send->End) return TPick{TFound::Send, send->Capture};
  }
  if (position < droppedEnd_) return TPick{TFound::NoLongerKept, nullptr};
  return {};
}

void TLogSends::Clear() {
  sends_.clear();
  bodyBytes_ = 0;
  droppedEnd_ = -1;
  // A send under way goes on in the new text, from its start.
  for (auto& [source, start] : starts_) start = 0;
}

void TLogSends::Changed(qint64 from, qint64 removed, qint64 added) {
  const qint64 before = length_;
  length_ += added - removed;
  if (removed == 0 && from == before) return;  // taken in at the end: where the ranges expected it
  if (from == 0 && removed >= before) {
    // What was still queued went too (setPlainText counts it as removed); the new text follows.
    length_ = added;
    Clear();
    return;
  }
  // An edit: what lies behind it moves, a range it cuts into ends where the edit does.
  const qint64 delta = added - removed;
  const auto moved = [&](qint64 position) {
    if (position >= from + removed) return position + delta;
    return std::min(position, from + added);
  };
  for (TRange& send : sends_) {
    send.Start = moved(send.Start);
    send.End = moved(send.End);
  }
  for (auto& [source, start] : starts_) start = moved(start);
  if (droppedEnd_ >= 0) droppedEnd_ = moved(droppedEnd_);
}

bool TLogSends::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && log_ && watched == log_->viewport()) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && !log_->hasSelection()) {
      const TPick pick = SendAt(log_->cursorPosition());
      if (pick.Found == TFound::Send) emit sendPicked(pick.Capture);
      if (pick.Found == TFound::NoLongerKept) emit droppedSendPicked();
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace quillmox::gui
