// Environments, hosts maps and secret marks in Config.ini: what a reader of the base table alone
// sees, what each change writes, and how the tables combine.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/IniFile.h"
#include "core/records/Constants.h"
#include "core/records/Environments.h"
#include "core/records/HostsMap.h"
#include "core/records/SecretValues.h"
#include "support/GbkText.h"
#include "support/TempDir.h"

namespace quillmox::records {
namespace {

using quillmox::testing::Gbk;
using quillmox::testing::ReadFileBytes;
using quillmox::testing::TempDir;
using quillmox::testing::WriteFileBytes;
using ::testing::ElementsAre;

std::vector<std::pair<std::string, std::string>> Pairs(const std::vector<Constant>& constants) {
  std::vector<std::pair<std::string, std::string>> pairs;
  pairs.reserve(constants.size());
  for (const Constant& constant : constants) pairs.emplace_back(constant.Name, constant.Value);
  return pairs;
}

// A file of every kind, made by the program's own calls.
class EnvironmentsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(config_.FileName(), Gbk("; 常量与代理\r\n[选项]\r\n代理服务器IP=127.0.0.1\r\n[常量]\r\n"
                                           "#host#=127.0.0.1:8080\r\n#tel#=13912345678\r\n#token#=base-token\r\n"));
    AddEnvironment(config_, Gbk("开发"));
    WriteTableConstant(config_, Gbk("开发"), "#host#", "127.0.0.1:8081");
    AddEnvironment(config_, Gbk("测试"));
    WriteTableConstant(config_, Gbk("测试"), "#HOST#", "api.test:8082");
    WriteTableConstant(config_, Gbk("测试"), "#only#", "own");
    WriteHostsMap(config_, Gbk("测试"), ParseHostsText("api.test 127.0.0.1\r\nother.test:9000 ::1\r\n"));
    MarkSecretConstant(config_, "#token#");
  }

  TempDir dir_;
  const app::TIniFile config_{dir_ / "Config.ini"};
};

TEST_F(EnvironmentsFile, AReaderOfTheBaseTableAloneGetsItExactly) {
  // The secret value left the file, its name kept its place.
  EXPECT_THAT(Pairs(ReadConstants(config_)),
              ElementsAre(std::pair{std::string("#host#"), std::string("127.0.0.1:8080")},
                          std::pair{std::string("#tel#"), std::string("13912345678")},
                          std::pair{std::string("#token#"), std::string()}));
  EXPECT_EQ(ReadFileBytes(config_.FileName()),
            Gbk("; 常量与代理\r\n[选项]\r\n代理服务器IP=127.0.0.1\r\n当前环境=测试\r\n[常量]\r\n"
                "#host#=127.0.0.1:8080\r\n#tel#=13912345678\r\n#token#=\r\n"
                "[环境]\r\n开发=\r\n测试=\r\n[环境:开发]\r\n#host#=127.0.0.1:8081\r\n"
                "[环境:测试]\r\n#HOST#=api.test:8082\r\n#only#=own\r\n"
                "[环境hosts:测试]\r\napi.test=127.0.0.1\r\nother.test:9000=::1\r\n[机密]\r\n#token#=1\r\n"));
  EXPECT_EQ(config_.ReadString(Gbk("选项"), Gbk("代理服务器IP")), "127.0.0.1");
}

TEST_F(EnvironmentsFile, TheFileReadsBackWhole) {
  const TConstantsFile file = ReadConstantsFile(config_);
  EXPECT_EQ(Pairs(file.Base), Pairs(ReadConstants(config_)));
  ASSERT_EQ(file.Environments.size(), 2u);
  EXPECT_EQ(file.Environments[0].Name, Gbk("开发"));
  EXPECT_EQ(file.Active, Gbk("测试"));
  const TEnvironment* test = file.Find(Gbk("测试"));
  ASSERT_NE(test, nullptr);
  EXPECT_THAT(test->Hosts,
              ElementsAre(THostMapping{"api.test", 0, "127.0.0.1"}, THostMapping{"other.test", 9000, "::1"}));
  EXPECT_TRUE(file.IsSecret("#TOKEN#"));
  EXPECT_FALSE(file.IsSecret("#tel#"));
}

