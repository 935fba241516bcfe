#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/IniFile.h"
#include "core/records/Constants.h"
#include "core/records/Records.h"
#include "core/records/StoredText.h"
#include "core/resources/Resources.h"
#include "core/text/AnsiText.h"
#include "support/GbkText.h"
#include "support/TempDir.h"

namespace quillmox::records {
namespace {

using quillmox::testing::Gbk;
using quillmox::testing::ReadFileBytes;
using quillmox::testing::TempDir;
using quillmox::testing::WriteFileBytes;

TEST(StoredText, AwkwardParameterTextsComeBackExactlyThroughTheFile) {
  const std::vector<std::string> texts = {
      "",
      "{\n  \"name\": \"x\",\n  \"n\": 1\n}",
      "line1\r\nline2\r\n",
      "\n\n",
      "  leading blanks",
      "trailing blanks  ",
      " ",
      "\"quoted\"",
      "'single'",
      "\"",
      "C:\\dir\\file.rar",
      "ends with a backslash\\",
      "\\n is not a line break",
      "\\:starts like the escaped form",
      "\\:",
      "tab\there",
      std::string("nul\0and\x01\x1f", 9),
      Gbk("中文参数\n第二行"),
      // 0x95 0x5C: a double-byte character whose trail byte is a backslash.
      "\x95\x5C\n\x95\x5C",
      "[section]\nkey=value",
  };
  TempDir dir;
  const app::TIniFile dve(dir / "Dve.ini");
  for (const std::string& text : texts) {
    RequestRecord record;
    record.Name = "r";
    record.Parameters = text;
    WriteRecord(dve, record);
    EXPECT_EQ(ReadRecord(dve, "r").Parameters, text) << text;
    EXPECT_EQ(DecodeStoredText(EncodeStoredText(text)), text) << text;
  }
  // Whatever was stored, the file still holds one record with its eight keys.
  EXPECT_EQ(ReadRecordNames(dve), std::vector<std::string>{"r"});
  EXPECT_EQ(dve.ReadSection("r").size(), 8u);
}

TEST(StoredText, PlainTextsAreStoredAsTheyAre) {
  for (const char* plain : {"key=#rd6#", "id=9527&path=#aurl/x#", "C:\\123.rar", "a \"b\" c", "x y"}) {
    EXPECT_EQ(EncodeStoredText(plain), plain);
  }
  EXPECT_EQ(EncodeStoredText("a\r\nb"), "\\:a\\r\\nb");
  // Once a text is escaped, its outer blanks become \x20 and its backslashes are doubled. A
  // backslash inside a text does not start the escaping by itself, as C:\123.rar above shows.
  EXPECT_EQ(EncodeStoredText(" x\\ "), "\\:\\x20x\\\\\\x20");
}

TEST(Records, HandWrittenSingleLineValuesReadAsAnyProfileValue) {
  TempDir dir;
  WriteFileBytes(dir / "Dve.ini", Gbk("[r]\r\n参数=  key=1&b=2  \r\n文件=\"C:\\a b.rar\"\r\n循环= 3 \r\n"));
  const RequestRecord record = ReadRecord(app::TIniFile(dir / "Dve.ini"), "R");
  EXPECT_EQ(record.Parameters, "key=1&b=2");
  EXPECT_EQ(record.File, "C:\\a b.rar");
  EXPECT_EQ(record.Repeat, "3");
  EXPECT_EQ(record.Method, "GET");
}

TEST(Records, TheInitialFileLoadsWithTheDefaultsOfItsMissingKeys) {
  TempDir dir;
  WriteFileBytes(dir / "Dve.ini", resources::Resource("DveIni"));
  const app::TIniFile dve(dir / "Dve.ini");
  const auto names = ReadRecordNames(dve);
  ASSERT_EQ(names.size(), 7u);
  EXPECT_EQ(names[0], Gbk("1.rd随机数示例"));
  EXPECT_EQ(names[6], Gbk("7.https示例"));
  const RequestRecord first = ReadRecord(dve, names[0]);
  EXPECT_EQ(first.Method, "GET");
  EXPECT_EQ(first.ContentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(first.UserAgent, "");
  EXPECT_EQ(first.Parameters, "key=#rd6#");
  EXPECT_EQ(first.Repeat, "1");
  const RequestRecord upload = ReadRecord(dve, names[5]);
  EXPECT_EQ(upload.Method, "POST");
  EXPECT_EQ(upload.File, "C:\\123.rar");
}

TEST(Records, AMissingSectionGivesAllDefaults) {
  TempDir dir;
  // There is no such file either, and that too reads as an empty section and not as an error.
  const RequestRecord record = ReadRecord(app::TIniFile(dir / "Dve.ini"), "nothing");
  const RequestRecord defaults;
  EXPECT_EQ(record.Method, defaults.Method);
  EXPECT_EQ(record.ContentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(record.Repeat, "1");
  // Joined, so that one comparison shows all five to be empty.
  EXPECT_EQ(record.Url + record.UserAgent + record.Referer + record.Parameters + record.File, "");
}

TEST(Records, WriteUsesTheEightKeysInOrderAndKeepsKeysWrittenByHand) {
  TempDir dir;
  WriteFileBytes(dir / "Dve.ini", Gbk("[Old]\r\n备注=mine\r\nurl=http://old/\r\n"));
  const app::TIniFile dve(dir / "Dve.ini");
  RequestRecord record;
  record.Name = "new";
  record.Method = "POST";
  record.ContentType = "application/json";
  record.UserAgent = "ua";
  record.Url = "http://127.0.0.1/";
  record.Referer = "http://127.0.0.1/ref";
  record.Parameters = "a=1";
  record.File = "/tmp/f";
  record.Repeat = " 2 ";
  WriteRecord(dve, record);
  record.Name = "OLD";
  WriteRecord(dve, record);
  EXPECT_EQ(ReadFileBytes(dir / "Dve.ini"),
            Gbk("[Old]\r\n备注=mine\r\nurl=http://127.0.0.1/\r\n动作=POST\r\nCT=application/json\r\nUA=ua\r\n"
                "页头=http://127.0.0.1/ref\r\n参数=a=1\r\n文件=/tmp/f\r\n循环= 2 \r\n"
                "[new]\r\n动作=POST\r\nCT=application/json\r\nUA=ua\r\nURL=http://127.0.0.1/\r\n"
                "页头=http://127.0.0.1/ref\r\n参数=a=1\r\n文件=/tmp/f\r\n循环= 2 \r\n"));
  EraseRecord(dve, "old");
  EXPECT_EQ(ReadRecordNames(dve), std::vector<std::string>{"new"});
}

TEST(Records, RequestHeadersGoUnderTheirOwnKeyOnlyWhenThereAreAny) {
  TempDir dir;
  const app::TIniFile dve(dir / "Dve.ini");
  RequestRecord record;
  record.Name = "h";
  record.Url = "http://127.0.0.1/";
  WriteRecord(dve, record);
  const std::string withoutHeaders = ReadFileBytes(dir / "Dve.ini");
  EXPECT_EQ(withoutHeaders.find(Gbk("请求头")), std::string::npos) << "a record without headers is written as before";
  EXPECT_EQ(ReadRecord(dve, "h").Headers, "");

  // Escaped as the parameter text is: several lines, a quoted value, a blank at the end.
  record.Headers = Gbk("Authorization: Bearer #token#\r\nX-名字: \"quoted\" ");
  WriteRecord(dve, record);
  EXPECT_NE(ReadFileBytes(dir / "Dve.ini").find(Gbk("循环=1\r\n请求头=\\:Authorization: Bearer #token#\\r\\nX-名字: ")),
            std::string::npos);
  EXPECT_EQ(ReadRecord(dve, "h").Headers, record.Headers);
  EXPECT_EQ(dve.ReadSection("h").size(), 9u);

  // Emptied again: the key goes, and the file reads as an older program wrote it.
  record.Headers.clear();
  WriteRecord(dve, record);
  EXPECT_EQ(ReadFileBytes(dir / "Dve.ini"), withoutHeaders);
}

// 参数编码 on the terms of 请求头: a GBK record is written byte for byte as before, a UTF-8 one gets
// the key after the others, and a hand-written value reads in any letter case, any other as GBK.
TEST(Records, TheParamCharsetIsKeptOnlyWhenItIsUtf8) {
  TempDir dir;
  const app::TIniFile dve(dir / "Dve.ini");
  RequestRecord record;
  record.Name = "c";
  record.Url = "http://127.0.0.1/";
  record.Parameters = Gbk("名=张三");
  WriteRecord(dve, record);
  const std::string asGbk = ReadFileBytes(dir / "Dve.ini");
  EXPECT_EQ(asGbk, Gbk("[c]\r\n动作=GET\r\nCT=application/x-www-form-urlencoded\r\nUA=\r\nURL=http://127.0.0.1/\r\n"
                       "页头=\r\n参数=名=张三\r\n文件=\r\n循环=1\r\n"));
  EXPECT_EQ(ReadRecord(dve, "c").ParamCharset, TParamCharset::Gbk);

  record.ParamCharset = TParamCharset::Utf8;
  WriteRecord(dve, record);
  EXPECT_EQ(ReadFileBytes(dir / "Dve.ini"), asGbk + Gbk("参数编码=UTF-8\r\n"));
  EXPECT_EQ(ReadRecord(dve, "c").ParamCharset, TParamCharset::Utf8);
  record.Headers = "X-A: 1";
  WriteRecord(dve, record);
  EXPECT_EQ(ReadFileBytes(dir / "Dve.ini"), asGbk + Gbk("参数编码=UTF-8\r\n请求头=X-A: 1\r\n"));
  EXPECT_EQ(ReadRecord(dve, "c").ParamCharset, TParamCharset::Utf8);

  record.Headers.clear();
  record.ParamCharset = TParamCharset::Gbk;
  WriteRecord(dve, record);
  EXPECT_EQ(ReadFileBytes(dir / "Dve.ini"), asGbk);

  const std::pair<const char*, TParamCharset> written[] = {{"utf-8", TParamCharset::Utf8},
                                                           {" UTF8 ", TParamCharset::Utf8},
                                                           {"gbk", TParamCharset::Gbk},
                                                           {"latin1", TParamCharset::Gbk},
                                                           {"", TParamCharset::Gbk}};
  for (const auto& [value, charset] : written) {
    WriteFileBytes(dir / "Dve.ini", Gbk("[w]\r\nURL=http://127.0.0.1/\r\n参数编码=") + value + "\r\n");
    EXPECT_EQ(ReadRecord(dve, "w").ParamCharset, charset) << value;
  }
}

// The extraction rules follow the headers under 提取, stored as the parameter text is, and only
// when there are any: a record of today is written byte for byte as before.
TEST(Records, ExtractionRulesGoUnderTheirOwnKeyOnlyWhenThereAreAny) {
  TempDir dir;
  const app::TIniFile dve(dir / "Dve.ini");
  RequestRecord record;
  record.Name = "login";
  record.Url = "http://127.0.0.1/";
  record.Headers = "X-A: 1";
  WriteRecord(dve, record);
  const std::string withoutRules = ReadFileBytes(dir / "Dve.ini");
  EXPECT_EQ(withoutRules.find(Gbk("提取")), std::string::npos);

  record.Extract = Gbk("token=json:$.data.token\r\n名字=regex:name=\"([^\"]+)\" ");
  WriteRecord(dve, record);
  EXPECT_NE(
      ReadFileBytes(dir / "Dve.ini")
          .find(Gbk("请求头=X-A: 1\r\n提取=\\:token=json:$.data.token\\r\\n名字=regex:name=\"([^\"]+)\"\\x20\r\n")),
      std::string::npos)
      << ReadFileBytes(dir / "Dve.ini");
  EXPECT_EQ(ReadRecord(dve, "login").Extract, record.Extract);
  EXPECT_EQ(dve.ReadSection("login").size(), 10u);

  record.Extract.clear();
  WriteRecord(dve, record);
  EXPECT_EQ(ReadFileBytes(dir / "Dve.ini"), withoutRules);
}

TEST(Records, AssertionsGoUnderTheirOwnKeyOnlyWhenThereAreAny) {
  TempDir dir;
  const app::TIniFile dve(dir / "Dve.ini");
  RequestRecord record;
  record.Name = "a";
  record.Url = "http://127.0.0.1/";
  record.Headers = "X-A: 1";
  WriteRecord(dve, record);
  const std::string withoutAssertions = ReadFileBytes(dir / "Dve.ini");
  EXPECT_EQ(withoutAssertions.find(Gbk("断言")), std::string::npos);

  record.Assertions = Gbk("status == 200\r\nbody contains \"成功\" ");
  WriteRecord(dve, record);
  EXPECT_NE(ReadFileBytes(dir / "Dve.ini")
                .find(Gbk("请求头=X-A: 1\r\n断言=\\:status == 200\\r\\nbody contains \"成功\"\\x20\r\n")),
            std::string::npos);
  EXPECT_EQ(ReadRecord(dve, "a").Assertions, record.Assertions);
  // A new record has them after its extraction rules, whose values they may check.
  RequestRecord both = record;
  both.Name = "b";
  both.Extract = "code=status";
  WriteRecord(dve, both);
  EXPECT_NE(ReadFileBytes(dir / "Dve.ini").find(Gbk("提取=code=status\r\n断言=\\:status == 200")), std::string::npos);
  EraseRecord(dve, "b");

  record.Assertions.clear();
  WriteRecord(dve, record);
  EXPECT_EQ(ReadFileBytes(dir / "Dve.ini"), withoutAssertions);
}

TEST(Constants, ReadInFileOrderRenamedToTheEndDeleted) {
  TempDir dir;
  WriteFileBytes(dir / "Config.ini", Gbk("[选项]\r\n代理服务器IP=h\r\n[常量]\r\n#b#=2\r\n#a#=\"quoted\"\r\n#c#=3\r\n"));
  const app::TIniFile config(dir / "Config.ini");
  auto constants = ReadConstants(config);
  ASSERT_EQ(constants.size(), 3u);
  EXPECT_EQ(constants[0].Name, "#b#");
  EXPECT_EQ(constants[1].Value, "quoted");
  RenameConstant(config, "#B#", "#B#", "2");
  WriteConstant(config, "#a#", "x");
  WriteConstant(config, "#new#", "");
  DeleteConstant(config, "#C#");
  EXPECT_EQ(ReadFileBytes(dir / "Config.ini"),
            Gbk("[选项]\r\n代理服务器IP=h\r\n[常量]\r\n#a#=x\r\n#B#=2\r\n#new#=\r\n"));
  EXPECT_TRUE(ReadConstants(app::TIniFile(dir / "missing.ini")).empty());
}

}  // namespace
}  // namespace quillmox::records
