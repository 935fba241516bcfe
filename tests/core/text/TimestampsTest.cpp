#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <string>

#include "core/text/AnsiText.h"
#include "core/text/Timestamps.h"
#include "support/GbkText.h"

using namespace quillmox::text;

namespace {

// Runs the test body in one time zone and puts the previous one back.
class InZone {
 public:
  explicit InZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old, hadOld_ = true;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~InZone() {
    if (hadOld_) {
      ::setenv("TZ", old_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::string old_;
  bool hadOld_ = false;
};

}  // namespace

TEST(StampToDateText, ReadsTheFirstTenCharactersAsSecondsInUtcPlus8) {
  InZone zone("Asia/Shanghai");
  const struct {
    const char* stamp;
    const char* text;
  } cases[] = {
      {"1545024000123", "2018-12-17 13:20:00:123"},
      {"1545024000000", "2018-12-17 13:20:00:000"},
      {"0000000000000", "1970-01-01 08:00:00:000"},
      {"1545024000", "2018-12-17 13:20:00:000"},  // the last three characters, as they stand
      {"0", "-"},
      {"", "-"},
      {"15450240x0123", "-"},
      {"abc", "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(StampToDateText(c.stamp), c.text) << c.stamp;
}

TEST(StampToDateText, IsTrueUnixTimeShownInTheLocalZone) {
  {
    InZone zone("America/New_York");
    // 1545024000 is 2018-12-17 05:20:00 UTC, 00:20 in New York (EST, UTC-5).
    EXPECT_EQ(StampToDateText("1545024000123"), "2018-12-17 00:20:00:123");
    // Summer time: 2018-07-01 12:00:00 UTC is 08:00 EDT.
    EXPECT_EQ(StampToDateText("1530446400000"), "2018-07-01 08:00:00:000");
  }
  InZone zone("UTC");
  EXPECT_EQ(StampToDateText("1545024000123"), "2018-12-17 05:20:00:123");
  EXPECT_EQ(StampToDateText("-000000001000"), "1969-12-31 23:59:59:000");
}

TEST(MillisToDurationText, WritesChineseUnits) {
  const struct {
    const char* millis;
    const char* text;
  } cases[] = {
      {"999", "999 毫秒"},
      {"1000", "1秒0毫秒"},
      {"59999", "59秒999毫秒"},
      {"61001", "1分1秒1毫秒"},
      {"3600000", "1小时0分0秒0毫秒"},
      {"90061001", "25小时1分1秒1毫秒"},  // hours are not folded into days
      {"-5", "-5 毫秒"},
      {" 007", " 007 毫秒"},  // below 1000 the text stays as typed
      {"0", "-"},
      {"", "-"},
      {"12a", "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(MillisToDurationText(c.millis), quillmox::testing::Gbk(c.text)) << c.millis;
}

TEST(FractionDigitsOfField, FillsTenDigitsToThirteenAndRejectsWhatIsNoNumber) {
  const struct {
    const char* field;
    const char* digits;
  } cases[] = {
      {"1545024000", "1545024000000"},
      {"1545024000000", "1545024000000"},
      {"1545024000123", "1545024000123"},
      {"0", "0000000000000"},
      {"15", "1500000000000"},
      {"15450240001234", "1545024000123"},  // rounded to 13 digits
      {"15450240001236", "1545024000124"},
  };
  for (const auto& c : cases) EXPECT_EQ(FractionDigitsOfField(c.field), c.digits) << c.field;
  for (const char* bad : {"abc", "-5", " 1", "1 ", "1.5", "+1", "0x1", "."}) {
    try {
      FractionDigitsOfField(bad);
      ADD_FAILURE() << bad;
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(std::string(error.what()), "'0." + std::string(bad) + "' is not a valid floating point value");
    }
  }
}

TEST(UnixMillis, CountsFromTheEpochTruncatingTowardZero) {
  using namespace std::chrono;
  EXPECT_EQ(UnixMillis(system_clock::time_point(milliseconds(1545024000123))), 1545024000123);
  EXPECT_EQ(UnixMillis(system_clock::time_point(microseconds(1999))), 1);
  // Truncation toward zero before the epoch too.
  EXPECT_EQ(UnixMillis(system_clock::time_point(microseconds(-1500))), -1);
}

TEST(DateTimeText, PadsEveryField) {
  EXPECT_EQ(DateTimeText({.Year = 2018, .Month = 2, .Day = 3, .Hour = 4, .Minute = 5, .Second = 6}),
            "2018-02-03 04:05:06");
}
