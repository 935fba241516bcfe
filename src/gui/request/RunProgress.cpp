/*
 * Turns counts of sends into the status bar's progress text. Timed readings build up in a sliding
 * window, and the rate drawn from it comes back as the perSecond argument of the text builder. The
 * two share no state, so a caller may pass a rate of 0 and still get the counts.
 */
#include "gui/request/RunProgress.h"

#include <algorithm>
#include <cmath>

namespace quillmox::gui {

void TSendRate::Add(double seconds, std::uint64_t sendsSoFar) {
  // The front reading goes only while the second is itself 3 s old: with readings at 0, 1, 2, 3
  // and 4 s, the one at 1 s stays as the base.
  readings_.emplace_back(seconds, sendsSoFar);
  while (readings_.size() > 2 && seconds - readings_[1].first >= kWindowSeconds) readings_.pop_front();
}

double TSendRate::PerSecond() const {
  if (readings_.size() < 2) return 0;
  const auto& [firstTime, firstCount] = readings_.front();
  const auto& [lastTime, lastCount] = readings_.back();
  const double span = lastTime - firstTime;
  // A fallen count would wrap round in the unsigned subtraction below.
  if (span < 0.25 || lastCount < firstCount) return 0;
  return static_cast<double>(lastCount - firstCount) / span;
}

namespace {

QString Duration(double seconds) {
  // Rounded up, so 41.2 s shows as 0:42.
  const auto total = static_cast<std::uint64_t>(std::ceil(seconds));
  const std::uint64_t hours = total / 3600;
  const std::uint64_t minutes = total / 60 % 60;
  const std::uint64_t secs = total % 60;
  if (hours > 0)
    return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QChar(u'0')).arg(secs, 2, 10, QChar(u'0'));
  return QStringLiteral("%1:%2").arg(minutes).arg(secs, 2, 10, QChar(u'0'));
}

QString Rate(double perSecond) {
  if (perSecond >= 10) return QString::number(std::llround(perSecond));
  return QString::number(perSecond, 'f', 1);
}

}  // namespace

QString RunProgressText(std::span<const TRunCounts> runs, double perSecond) {
  std::uint64_t current = 0;
  std::uint64_t planned = 0;
  std::uint64_t left = 0;
  bool known = !runs.empty();
  for (const TRunCounts& run : runs) {
    if (run.Planned == 0) {
      // One run without a total hides the total and the time for all.
      known = false;
      current += run.Done;
      continue;
    }
    // After 122 of 2000 sends this gives 123; after all 2000 it stays at 2000.
    current += std::min(run.Done + 1, run.Planned);
    planned += run.Planned;
    left += run.Planned - std::min(run.Done, run.Planned);
  }
  QString text =
      known ? QStringLiteral("第 %1/%2 次").arg(current).arg(planned) : QStringLiteral("第 %1 次").arg(current);
  if (perSecond <= 0) return text;
  text += QStringLiteral(" · %1 次/秒").arg(Rate(perSecond));
  if (known) text += QStringLiteral(" · 约 %1 后完成").arg(Duration(static_cast<double>(left) / perSecond));
  return text;
}

}  // namespace quillmox::gui
