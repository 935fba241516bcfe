/*
 * Converts between instants and local calendar readings through the C library, which applies the
 * system's zone rules. FromLocalTime builds on LocalToUnixSeconds and adds the range check and the
 * milliseconds that the latter leaves out.
 */
#include "core/text/LocalTime.h"

#include <ctime>
#include <limits>
#include <stdexcept>

namespace quillmox::text {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

TLocalTime ToLocalTime(TTimePoint moment) {
  const auto millis = duration_cast<milliseconds>(moment.time_since_epoch()).count();
  auto wholeSeconds = millis / 1000;
  auto rest = millis % 1000;
  // Division rounds toward zero, so instants before the epoch need a borrow: -1 ms gives 0 and -1,
  // corrected to second -1 and 999 ms.
  if (rest < 0) {
    rest += 1000;
    --wholeSeconds;
  }
  const auto seconds = static_cast<std::time_t>(wholeSeconds);
  std::tm tm{};
  localtime_r(&seconds, &tm);
  return TLocalTime{tm.tm_year + 1900, tm.tm_mon + 1,         tm.tm_mday, tm.tm_hour, tm.tm_min,
                    tm.tm_sec,         static_cast<int>(rest)};
}

std::optional<std::int64_t> LocalToUnixSeconds(const TLocalTime& local) {
  std::tm tm{};
  tm.tm_year = local.Year - 1900;
  tm.tm_mon = local.Month - 1;
  tm.tm_mday = local.Day;
  tm.tm_hour = local.Hour;
  tm.tm_min = local.Minute;
  tm.tm_sec = local.Second;
  // A negative value leaves it to mktime to decide whether summer time applies.
  tm.tm_isdst = -1;
  // mktime gives -1 both for failure and for one second before the epoch; only a success sets
  // the day of the week.
  tm.tm_wday = -1;
  // Fields beyond their range are carried over, not refused: 31 April is read as 1 May.
  const std::time_t seconds = mktime(&tm);
  if (seconds == static_cast<std::time_t>(-1) && tm.tm_wday == -1) return std::nullopt;
  return static_cast<std::int64_t>(seconds);
}

TTimePoint FromLocalTime(const TLocalTime& local) {
  const std::optional<std::int64_t> seconds = LocalToUnixSeconds(local);
  using Limits = std::numeric_limits<TTimePoint::rep>;
  // Ticks of the clock per second; dividing the limits by it compares in seconds, before a
  // multiplication could overflow.
  constexpr auto kPerSecond = std::chrono::duration_cast<TTimePoint::duration>(std::chrono::seconds(1)).count();
  // One second of room on either side for the milliseconds.
  if (!seconds || *seconds >= Limits::max() / kPerSecond - 1 || *seconds <= Limits::min() / kPerSecond + 1) {
    throw std::out_of_range("the date lies outside the range of a time point");
  }
  return TTimePoint(
      duration_cast<TTimePoint::duration>(std::chrono::seconds(*seconds) + milliseconds(local.Millisecond)));
}

TLocalTime LocalTimeNow() { return ToLocalTime(std::chrono::system_clock::now()); }

}  // namespace quillmox::text