TEST_F(EnvironmentsFile, AnEnvironmentsValuesWinInPlaceAndItsOwnNamesFollow) {
  const TConstantsFile file = ReadConstantsFile(config_);
  const std::vector<TEffectiveConstant> test = EffectiveConstants(file, file.Find(Gbk("测试")));
  ASSERT_EQ(test.size(), 4u);
  // Names match in any letter case; the base table's spelling and place stay.
  EXPECT_EQ(test[0].Name, "#host#");
  EXPECT_EQ(test[0].Value, "api.test:8082");
  EXPECT_EQ(test[0].Table, Gbk("测试"));
  EXPECT_EQ(test[1].Value, "13912345678");
  EXPECT_EQ(test[1].Table, "");
  EXPECT_TRUE(test[2].Secret);
  EXPECT_EQ(test[2].Table, "");
  EXPECT_EQ(test[3].Name, "#only#");
  EXPECT_EQ(test[3].Table, Gbk("测试"));
  const std::vector<TEffectiveConstant> none = EffectiveConstants(file, nullptr);
  ASSERT_EQ(none.size(), 3u);
  EXPECT_EQ(none[0].Value, "127.0.0.1:8080");
}

TEST_F(EnvironmentsFile, TheChosenEnvironmentIsTheActiveOneUnlessNamed) {
  const TConstantsFile file = ReadConstantsFile(config_);
  EXPECT_EQ(ChosenEnvironment(file, std::nullopt)->Name, Gbk("测试"));
  EXPECT_EQ(ChosenEnvironment(file, Gbk("开发"))->Name, Gbk("开发"));
  EXPECT_EQ(ChosenEnvironment(file, std::string()), nullptr);
  try {
    ChosenEnvironment(file, Gbk("生产"));
    FAIL() << "an unknown environment was taken";
  } catch (const EUnknownEnvironment& error) {
    EXPECT_EQ(error.Name(), Gbk("生产"));
    EXPECT_THAT(error.Known(), ElementsAre(Gbk("开发"), Gbk("测试")));
    EXPECT_EQ(std::string(error.what()), Gbk("没有名为“生产”的环境（已有：开发、测试）"));
  }
}

TEST_F(EnvironmentsFile, ARenamedEnvironmentKeepsItsPlaceItsTablesAndBeingActive) {
  RenameEnvironment(config_, Gbk("测试"), Gbk("预发"));
  RenameEnvironment(config_, Gbk("开发"), Gbk("本地"));
  const TConstantsFile file = ReadConstantsFile(config_);
  ASSERT_EQ(file.Environments.size(), 2u);
  EXPECT_EQ(file.Environments[0].Name, Gbk("本地"));
  EXPECT_EQ(file.Environments[1].Name, Gbk("预发"));
  EXPECT_EQ(file.Active, Gbk("预发"));
  EXPECT_EQ(Pairs(file.Environments[1].Constants), Pairs({{"#HOST#", "api.test:8082"}, {"#only#", "own"}}));
  EXPECT_EQ(file.Environments[1].Hosts.size(), 2u);
  EXPECT_FALSE(config_.SectionExists(EnvironmentSection(Gbk("测试"))));
  EXPECT_FALSE(config_.SectionExists(EnvironmentHostsSection(Gbk("测试"))));
}

TEST_F(EnvironmentsFile, ADeletedEnvironmentTakesItsSectionsAndBeingActive) {
  DeleteEnvironment(config_, Gbk("测试"));
  const TConstantsFile file = ReadConstantsFile(config_);
  ASSERT_EQ(file.Environments.size(), 1u);
  EXPECT_EQ(file.Active, "");
  EXPECT_FALSE(config_.ValueExists(Gbk("选项"), ActiveEnvironmentKey()));
  EXPECT_FALSE(config_.SectionExists(EnvironmentSection(Gbk("测试"))));
  EXPECT_FALSE(config_.SectionExists(EnvironmentHostsSection(Gbk("测试"))));
  SetActiveEnvironment(config_, Gbk("开发"));
  EXPECT_EQ(ReadConstantsFile(config_).Active, Gbk("开发"));
  SetActiveEnvironment(config_, "");
  EXPECT_EQ(ReadConstantsFile(config_).Active, "");
}

