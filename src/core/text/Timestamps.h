#pragma once
// Timestamps as the timestamp tools show them: true Unix time (milliseconds or seconds since
// 1970-01-01 00:00:00 UTC), displayed in the local time zone. In UTC+8 a stamp reads the same as
// one counted from the wall-clock base 1970-01-01 08:00:00.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/text/LocalTime.h"

namespace quillmox::text {

// Milliseconds since the Unix epoch, truncated toward zero.
std::int64_t UnixMillis(std::chrono::system_clock::time_point instant);

// The local date and time of a count of seconds since the Unix epoch; nothing when the C library
// cannot represent it.
std::optional<text::TLocalTime> LocalDateTimeOfSeconds(std::int64_t seconds);

// "YYYY-MM-dd hh:mm:ss", hours on a 24-hour clock.
std::string DateTimeText(const text::TLocalTime& dateTime);

// The first ten characters read as seconds, shown as a date-time text, then ":" and the last
// three characters as they stand. "-" for "0", an empty text or a text that does not read.
std::string StampToDateText(std::string_view text);

// A millisecond count in Chinese units ("1分1秒1毫秒"); below 1000 the text as typed and " 毫秒".
// "-" for "0", an empty text or a text that does not read. The result is ANSI text.
std::string MillisToDurationText(std::string_view text);

// The 13 characters that "0." followed by the field text gives when read as a number and written
// with 13 digits after the point: 10 digits gain three zeros, 13 pass, longer ones are rounded.
// Raises std::invalid_argument "'0.<text>' is not a valid floating point value".
std::string FractionDigitsOfField(std::string_view fieldText);

}  // namespace quillmox::text
