#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "core/app/BuildSettings.h"
#include "core/resources/Resources.h"
#include "core/text/AnsiText.h"

namespace quillmox::resources {
namespace {

using text::UnicodeToAnsi;

// Gives one line more than there are breaks: the text after the last break is a line too, even if
// empty. A final break would therefore add an empty line and upset the counts below, and empty
// input gives one empty line.
std::vector<std::string> SplitCrLf(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = bytes.find("\r\n", start);
    lines.emplace_back(bytes.substr(start, end == std::string_view::npos ? bytes.npos : end - start));
    if (end == std::string_view::npos) return lines;
    start = end + 2;
  }
}

std::string Gbk(const char16_t* text) { return UnicodeToAnsi(text); }

// Scanning bytes is sound for GBK because a trail byte is 0x40 or higher and so can't be a line
// feed.
void ExpectCrLfOnlyAndNoFinalBreak(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      // Guards the look at bytes[i - 1] below. A failed ASSERT leaves only this helper, not the
      // calling test.
      ASSERT_GT(i, 0u);
      EXPECT_EQ(bytes[i - 1], '\r') << "bare LF at " << i;
    }
  }
  EXPECT_FALSE(bytes.ends_with("\r\n"));
}

TEST(Resources, NamesMatchWithoutRegardToCase) {
  EXPECT_EQ(Resource("builtin"), Resource("BuiltIn"));
  EXPECT_EQ(Resource("DVEINI"), Resource("DveIni"));
  // An unknown name throws instead of giving an empty view.
  EXPECT_THROW(Resource("libeay32"), std::out_of_range);
}

TEST(Resources, BuiltInNotesAreFifteenGbkLinesWithTheirIdeographicSpaces) {
  const std::string_view bytes = Resource("BuiltIn");
  ExpectCrLfOnlyAndNoFinalBreak(bytes);
  const auto lines = SplitCrLf(bytes);
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[0], Gbk(u"#rd几#\u3000 代表随机\"几\"位数字"));
  EXPECT_EQ(lines[5], Gbk(u"#ntime#  \u3000 当前10位时间戳"));
  EXPECT_EQ(lines[7], Gbk(u"#dtime#\u3000  当日0点10位时间戳"));
  EXPECT_EQ(lines[14], Gbk(u"#fname#  文件名"));
}

TEST(Resources, DveIniHoldsTheSevenExampleRecords) {
  const std::string_view bytes = Resource("DveIni");
  ExpectCrLfOnlyAndNoFinalBreak(bytes);
  const auto lines = SplitCrLf(bytes);
  ASSERT_EQ(lines.size(), 7u * 7u);
  const char16_t* names[] = {u"1.rd随机数示例",     u"2.字符转码加密示例", u"3.时间示例1", u"4.时间示例2",
                             u"5.字符转码加密示例", u"6.文件上传示例",     u"7.https示例"};
  const char16_t* keys[] = {u"动作=", u"URL=", u"页头=", u"参数=", u"文件=", u"循环="};
  for (std::size_t record = 0; record < 7; ++record) {
    EXPECT_EQ(lines[record * 7], "[" + Gbk(names[record]) + "]");
    for (int key = 0; key < 6; ++key) {
      EXPECT_TRUE(lines[record * 7 + 1 + key].starts_with(Gbk(keys[key]))) << record << "/" << key;
    }
    EXPECT_EQ(lines[record * 7 + 6], Gbk(u"循环=1"));
  }
  EXPECT_EQ(lines[1 * 7 + 4], Gbk(u"参数=id=9527&path=#aurl/项目/A001#&part=0&#url地址U002#"));
  EXPECT_EQ(lines[5 * 7 + 1], Gbk(u"动作=POST"));
  EXPECT_EQ(lines[5 * 7 + 5], Gbk(u"文件=C:\\123.rar"));
  // Address 1 is a web site's root, 2 an upload action with an empty query on an API host, 3 a
  // secure host without a path and 4, the referer of record 7, the plain address of that host.
  for (int record = 0; record < 5; ++record) {
    EXPECT_EQ(lines[record * 7 + 2], "URL=http://www.example.com/") << record;
    EXPECT_EQ(lines[record * 7 + 3], Gbk(u"页头=")) << record;
  }
  EXPECT_EQ(lines[5 * 7 + 2], "URL=http://api.example.com/Uploadfile.action?");
  EXPECT_EQ(lines[6 * 7 + 2], "URL=https://www.example.org");
  EXPECT_EQ(lines[6 * 7 + 3], Gbk(u"页头=http://www.example.org"));
  // Every example address lies under a reserved example domain.
  for (const auto& line : lines) {
    // "=http" picks the lines whose value starts with an address, which covers the referer as well
    // as the URL.
    if (line.find("=http") != std::string::npos) {
      EXPECT_NE(line.find(".example."), std::string::npos) << line;
    }
  }
}

// A release as its heading in the change log names it.
struct TRelease {
  std::string Date;
  std::string Version;
};

// Digits with a dot between each group and the next, as many groups as `groups` holds, each of
// exactly that many digits (0: one digit or more).
bool DottedNumber(std::string_view text, std::initializer_list<std::size_t> groups) {
  std::size_t at = 0;
  for (const std::size_t digits : groups) {
    if (at > 0 && (at >= text.size() || text[at++] != '.')) return false;
    const std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == start || (digits > 0 && at - start != digits)) return false;
  }
  return at == text.size();
}

