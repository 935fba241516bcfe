/*
 * Checks how text becomes signed 32-bit and 64-bit integers, through calls that return an empty
 * optional for unreadable text and through calls that throw. A table drives the 32-bit reading,
 * then the 64-bit calls meet the same rule at their own limits. Leading spaces, one sign and a hex
 * prefix such as $, x or 0x are read, while trailing spaces and a leading tab are refused. The
 * throwing calls must quote the refused text in their message.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/text/ParseInteger.h"

namespace quillmox::text {
namespace {

struct Case {
  const char* text;
  std::optional<std::int32_t> value;
};

TEST(ParseInteger, FollowsTheReadingRule) {
  const Case cases[] = {
      {"  -12", -12},
      {"$1F", 31},
      {"x1f", 31},
      {"0x1F", 31},
      {"X1F", 31},
      {"+7", 7},
      {"-2147483648", INT32_MIN},
      {"2147483647", INT32_MAX},
      {"$FFFFFFFF", -1},
      {"$80000000", INT32_MIN},
      {"$000000001", 1},
      {"-$1", -1},
      {"007", 7},
      {"0", 0},
      {"12 ", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"\t1", std::nullopt},
      {"$1FFFFFFFF", std::nullopt},
      {"1e3", std::nullopt},
      {"$G", std::nullopt},
      {"99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(TryParseInteger(c.text), c.value) << '"' << c.text << '"';
}

TEST(ParseInteger64, SameRuleWithSixtyFourBits) {
  EXPECT_EQ(TryParseInteger64("1545030000000"), 1545030000000LL);
  EXPECT_EQ(TryParseInteger64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(TryParseInteger64("9223372036854775808"), std::nullopt);
  // Sixteen F digits fill the 64 bits exactly and read as the bit pattern of -1; a seventeenth
  // significant digit no longer fits.
  EXPECT_EQ(TryParseInteger64("$FFFFFFFFFFFFFFFF"), -1);
  EXPECT_EQ(TryParseInteger64("$1FFFFFFFFFFFFFFFF"), std::nullopt);
  EXPECT_EQ(TryParseInteger64(" 12 "), std::nullopt);
}

TEST(ParseInteger, ThrowingFormNamesTheText) {
  EXPECT_EQ(ParseInteger(" 8080"), 8080);
  try {
    ParseInteger("abc");
    FAIL();
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "'abc' is not a valid integer value");
  }
  EXPECT_THROW(ParseInteger64("1.5"), std::invalid_argument);
}

}  // namespace
}  // namespace quillmox::text