TEST_F(EnvironmentsFile, MarksFollowRenamesAndGoWithTheLastTable) {
  WriteTableConstant(config_, Gbk("开发"), "#token#", "");
  RenameTableConstant(config_, "", "#token#", "#key#", "");
  // The development table still has the old name, the base table the new one: both are secret.
  EXPECT_TRUE(ReadConstantsFile(config_).IsSecret("#token#"));
  EXPECT_TRUE(ReadConstantsFile(config_).IsSecret("#key#"));
  DeleteTableConstant(config_, Gbk("开发"), "#token#");
  EXPECT_FALSE(ReadConstantsFile(config_).IsSecret("#token#"));
  // A renamed constant moves to the end of its table, as it always did.
  EXPECT_EQ(ReadConstants(config_).back().Name, "#key#");
  UnmarkSecretConstant(config_, "#key#", {{"", "back"}, {Gbk("开发"), "unused"}});
  EXPECT_FALSE(ReadConstantsFile(config_).IsSecret("#key#"));
  EXPECT_EQ(ReadConstants(config_).back().Value, "back");
  EXPECT_FALSE(config_.ValueExists(EnvironmentSection(Gbk("开发")), "#key#"));
}

TEST(Environments, AFileOfTodayReadsAsItAlwaysDid) {
  TempDir dir;
  const app::TIniFile config(dir / "Config.ini");
  const std::string today = Gbk("[选项]\r\n代理服务器IP=h\r\n[常量]\r\n#a#=1\r\n#B#= 'two' \r\n;note\r\n#c#=3\r\n");
  WriteFileBytes(config.FileName(), today);
  const TConstantsFile file = ReadConstantsFile(config);
  EXPECT_EQ(Pairs(file.Base), Pairs(ReadConstants(config)));
  EXPECT_TRUE(file.Environments.empty());
  EXPECT_TRUE(file.Secrets.empty());
  EXPECT_EQ(file.Active, "");
  EXPECT_EQ(EffectiveConstants(file, nullptr).size(), 3u);
  EXPECT_EQ(ReadFileBytes(config.FileName()), today);
  // A hand-written active name that the list lacks is no environment.
  config.WriteString(Gbk("选项"), ActiveEnvironmentKey(), Gbk("开发"));
  EXPECT_EQ(ReadConstantsFile(config).Active, "");
}

TEST(Environments, NamesThatCanBeStoredAndListed) {
  for (const std::string& name : {Gbk("开发"), std::string("staging-2"), Gbk("测试 A")}) {
    EXPECT_TRUE(IsStorableEnvironmentName(name)) << name;
  }
  // 0x5D as the trail byte of a double-byte character is no ']'.
  EXPECT_TRUE(IsStorableEnvironmentName("\x81\x5D"));
  for (const std::string& name : {std::string(), std::string("a]b"), std::string("a=b"), std::string(" a"),
                                  std::string("[a"), std::string(";a"), std::string("a\nb"), Gbk("（无）")}) {
    EXPECT_FALSE(IsStorableEnvironmentName(name)) << name;
  }
}

TEST(HostsMap, LinesOfEitherOrder) {
  EXPECT_THAT(ParseHostsText(Gbk("# 测试环境\n"
                                 "api.test 127.0.0.1\n"
                                 "API.test:8443=127.0.0.2   # port of its own\n"
                                 "\n"
                                 "10.0.0.5  www.example.com example.com\r\n"
                                 "v6.test → [::1]\n"
                                 "api.test 10.9.9.9\n")),
              ElementsAre(THostMapping{"api.test", 0, "127.0.0.1"}, THostMapping{"API.test", 8443, "127.0.0.2"},
                          THostMapping{"www.example.com", 0, "10.0.0.5"}, THostMapping{"example.com", 0, "10.0.0.5"},
                          THostMapping{"v6.test", 0, "::1"}));
  const std::vector<THostMapping> hosts = ParseHostsText("a.test 127.0.0.1\na.test:81 127.0.0.2\n");
  EXPECT_EQ(ParseHostsText(HostsText(hosts)), hosts);
  EXPECT_EQ(MappingFor(hosts, "A.TEST", 81)->Address, "127.0.0.2");
  EXPECT_EQ(MappingFor(hosts, "a.test", 80)->Address, "127.0.0.1");
  EXPECT_EQ(MappingFor(hosts, "b.test", 80), nullptr);
}

