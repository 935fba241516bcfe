// quillmox-cli's SIGINT and SIGTERM handling (TSignalStop) in this process: the first signal
// raises the run's stop and is named, a second one ends the process, and the waiting thread ends
// with its owner when no signal comes. That thread waits without a time-out, so a lifetime that
// did not wake it would never end.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>

#include "cli/SignalStop.h"
#include "core/request/RunControl.h"

using namespace quillmox;

namespace {

bool Blocked(int signal) {
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  return sigismember(&mask, signal) == 1;
}

bool Pending(int signal) {
  sigset_t pending;
  sigpending(&pending);
  return sigismember(&pending, signal) == 1;
}

void AwaitRaised(const request::TStopSignal& stop) {
  while (!stop.Raised()) std::this_thread::yield();
}

TEST(SignalStop, LifetimesWithoutASignalEndAndLeaveTheMaskAsItWas) {
  for (int lifetime = 0; lifetime < 100; ++lifetime) {
    request::TStopSignal stop;
    {
      const cli::TSignalStop signals(stop);
      EXPECT_TRUE(Blocked(SIGINT) && Blocked(SIGTERM)) << "lifetime " << lifetime;
      EXPECT_EQ(signals.Signal(), 0) << "lifetime " << lifetime;
    }
    EXPECT_FALSE(stop.Raised()) << "lifetime " << lifetime;
    EXPECT_FALSE(Blocked(SIGINT) || Blocked(SIGTERM)) << "lifetime " << lifetime;
  }
}

class SignalStopBySignal : public testing::TestWithParam<int> {};

TEST_P(SignalStopBySignal, TheFirstSignalRaisesTheStopAndIsNamed) {
  const int signal = GetParam();
  request::TStopSignal stop;
  {
    const cli::TSignalStop signals(stop);
    ASSERT_EQ(::kill(::getpid(), signal), 0);
    AwaitRaised(stop);
    EXPECT_EQ(signals.Signal(), signal);
  }
  // Taken by the waiting thread, so nothing is left to reach the default action once unblocked.
  EXPECT_FALSE(Pending(signal));
}

TEST_P(SignalStopBySignal, ASecondSignalEndsTheProcessWithItsStatus) {
  const int signal = GetParam();
  EXPECT_EXIT(
      {
        request::TStopSignal stop;
        const cli::TSignalStop signals(stop);
        ::kill(::getpid(), signal);
        AwaitRaised(stop);
        ::kill(::getpid(), signal);
        for (;;) ::pause();
      },
      testing::ExitedWithCode(128 + signal), "");
}

INSTANTIATE_TEST_SUITE_P(BothSignals, SignalStopBySignal, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& param) {
                           return std::string(param.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

}  // namespace
