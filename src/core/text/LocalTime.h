#pragma once
// Local wall-clock readings and the true instants they stand for, with the system's zone rules.
#include <chrono>
#include <cstdint>
#include <optional>

namespace quillmox::text {

using TTimePoint = std::chrono::system_clock::time_point;

// A local calendar date and time of day.
struct TLocalTime {
  int Year = 1970, Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

// The local reading of an instant (milliseconds kept, also before the epoch).
TLocalTime ToLocalTime(TTimePoint moment);
// Whole seconds since the Unix epoch of a local reading (its milliseconds left out), for every
// year from 1 to 9999 and beyond; the zone's rules decide whether summer time applies. Nothing
// when the system's time conversion cannot place it.
std::optional<std::int64_t> LocalToUnixSeconds(const TLocalTime& local);
// The instant a local reading stands for. A time point counts nanoseconds, so it reaches only
// from about 1678 to 2262: throws std::out_of_range outside, where the seconds above still serve.
TTimePoint FromLocalTime(const TLocalTime& local);
TLocalTime LocalTimeNow();

}  // namespace quillmox::text