// A release's heading, "//YYYY.MM.DD - Quillmox VX.Y.Z" (the first release a demo: "Demo ~ V1.0.0"),
// as the build's change-log reader takes it; nothing when the line is none.
std::optional<TRelease> ReleaseHeading(std::string_view line) {
  constexpr std::string_view kProgram = " - Quillmox ";
  constexpr std::string_view kDemo = "Demo ~ ";
  if (!line.starts_with("//") || line.size() < 12 || !DottedNumber(line.substr(2, 10), {4, 2, 2})) {
    return std::nullopt;
  }
  std::string_view rest = line.substr(12);
  if (!rest.starts_with(kProgram)) return std::nullopt;
  rest.remove_prefix(kProgram.size());
  if (rest.starts_with(kDemo)) rest.remove_prefix(kDemo.size());
  if (!rest.starts_with("V") || !DottedNumber(rest.substr(1), {0, 0, 0})) return std::nullopt;
  return TRelease{std::string(line.substr(2, 10)), std::string(rest.substr(1))};
}

TEST(Resources, ChangeLogOpensWithTheBuildSettingLinesThenTheReleasesNewestFirst) {
  const std::string_view bytes = Resource("History");
  ExpectCrLfOnlyAndNoFinalBreak(bytes);
  const auto lines = SplitCrLf(bytes);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], text::Utf8ToAnsi(CHANGELOG_LINE1));
  EXPECT_EQ(lines[1], text::Utf8ToAnsi(CHANGELOG_LINE2));
  // The newest release is this build's.
  EXPECT_EQ(lines[2], std::string("//") + build::kReleaseDate + " - Quillmox V" + build::kVersion);
  // Then releases, each a heading and one "*" line or more, older and older; a closing "//" line.
  std::vector<TRelease> releases;
  for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
    if (const auto release = ReleaseHeading(lines[i])) {
      if (!releases.empty()) {
        EXPECT_LT(release->Date, releases.back().Date) << lines[i];
      }
      releases.push_back(*release);
      EXPECT_TRUE(lines[i + 1].starts_with("*")) << "a release without an entry: " << lines[i];
    } else {
      EXPECT_TRUE(lines[i].starts_with("*")) << lines[i];
    }
  }
  EXPECT_GE(releases.size(), 6u);
  EXPECT_TRUE(lines.back().starts_with("//") && !ReleaseHeading(lines.back())) << lines.back();
  EXPECT_EQ(lines.back(),
            Gbk(u"//接口调试、数据分析，浪费了我们很多的时间，痛！特此分享自制调试软件给程序猿或玩脚本的盆友们。"));
  // The GBK bytes of an entry, wherever its release stands.
  const auto v210 = std::find(lines.begin(), lines.end(), "//2018.12.17 - Quillmox V2.1.0");
  ASSERT_NE(v210, lines.end());
  ASSERT_NE(v210 + 1, lines.end());
  EXPECT_EQ(*(v210 + 1), Gbk(u"*升级http通讯协议版本，完美解决Set-Cookie引起的系列问题；"));
}

// The release being built heads the change log, dated as the build says, and its entries tell
// users what it brought.
TEST(Resources, ChangeLogHeadsWithThisReleaseAndNamesWhatItAdded) {
  const std::vector<std::string> lines = SplitCrLf(Resource("History"));
  ASSERT_GE(lines.size(), 4u);
  const auto release = ReleaseHeading(lines[2]);
  ASSERT_TRUE(release.has_value()) << lines[2];
  EXPECT_EQ(release->Date, build::kReleaseDate);
  EXPECT_EQ(release->Version, build::kVersion);
  std::string entries;
  for (std::size_t i = 3; i < lines.size() && !ReleaseHeading(lines[i]); ++i) entries += lines[i] + "\n";
  for (const char16_t* named : {u"停止", u"查找", u"Ctrl+Z", u"curl", u"PUT", u"请求头", u"编码", u"Cookie", u"提取",
                                u"环境", u"断言", u"响应视图", u"历史"}) {
    EXPECT_NE(entries.find(Gbk(named)), std::string::npos) << Gbk(named);
  }
}

TEST(Resources, SymbolTableIsUtf16WithByteOrderMark) {
  const std::string_view bytes = Resource("CodeCom");
  ASSERT_GE(bytes.size(), 2u);
  // FF FE marks little-endian order, so each pair below has its low byte first.
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  ASSERT_EQ(bytes.size() % 2, 0u);
  std::u16string unicode;
  for (std::size_t i = 2; i < bytes.size(); i += 2) {
    // The casts to unsigned char stop sign extension: © is stored as A9 00, and a signed A9 would
    // turn the unit into 0xFFA9 instead of 0x00A9.
    unicode.push_back(
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  std::vector<std::u16string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = unicode.find(u"\r\n", start)) != std::u16string::npos; start = end + 2) {
    lines.push_back(unicode.substr(start, end - start));
  }
  // The loop stops at the last break, so the text after it is added here.
  lines.push_back(unicode.substr(start));
  ASSERT_EQ(lines.size(), 31u);
  EXPECT_EQ(lines[0], u"(在聊天输入窗或文档编辑窗，按住Alt键，输入以下UniCode十进制数字，然后松开Alt键即可。)");
  // Text stands on the even lines, with an empty line between each two.
  for (int i = 1; i < 31; i += 2) EXPECT_TRUE(lines[i].empty()) << i;
  EXPECT_TRUE(lines[2].starts_with(u"0153\u3000™"));
  EXPECT_NE(lines[2].find(u"0169\u3000©"), std::u16string::npos);
  // The codes are decimal: 13269 is 0x33D5, the code unit of the sign beside it.
  EXPECT_NE(lines[28].find(u"13269\u3000㏕"), std::u16string::npos);
  EXPECT_EQ(lines[30], u"21328\u3000卐");
}

}  // namespace
}  // namespace quillmox::resources
