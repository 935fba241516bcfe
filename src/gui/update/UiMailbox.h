#pragma once
// Work handed from any thread to the window thread. Once the application object is gone nothing
// more is delivered, so a thread that outlives the windows can still post safely.
#include <functional>
#include <memory>
#include <mutex>

class QObject;

namespace quillmox::gui {

class TUiMailbox {
 public:
  // The mailbox of the running application; first called on the window thread.
  static std::shared_ptr<TUiMailbox> ForApplication();

  // Runs the function on the window thread, guarded like a handler; dropped once the application
  // has ended.
  void Post(std::function<void()> function);

 private:
  std::mutex mutex_;
  QObject* target_ = nullptr;
};

}  // namespace quillmox::gui
