// The rows of --data: CSV by RFC 4180 in UTF-8 or GBK, JSON arrays of objects, each bad row named
// by its line while the others are kept, and the files that give no rows at all refused.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/DataRows.h"
#include "core/text/AnsiText.h"
#include "support/GbkText.h"

using namespace quillmox;
using quillmox::testing::Gbk;

namespace {

// A row as "第 2 行: #a#=1 #b#=x" (UTF-8), for comparing whole files at a glance.
std::string Shown(const cli::TDataRow& row) {
  // Labels, names and values come in the program's ANSI text and are converted here, so that the
  // tables can be written in UTF-8.
  std::string shown = text::AnsiToUtf8(row.Label) + ":";
  // The blank goes before each value, so an empty object shows as its label and colon alone, and a
  // blank kept at the end of a value shows as two in a row.
  for (const records::Constant& value : row.Values) shown += " " + text::AnsiToUtf8(value.Name + "=" + value.Value);
  return shown;
}

struct TRead {
  std::vector<std::string> rows;
  std::vector<std::string> bad;  // "第 3 行: reason"
};

// Flattens both halves of the result into text. Reason is appended as it comes; only the label
// needs converting.
TRead Read(std::string_view bytes) {
  const cli::TDataRows read = cli::ReadDataRows(bytes);
  TRead shown;
  for (const cli::TDataRow& row : read.Rows) shown.rows.push_back(Shown(row));
  for (const cli::TBadRow& row : read.Bad) shown.bad.push_back(text::AnsiToUtf8(row.Label) + ": " + row.Reason);
  return shown;
}

TEST(DataRows, EachFileReadsIntoItsRowsAndItsBadRows) {
  struct Case {
    std::string name;
    std::string bytes;
    std::vector<std::string> rows;
    std::vector<std::string> bad;
  };
  const Case cases[] = {
      {"plain CSV, CR LF",
       "user,pass\r\nalice,1\r\nbob,2\r\n",
       {"第 2 行: #user#=alice #pass#=1", "第 3 行: #user#=bob #pass#=2"},
       {}},
      {"LF, no last line end, blanks in names trimmed, in values kept",
       " user , #pass#\nalice , 1",
       {"第 2 行: #user#=alice  #pass#= 1"},
       {}},
      {"quoted fields: comma, quote, line break; the next row names its own line",
       "a,b\n\"x,y\",\"say \"\"hi\"\"\"\n\"two\nlines\",z\nlast,\"\"\n",
       {"第 2 行: #a#=x,y #b#=say \"hi\"", "第 3 行: #a#=two\nlines #b#=z", "第 5 行: #a#=last #b#="},
       {}},
      {"blank lines are skipped", "a\n\n1\n\n\n2\n", {"第 3 行: #a#=1", "第 6 行: #a#=2"}, {}},
      {"UTF-8 with a byte order mark", "\xEF\xBB\xBFname\n张三\n", {"第 2 行: #name#=张三"}, {}},
      {"GBK", Gbk("名字,城市\r\n张三,北京\r\n"), {"第 2 行: #名字#=张三 #城市#=北京"}, {}},
      {"bad rows are named and the others kept",
       "a,b\n1,2\n1,2,3\nonly\nx\"y,2\n\"q\"r,2\n3,4\n",
       {"第 2 行: #a#=1 #b#=2", "第 7 行: #a#=3 #b#=4"},
       {"第 3 行: 3 fields where the header row has 2", "第 4 行: 1 field where the header row has 2",
        "第 5 行: a quote inside a field that does not start with one",
        "第 6 行: text after the closing quote of a field"}},
      {"a quote that never ends takes the rest of the file",
       "a\n1\n\"open\n2\n",
       {"第 2 行: #a#=1"},
       {"第 3 行: a quoted field does not end"}},
      {"JSON array of objects, members in their order, values as text",
       R"( [{"user":"alice","n":1,"ok":true,"none":null,"list":[1,"二"]},{"#x#":"中文"}] )",
       {R"(第 1 项: #user#=alice #n#=1 #ok#=true #none#= #list#=[1,"二"])", "第 2 项: #x#=中文"},
       {}},
      {"JSON elements that are no object",
       R"([{"a":"1"}, 2, "x", {"":"y"}, {}])",
       {"第 1 项: #a#=1", "第 5 项:"},
       {"第 2 项: not an object", "第 3 项: not an object", "第 4 项: a member without a name"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TRead read = Read(c.bytes);
    // Both lists are compared whole, so a row that was dropped without a word, or was both kept
    // and reported, fails the case.
    EXPECT_EQ(read.rows, c.rows);
    EXPECT_EQ(read.bad, c.bad);
  }
}

// A fault in the header or in the JSON as a whole leaves no names to bind values to, so it throws
// EDataFile instead of being listed as a bad row. Header names are compared without letter case:
// name,NAME counts as a repeat.
TEST(DataRows, AFileThatGivesNoRowsIsRefusedWithWhy) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "the data file has no header row"},
      {"\n\n", "the data file has no header row"},
      {"a,,c\n1,2,3\n", "column 2 of the header row has no name"},
      {"name,NAME\n1,2\n", "the header row names NAME twice"},
      {"\"a\nb\n", "the header row (line 1): a quoted field does not end"},
      {"[1, 2", "the data file is neither CSV nor valid JSON"},
      {"{\"a\": 1}", "a JSON data file holds an array of objects"},
  };
  for (const auto& [bytes, message] : cases) {
    SCOPED_TRACE(bytes);
    try {
      cli::ReadDataRows(bytes);
      // Reached only when nothing was thrown. It records the failure without leaving the loop, so
      // the remaining cases still run.
      ADD_FAILURE() << "read";
    } catch (const cli::EDataFile& error) {
      EXPECT_EQ(error.what(), message);
    }
  }
}

}  // namespace