TEST(HostsMap, LinesThatAreNoneAreNamed) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"ok.test 127.0.0.1\nlonely.test\n", "hosts 第 2 行“lonely.test”少了地址或主机名"},
      {"a.test 999.0.0.1", "hosts 第 1 行“a.test 999.0.0.1”中的地址不是 IPv4 或 IPv6 地址"},
      {"a.test:0 127.0.0.1", "hosts 第 1 行“a.test:0 127.0.0.1”中有不能用的主机名或端口"},
      {"a.test:70000 127.0.0.1", "hosts 第 1 行“a.test:70000 127.0.0.1”中有不能用的主机名或端口"},
      {"127.0.0.1 a/b", "hosts 第 1 行“127.0.0.1 a/b”中有不能用的主机名或端口"},
      {"127.0.0.2 127.0.0.1", "hosts 第 1 行“127.0.0.2 127.0.0.1”中有不能用的主机名或端口"},
      {"a.test b.test 127.0.0.1", "hosts 第 1 行“a.test b.test 127.0.0.1”应写作“主机[:端口] 地址”"},
  };
  for (const auto& each : cases) {
    try {
      ParseHostsText(each.text);
      ADD_FAILURE() << each.text;
    } catch (const EHostsLine& error) {
      EXPECT_EQ(std::string(error.what()), Gbk(each.message)) << each.text;
    }
  }
}

TEST(SecretValues, TheStoreTextComesBackWhole) {
  TSecretValues values;
  values.Set("", "#token#", "a\tb\\c\nd\r");
  values.Set(Gbk("测试"), "#token#", Gbk("中文值"));
  values.Set(Gbk("测试"), "#TOKEN#", "replaced");
  TSecretValues copy;
  ASSERT_TRUE(copy.Load(values.Text()));
  EXPECT_EQ(copy.Text(), values.Text());
  EXPECT_EQ(copy.SecretValue("", "#Token#"), "a\tb\\c\nd\r");
  EXPECT_EQ(copy.SecretValue(Gbk("测试"), "#token#"), "replaced");
  copy.RenameTable(Gbk("测试"), Gbk("预发"));
  copy.RenameConstant(Gbk("预发"), "#token#", "#key#");
  EXPECT_EQ(copy.SecretValue(Gbk("预发"), "#key#"), "replaced");
  copy.EraseTable(Gbk("预发"));
  copy.Erase("", "#token#");
  EXPECT_EQ(copy.Text(), TSecretValues().Text());
  for (const char* broken : {"", "something else\n", "Quillmox secret constants 1\nno tabs\n",
                             "Quillmox secret constants 1\n\t\tvalue\n", "Quillmox secret constants 1\na\tb\t\\q\n"}) {
    EXPECT_FALSE(copy.Load(broken)) << broken;
    EXPECT_EQ(copy.SecretValue("a", "b"), std::nullopt);
  }
}

TEST(SecretValues, ShellVariableNames) {
  const struct {
    std::string name;
    const char* variable;
  } cases[] = {
      {"#token#", "TOKEN"},
      {"#api-key#", "API_KEY"},
      {"#Api_Key2#", "API_KEY2"},
      {"##a##b##", "A_B"},
      {"#1st#", "SECRET_1ST"},
      {Gbk("#令牌#"), "SECRET_C1EEC5C6"},
      {Gbk("#令牌x#"), "X"},
      {"#", "SECRET_"},
      // 0x81 0x41: a double-byte character whose trail byte is 'A' is no letter of the name.
      {"#\x81\x41"
       "b#",
       "B"},
  };
  for (const auto& each : cases) EXPECT_EQ(ShellVariableName(each.name), each.variable) << each.name;
}

}  // namespace
}  // namespace quillmox::records
