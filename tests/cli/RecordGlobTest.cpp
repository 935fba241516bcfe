// The patterns of run --match, as a table.
#include <gtest/gtest.h>

#include "cli/RecordGlob.h"

namespace {

TEST(RecordGlob, EachPatternOnNames) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // A pattern has to cover the whole name, which is why *in refuses inn, and letter case is
  // ignored. ? takes one character, not one byte: 中 is three bytes in UTF-8. A ] right after [ is
  // a member of the set, a [ that is never closed stands for itself, and a backslash takes the
  // next character literally.
  const Case cases[] = {
      {"login", "login", true},
      {"login", "LOGIN", true},
      {"login", "login2", false},
      {"log*", "login", true},
      {"log*", "log", true},
      {"*in", "login", true},
      {"*in", "inn", false},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
      {"*", "", true},
      {"", "", true},
      {"", "a", false},
      {"?", "中", true},
      {"用户?", "用户一", true},
      {"用户?", "用户", false},
      {"[ab]x", "bx", true},
      {"[ab]x", "cx", false},
      {"[!ab]x", "cx", true},
      {"[a-c]1", "B1", true},
      {"[a-c]1", "d1", false},
      {"[]]", "]", true},
      {"[ab", "[ab", true},
      {"\\*", "*", true},
      {"\\*", "a", false},
      {"*.https*", "7.https示例", true},
      {"[0-9].*", "7.https示例", true},
      {"**a", "ba", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quillmox::cli::GlobMatches(c.pattern, c.name), c.matches) << c.pattern << " on " << c.name;
  }
}

}  // namespace
