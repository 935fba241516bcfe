#pragma once
// SIGINT and SIGTERM during a request run: the first one stops the run as the window's stop button
// does (after its current send, a send in flight cut off), so that its log and totals are still
// written; a second one ends the process at once.
#include <atomic>
#include <csignal>
#include <thread>

#include "core/app/FileDescriptor.h"

namespace quillmox::request {
class TStopSignal;
}

namespace quillmox::cli {

class TSignalStop {
 public:
  // Blocks the two signals in the calling thread, and so in every thread it starts later, and
  // waits for them on a thread of its own. Make it before any other thread is started.
  explicit TSignalStop(request::TStopSignal& stop);
  ~TSignalStop();  // ends the waiting thread at once and unblocks the signals again
  TSignalStop(const TSignalStop&) = delete;
  TSignalStop& operator=(const TSignalStop&) = delete;

  // The first signal that came, 0 for none.
  int Signal() const { return signal_.load(); }

 private:
  void Wait();

  request::TStopSignal& stop_;
  sigset_t set_{};
  sigset_t previous_{};
  std::atomic<int> signal_{0};
  // The two signals as readable data, and the end of the run: the waiting thread sleeps on both,
  // so the destructor wakes it without a time-out to run out.
  app::FileDescriptor signals_;
  app::FileDescriptor done_;
  std::thread waiter_;
};

}  // namespace quillmox::cli
