// File dates in the system's formats: one TSystemDateFormat for many dates gives what a format made
// for each date gives, the time left out at local midnight.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

#include "core/text/SystemDateText.h"

using namespace quillmox::text;

namespace {

// The environment's zone and formats for the test's length; the previous ones put back.
class InEnvironment {
 public:
  InEnvironment(const char* zone, const char* locale) : zone_("TZ", zone), locale_("LC_ALL", locale) { ::tzset(); }
  ~InEnvironment() { ::tzset(); }
  InEnvironment(const InEnvironment&) = delete;
  InEnvironment& operator=(const InEnvironment&) = delete;

 private:
  class TVariable {
   public:
    TVariable(const char* name, const char* value) : name_(name) {
      if (const char* old = std::getenv(name)) old_ = old, hadOld_ = true;
      ::setenv(name, value, 1);
    }
    ~TVariable() {
      if (hadOld_) {
        ::setenv(name_, old_.c_str(), 1);
      } else {
        ::unsetenv(name_);
      }
    }
    TVariable(const TVariable&) = delete;
    TVariable& operator=(const TVariable&) = delete;

   private:
    const char* name_;
    std::string old_;
    bool hadOld_ = false;
  };
  TVariable zone_;
  TVariable locale_;
};

}  // namespace

TEST(SystemDateText, OneFormatForManyDatesGivesWhatAFormatForEachGives) {
  const InEnvironment environment("Asia/Shanghai", "C");
  const struct {
    std::int64_t seconds;
    const char* text;
  } cases[] = {
      {1545024000, "12/17/18 13:20:00"},  // 2018-12-17 13:20 in Shanghai
      {1544976000, "12/17/18"},           // its midnight: the date alone
      {0, "01/01/70 08:00:00"},
      {1544975999, "12/16/18 23:59:59"},
      {std::numeric_limits<std::int64_t>::max(), ""},  // past what the C library represents
  };
  const TSystemDateFormat format;
  for (const auto& c : cases) {
    EXPECT_EQ(format.Text(c.seconds), c.text) << c.seconds;
    EXPECT_EQ(SystemDateTimeText(c.seconds), c.text) << c.seconds;
  }
}
