#include "cli/SignalStop.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "core/request/RunControl.h"

namespace quillmox::cli {
namespace {

[[noreturn]] void Failed(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

TSignalStop::TSignalStop(request::TStopSignal& stop) : stop_(stop) {
  sigemptyset(&set_);
  sigaddset(&set_, SIGINT);
  sigaddset(&set_, SIGTERM);
  signals_ = app::FileDescriptor(signalfd(-1, &set_, SFD_CLOEXEC));
  if (!signals_) Failed("signalfd");
  done_ = app::FileDescriptor(eventfd(0, EFD_CLOEXEC));
  if (!done_) Failed("eventfd");
  pthread_sigmask(SIG_BLOCK, &set_, &previous_);
  waiter_ = std::thread([this] { Wait(); });
}

TSignalStop::~TSignalStop() {
  const std::uint64_t one = 1;
  // An eventfd's counter takes the write unless it would overflow, which one write never does.
  while (::write(done_.get(), &one, sizeof one) < 0 && errno == EINTR) {
  }
  waiter_.join();
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void TSignalStop::Wait() {
  for (;;) {
    pollfd ready[2] = {{signals_.get(), POLLIN, 0}, {done_.get(), POLLIN, 0}};
    if (::poll(ready, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;  // cannot wait any more; the run goes on without a stop by signal
    }
    if (ready[1].revents != 0) return;
    if (ready[0].revents == 0) continue;
    signalfd_siginfo info{};
    if (::read(signals_.get(), &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
    const int number = static_cast<int>(info.ssi_signo);
    int none = 0;
    if (signal_.compare_exchange_strong(none, number)) {
      stop_.Raise();
    } else {
      _exit(128 + number);  // the second signal: the user will not wait for the run's end
    }
  }
}

}  // namespace quillmox::cli
