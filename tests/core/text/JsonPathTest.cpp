// The JSON paths of extraction rules and checks: the steps they read, the values they find, and
// the errors of paths that cannot be read.
#include <gtest/gtest.h>

#include <string>

#include "core/text/JsonPath.h"

namespace quillmox::text {
namespace {

const nlohmann::json kDocument = nlohmann::json::parse(R"({
  "code": 0,
  "data": {"token": "t-1", "items": [{"id": 7}, {"id": 8}], "a.b": {"c d": true}, "empty": null},
  "名称": "值"
})");

TEST(JsonPath, FindsValues) {
  struct Case {
    const char* path;
    const char* text;  // JsonValueText of what is found; nullptr for nothing found
  };
  const Case cases[] = {
      {"$", nullptr},  // checked apart below
      {"$.code", "0"},
      {"$.data.token", "t-1"},
      {"$.data.items[1].id", "8"},
      {"$.data.items[-1].id", "8"},
      {"$.data.items[-2]", R"({"id":7})"},
      {"$.data['a.b'][\"c d\"]", "true"},
      {"$['data'].empty", "null"},
      {"$.名称", "值"},
      {"$.data.items", R"([{"id":7},{"id":8}])"},
      {"$.data.missing", nullptr},
      {"$.data.items[2]", nullptr},
      {"$.data.items[-3]", nullptr},
      {"$.code.deeper", nullptr},
      {"$.data[0]", nullptr},
      {"$.data.items.id", nullptr},
  };
  for (const Case& c : cases) {
    const TJsonPath path = TJsonPath::Parse(c.path);
    const nlohmann::json* found = path.Find(kDocument);
    if (std::string(c.path) == "$") {
      EXPECT_EQ(found, &kDocument);
    } else if (c.text == nullptr) {
      EXPECT_EQ(found, nullptr) << c.path;
    } else {
      ASSERT_NE(found, nullptr) << c.path;
      EXPECT_EQ(JsonValueText(*found), c.text) << c.path;
    }
  }
}

TEST(JsonPath, UnreadablePathsSayWhere) {
  struct Case {
    const char* path;
    std::size_t offset;
  };
  const Case cases[] = {
      {"data.token", 0}, {"$.", 2}, {"$.a..b", 4}, {"$[", 2}, {"$[x]", 2}, {"$[1", 3}, {"$['a", 4},
  };
  for (const Case& c : cases) {
    try {
      TJsonPath::Parse(c.path);
      ADD_FAILURE() << c.path << " was read";
    } catch (const EJsonPathSyntax& error) {
      EXPECT_EQ(error.Offset(), c.offset) << c.path << ": " << error.what();
    }
  }
}

}  // namespace
}  // namespace quillmox::text
