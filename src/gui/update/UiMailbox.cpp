/*
 * Queues functions from other threads onto the application object's thread, using a mutex-guarded
 * target pointer that is cleared when that object is destroyed.
 */
#include "gui/update/UiMailbox.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "gui/app/Shell.h"

namespace quillmox::gui {

std::shared_ptr<TUiMailbox> TUiMailbox::ForApplication() {
  static const std::shared_ptr<TUiMailbox> mailbox = [] {
    auto made = std::make_shared<TUiMailbox>();
    made->target_ = QCoreApplication::instance();
    if (made->target_ != nullptr) {
      // A weak pointer, so the connection does not keep the mailbox alive.
      QObject::connect(made->target_, &QObject::destroyed, [weak = std::weak_ptr<TUiMailbox>(made)] {
        if (const auto alive = weak.lock()) {
          std::lock_guard lock(alive->mutex_);
          alive->target_ = nullptr;
        }
      });
    }
    return made;
  }();
  return mailbox;
}

void TUiMailbox::Post(std::function<void()> function) {
  // Held until the call is queued; otherwise the target could be destroyed between the null test
  // and invokeMethod.
  std::lock_guard lock(mutex_);
  if (target_ == nullptr) return;
  QMetaObject::invokeMethod(
      target_, [function = std::move(function)] { RunGuarded(function); }, Qt::QueuedConnection);
}

}  // namespace quillmox::gui
