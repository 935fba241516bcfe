#include "core/text/LocalTime.h"

#include <ctime>

namespace quillmox::text {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

TLocalTime ToLocalTime(TTimePoint moment) {
  const auto millis = duration_cast<milliseconds>(moment.time_since_epoch()).count();
  auto wholeSeconds = millis / 1000;
  auto rest = millis % 1000;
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

TTimePoint FromLocalTime(const TLocalTime& local) {
  std::tm tm{};
  tm.tm_year = local.Year - 1900;
  tm.tm_mon = local.Month - 1;
  tm.tm_mday = local.Day;
  tm.tm_hour = local.Hour;
  tm.tm_min = local.Minute;
  tm.tm_sec = local.Second;
  tm.tm_isdst = -1;
  const std::time_t seconds = mktime(&tm);
  return TTimePoint(
      duration_cast<TTimePoint::duration>(seconds * std::chrono::seconds(1) + milliseconds(local.Millisecond)));
}

TLocalTime LocalTimeNow() { return ToLocalTime(std::chrono::system_clock::now()); }

}  // namespace quillmox::text
