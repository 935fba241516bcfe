#pragma once
// Local wall-clock readings and the true instants they stand for, with the system's zone rules.
#include <chrono>

namespace quillmox::text {

using TTimePoint = std::chrono::system_clock::time_point;

// A local calendar date and time of day.
struct TLocalTime {
  int Year = 1970, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

// The local reading of an instant (milliseconds kept, also before the epoch).
TLocalTime ToLocalTime(TTimePoint moment);
// The instant a local reading stands for; the zone's rules decide whether summer time applies.
TTimePoint FromLocalTime(const TLocalTime& local);
TLocalTime LocalTimeNow();

}  // namespace quillmox::text
