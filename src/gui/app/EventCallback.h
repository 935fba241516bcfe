#pragma once
// Reacts to one kind of event of a widget without subclassing it; the event goes on as usual.
#include <QEvent>
#include <QObject>
#include <functional>

namespace quillmox::gui {

class TEventCallback : public QObject {
 public:
  TEventCallback(QObject* watched, QEvent::Type type, std::function<void(QEvent*)> callback)
      : QObject(watched), type_(type), callback_(std::move(callback)) {
    watched->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent() && event->type() == type_) callback_(event);
    return false;
  }

 private:
  QEvent::Type type_;
  std::function<void(QEvent*)> callback_;
};

}  // namespace quillmox::gui
