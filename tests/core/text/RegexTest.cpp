// Regular expressions on answers: groups, UTF-8 subjects (valid or not), syntax errors with their
// offset, and a pattern that backtracks without end given up instead of running on.
#include <gtest/gtest.h>

#include <string>

#include "core/text/Regex.h"

namespace quillmox::text {
namespace {

TEST(Regex, FindsTheFirstMatchAndItsGroups) {
  const TRegex regex(R"re(token="([^"]+)"(?:;(\d+))?)re");
  EXPECT_EQ(regex.GroupCount(), 2U);
  const std::string subject = R"(a token="abc" b token="def";7)";
  const auto match = regex.Search(subject);
  ASSERT_TRUE(match);
  EXPECT_EQ(match->Whole, R"(token="abc")");
  ASSERT_EQ(match->Groups.size(), 2U);
  EXPECT_EQ(match->Groups[0], "abc");
  EXPECT_FALSE(match->Groups[1]) << "a group that took no part in the match";
  EXPECT_FALSE(regex.Search("no such text"));
}

TEST(Regex, MatchesCharactersNotBytesAndSurvivesBadUtf8) {
  const TRegex regex("名称：(.)");
  const auto match = regex.Search("前面 名称：张三");
  ASSERT_TRUE(match);
  EXPECT_EQ(match->Groups[0], "张") << "one character of three bytes";
  // A GBK byte pair in an answer that is not UTF-8 is searched past, not refused.
  const std::string subject = std::string("\xd6\xd0 id=") + "42";
  const auto id = TRegex(R"(id=(\d+))").Search(subject);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->Groups[0], "42");
}

TEST(Regex, SyntaxErrorsNameTheirOffset) {
  try {
    TRegex regex("ab(c");
    FAIL() << "compiled";
  } catch (const ERegexSyntax& error) {
    EXPECT_EQ(error.Offset(), 4U);
    EXPECT_NE(std::string(error.what()).find("offset 4"), std::string::npos) << error.what();
  }
}

TEST(Regex, RunawayBacktrackingIsGivenUp) {
  const TRegex regex("^(a+)+$");
  const std::string hostile = std::string(40, 'a') + "!";
  EXPECT_THROW(regex.Search(hostile), ERegexLimit);
  // The same pattern on an ordinary subject still answers.
  EXPECT_TRUE(regex.Search(std::string(40, 'a')));
}

}  // namespace
}  // namespace quillmox::text
