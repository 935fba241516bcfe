#pragma once
// The progress of the request runs that go on, as the status bar shows it.
#include <QString>
#include <cstdint>
#include <deque>
#include <span>
#include <utility>

namespace quillmox::gui {

// One run's counts: the sends made and the sends it will make in all (0 until it knows).
struct TRunCounts {
  std::uint64_t Done = 0;
  std::uint64_t Planned = 0;
};

// Sends per second over the last few seconds, from readings of a count that only grows.
class TSendRate {
 public:
  static constexpr double kWindowSeconds = 3.0;
  void Add(double seconds, std::uint64_t sendsSoFar);
  // 0 until the readings span a quarter of a second.
  double PerSecond() const;
  void Clear() { readings_.clear(); }

 private:
  std::deque<std::pair<double, std::uint64_t>> readings_;
};

// "第 123/2000 次 · 45 次/秒 · 约 0:42 后完成" for the runs that go on, added up: the sends they are
// at (each run at the one after those it made) out of all they will make, the rate of all sends
// together, and the time the sends left take at that rate. Without a known total (a run that has
// not yet counted its sends) only the count and the rate; without a rate yet, no rate and no time.
QString RunProgressText(std::span<const TRunCounts> runs, double perSecond);

}  // namespace quillmox::gui
