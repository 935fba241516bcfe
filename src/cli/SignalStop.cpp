#include "cli/SignalStop.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "core/request/RunControl.h"

namespace quillmox::cli {

TSignalStop::TSignalStop(request::TStopSignal& stop) : stop_(stop) {
  sigemptyset(&set_);
  sigaddset(&set_, SIGINT);
  sigaddset(&set_, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set_, &previous_);
  waiter_ = std::thread([this] {
    // Waits in slices, so that the end of the run is noticed without a signal of its own.
    const timespec slice{0, 50L * 1000 * 1000};
    while (!done_.load()) {
      const int number = sigtimedwait(&set_, nullptr, &slice);
      if (number <= 0) continue;
      int none = 0;
      if (signal_.compare_exchange_strong(none, number)) {
        stop_.Raise();
      } else {
        _exit(128 + number);  // the second signal: the user will not wait for the run's end
      }
    }
  });
}

TSignalStop::~TSignalStop() {
  done_ = true;
  waiter_.join();
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace quillmox::cli
