#pragma once
// What the window benchmarks measure the event loop with: how long it was kept from running, and a
// wait that keeps it running.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <functional>

namespace quillmox::bench {

// The longest gap between two ticks of a 1 ms timer since the last Reset.
struct TStallMeter {
  QTimer timer;
  QElapsedTimer clock;
  qint64 last = 0;
  qint64 worst = 0;
  TStallMeter() {
    clock.start();
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [this] {
      const qint64 now = clock.elapsed();
      worst = std::max(worst, now - last);
      last = now;
    });
    timer.start();
  }
  void Reset() {
    last = clock.elapsed();
    worst = 0;
  }
};

inline void WaitUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

}  // namespace quillmox::bench
