// The readable forms of JSON, XML and HTML answers: the indentation, the escapes shown as their
// characters, the texts that stay as they are, and JSON that is no JSON given back unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "core/text/JsonPretty.h"
#include "core/text/MarkupIndent.h"

namespace quillmox::text {
namespace {

TEST(PrettyJson, IndentsAndShowsEscapedCharacters) {
  struct Case {
    const char* name;
    std::string json;
    std::string pretty;
  };
  const Case cases[] = {
      {"scalar", " 42 ", "42"},
      {"empty containers", R"({"a":[],"b":{}})", "{\n  \"a\": [],\n  \"b\": {}\n}"},
      {"nested", R"({"a":[1,{"b":null}],"c":true})",
       "{\n  \"a\": [\n    1,\n    {\n      \"b\": null\n    }\n  ],\n  \"c\": true\n}"},
      {"blanks between tokens", "[ 1 ,\r\n\t-2.5e+3 ]", "[\n  1,\n  -2.5e+3\n]"},
      {"BMP escape", R"(["\u4e2d\u6587"])", "[\n  \"中文\"\n]"},
      {"surrogate pair", R"(["\ud83d\ude00!"])", "[\n  \"\xF0\x9F\x98\x80!\"\n]"},
      {"lone high surrogate stays", R"(["\ud83dx"])", "[\n  \"\\ud83dx\"\n]"},
      {"lone low surrogate stays", R"(["\ude00"])", "[\n  \"\\ude00\"\n]"},
      {"high surrogate then another escape", R"(["\ud83d\u0041"])", "[\n  \"\\ud83dA\"\n]"},
      {"escaped quotes and backslashes stay", R"({"k\"":"a\"b\\\u0022\u005c"})",
       "{\n  \"k\\\"\": \"a\\\"b\\\\\\u0022\\u005c\"\n}"},
      {"control escapes stay", R"(["\n\t\u0001\/"])", "[\n  \"\\n\\t\\u0001\\/\"\n]"},
      {"brackets inside strings", R"(["{[,:]}"])", "[\n  \"{[,:]}\"\n]"},
      {"byte order mark", "\xEF\xBB\xBF{}", "{}"},
      {"UTF-8 passes through", "{\"名\":\"值\"}", "{\n  \"名\": \"值\"\n}"},
  };
  for (const Case& c : cases) {
    // The preset prefix shows that the result is appended and the caller's earlier text survives.
    std::string out = "kept:";
    EXPECT_TRUE(PrettyJson(c.json, out)) << c.name;
    EXPECT_EQ(out, "kept:" + c.pretty) << c.name;
  }
}

// A refusal must leave the output as it was, even where the fault comes after readable tokens:
// "[1]]" is a complete array until its last byte.
TEST(PrettyJson, RefusesWhatIsNoJson) {
  const char* const cases[] = {
      "",           "   ",           "{",           "[1,]", "{\"a\" 1}", "{\"a\":1,}", "[1 2]", "{1:2}", "[\"a]",
      "[\"\\x\"]",  "[\"\\u12g4\"]", "[\"\\u12\"]", "tru",  "[01x]",     "1 2",        "[1]]",  "{]",    "<html>",
      "[\"a\nb\"]", "[-]",           "[1.]",        "[1e]", "{\"a\":}",  "[,1]",
  };
  for (const char* json : cases) {
    std::string out = "kept";
    EXPECT_FALSE(PrettyJson(json, out)) << json;
    EXPECT_EQ(out, "kept") << json;
  }
}

