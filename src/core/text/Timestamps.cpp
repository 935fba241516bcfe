/*
 * Turns epoch counts and typed digits into display text, with no state kept between calls.
 * StampToDateText passes its seconds through TryParseInteger64, LocalDateTimeOfSeconds and
 * DateTimeText in turn, while MillisToDurationText does its own arithmetic after the same parser.
 * Both answer unreadable input with a dash, whereas FractionDigitsOfField throws.
 */
#include "core/text/Timestamps.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "core/text/ParseInteger.h"

namespace quillmox::text {
namespace {

// "秒", "分", "小时", "毫秒" in code page 936.
constexpr std::string_view kSecond = "\xC3\xEB";
constexpr std::string_view kMinute = "\xB7\xD6";
constexpr std::string_view kHour = "\xD0\xA1\xCA\xB1";
constexpr std::string_view kMillisecond = "\xBA\xC1\xC3\xEB";

}  // namespace

std::int64_t UnixMillis(std::chrono::system_clock::time_point instant) {
  // duration_cast truncates toward zero, also before the epoch.
  return std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch()).count();
}

std::optional<text::TLocalTime> LocalDateTimeOfSeconds(std::int64_t seconds) {
  const auto value = static_cast<std::time_t>(seconds);
  // Where time_t is narrower than 64 bits the cast would silently change the instant, so a value
  // that does not survive the round trip is rejected.
  if (static_cast<std::int64_t>(value) != seconds) return std::nullopt;
  std::tm local{};
  if (::localtime_r(&value, &local) == nullptr) return std::nullopt;
  return text::TLocalTime{.Year = local.tm_year + 1900,
                          .Month = local.tm_mon + 1,
                          .Day = local.tm_mday,
                          .Hour = local.tm_hour,
                          .Minute = local.tm_min,
                          .Second = local.tm_sec,
                          .Millisecond = 0};
}

std::string DateTimeText(const text::TLocalTime& dateTime) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", dateTime.Year, dateTime.Month, dateTime.Day,
                dateTime.Hour, dateTime.Minute, dateTime.Second);
  return buffer;
}

std::string StampToDateText(std::string_view text) {
  if (text.empty() || text == "0") return "-";
  // A 13-digit millisecond stamp is cut, not divided: "1700000000123" gives 1700000000 seconds
  // here and ":123" from its last three characters below.
  const std::optional<std::int64_t> seconds = TryParseInteger64(text.substr(0, 10));
  if (!seconds) return "-";
  const std::optional<text::TLocalTime> local = LocalDateTimeOfSeconds(*seconds);
  if (!local) return "-";
  const std::string_view last = text.size() > 3 ? text.substr(text.size() - 3) : text;
  return DateTimeText(*local) + ":" + std::string(last);
}

std::string MillisToDurationText(std::string_view text) {
  if (text.empty() || text == "0") return "-";
  const std::optional<std::int64_t> parsed = TryParseInteger64(text);
  if (!parsed) return "-";
  const std::int64_t v = *parsed;
  // Negative counts also leave here, so the divisions and remainders below see only positive
  // values.
  if (v < 1000) return std::string(text) + " " + std::string(kMillisecond);
  const auto n = [](std::int64_t value) { return std::to_string(value); };
  std::string out;
  // Smaller units are written even when zero: 3600000 gives 1, 0, 0 and 0 for the four units, and
  // 61001 skips the hours and gives 1, 1 and 1.
  if (v >= 3600000) {
    out += n(v / 3600000);
    out += kHour;
  }
  if (v >= 60000) {
    out += n(v % 3600000 / 60000);
    out += kMinute;
  }
  out += n(v % 60000 / 1000);
  out += kSecond;
  out += n(v % 1000);
  out += kMillisecond;
  return out;
}

std::string FractionDigitsOfField(std::string_view fieldText) {
  const std::string number = "0." + std::string(fieldText);
  double value = 0;
  // from_chars takes no sign, blanks or hexadecimal here, and never depends on the locale.
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size()) {
    throw std::invalid_argument("'" + number + "' is not a valid floating point value");
  }
  char buffer[512];
  const int length = std::snprintf(buffer, sizeof buffer, "%.13f", value);
  if (length < 13 || static_cast<std::size_t>(length) >= sizeof buffer) {
    throw std::invalid_argument("'" + number + "' is not a valid floating point value");
  }
  // Counting from the end skips the integer part and the decimal point, whatever character the
  // locale uses for it. A carry is lost with them: a field of twenty nines rounds to
  // 1.0000000000000 and returns thirteen zeros.
  return std::string(buffer + length - 13, 13);
}

}  // namespace quillmox::text