TEST(PrettyJson, DeepNestingIndentsNoFurtherThanItsCap) {
  const std::size_t depth = 100000;
  const std::string json = std::string(depth, '[') + std::string(depth, ']');
  std::string out;
  ASSERT_TRUE(PrettyJson(json, out));
  // Every bracket on a line of its own (the innermost pair together), none indented past 64 levels.
  const auto indent = [](std::size_t level) { return std::string(std::min<std::size_t>(level, 64) * 2, ' '); };
  // The expected text is built level by level. With a depth of 3 it would be "[", an indented "[",
  // then "[]" at level 2, and two closing brackets at levels 1 and 0.
  std::string expected;
  for (std::size_t i = 0; i + 1 < depth; ++i) expected += indent(i) + "[\n";
  expected += indent(depth - 1) + "[]";
  // The decrement inside the condition visits depth - 2 down to 0 and stops there, which a plain i
  // >= 0 test could not do with an unsigned index.
  for (std::size_t i = depth - 1; i-- > 0;) expected += "\n" + indent(i) + "]";
  // Compared as a truth: a failing comparison of two 13 MB texts would print them.
  EXPECT_TRUE(out == expected);
}

TEST(PrettyJson, StopsWhenCancelled) {
  // The text is valid JSON of 2,700,003 bytes, so a false result can only come from the flag. Its
  // length leaves room for a reader that looks at the flag only now and then. The closing 0 avoids
  // a trailing comma, which would be refused for its own sake.
  std::string json = "[";
  for (int i = 0; i < 300000; ++i) json += "12345678,";
  json += "0]";
  const std::atomic<bool> cancel{true};
  std::string out = "kept";
  EXPECT_FALSE(PrettyJson(json, out, &cancel));
  EXPECT_EQ(out, "kept");
}

// An element holding only a short text stays on one line, while one with child tags puts its
// closing tag on a line of its own.
TEST(IndentMarkup, IndentsXmlAndHtml) {
  struct Case {
    const char* name;
    TMarkup kind;
    std::string markup;
    std::string indented;
  };
  // In the list case the second <li> sits one level deeper because nothing closed the first. </UL>
  // then closes both along with <ul>, matching it despite the case, and returns to level 0 in its
  // own spelling.
  const Case cases[] = {
      {"elements and short texts", TMarkup::Xml, "<?xml version=\"1.0\"?><a><b>x</b><c/></a>",
       "<?xml version=\"1.0\"?>\n<a>\n  <b>x</b>\n  <c/>\n</a>"},
      {"blanks between tags go", TMarkup::Xml, "<a>\n   <b>1</b>\n\n</a>\n", "<a>\n  <b>1</b>\n</a>"},
      {"comment and CDATA whole", TMarkup::Xml, "<a><!-- <b> --><![CDATA[ <c>]]></a>",
       "<a>\n  <!-- <b> -->\n  <![CDATA[ <c>]]>\n</a>"},
      {"quoted '>' in an attribute", TMarkup::Xml, "<a t=\"1>2\"><b/></a>", "<a t=\"1>2\">\n  <b/>\n</a>"},
      {"names keep their case in XML", TMarkup::Xml, "<A><a>1</a></A>", "<A>\n  <a>1</a>\n</A>"},
      {"void elements open nothing", TMarkup::Html, "<!DOCTYPE html><html><body><br><img src=x><p>hi</p></body></html>",
       "<!DOCTYPE html>\n<html>\n  <body>\n    <br>\n    <img src=x>\n    <p>hi</p>\n  </body>\n</html>"},
      {"script kept as it is", TMarkup::Html, "<div><script>if (a<b) {}</script></div>",
       "<div>\n  <script>if (a<b) {}\n  </script>\n</div>"},
      {"unclosed elements close with their parent", TMarkup::Html, "<ul><li>a<li>b</UL><p>c",
       "<ul>\n  <li>a\n    <li>b\n</UL>\n<p>c"},
      {"stray closing tag", TMarkup::Xml, "</x><a>1</a>", "</x>\n<a>1</a>"},
      {"a lone '<' is text", TMarkup::Html, "<p>1 < 2</p>", "<p>1 < 2</p>"},
      {"unterminated comment runs to the end", TMarkup::Xml, "<a><!-- x", "<a>\n  <!-- x"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_TRUE(IndentMarkup(c.markup, c.kind, out)) << c.name;
    EXPECT_EQ(out, c.indented) << c.name;
  }
}

}  // namespace
}  // namespace quillmox::text
