// Imported records and constants: each file in one write, nothing written when a name is taken
// without --replace, the environment of the constants listed and made active only when none is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/records/Environments.h"
#include "core/records/ImportedFiles.h"
#include "support/GbkText.h"
#include "support/TempDir.h"

namespace quillmox::records {
namespace {

using testing::Gbk;

RequestRecord Record(const std::string& name, const std::string& url) {
  RequestRecord record;
  record.Name = name;
  record.Url = url;
  record.ParamCharset = TParamCharset::Utf8;
  return record;
}

TEST(ImportedFiles, RecordsGoInTogetherAndATakenNameWritesNothing) {
  const testing::TempDir dir;
  const app::TIniFile dve(dir / "Dve.ini");
  testing::WriteFileBytes(dir / "Dve.ini", "[login]\r\nURL=http://old/\r\nmine=kept\r\n");
  const std::string before = testing::ReadFileBytes(dir / "Dve.ini");
  const std::vector<RequestRecord> records = {Record(Gbk("用户/列表"), "http://new/list"),
                                              Record("LOGIN", "http://new/login")};
  EXPECT_THROW(WriteImportedRecords(dve, records, false), EImportConflict);
  EXPECT_EQ(testing::ReadFileBytes(dir / "Dve.ini"), before);

  WriteImportedRecords(dve, records, true);
  EXPECT_EQ(ReadRecordNames(dve), (std::vector<std::string>{Gbk("用户/列表"), "LOGIN"}));
  EXPECT_EQ(ReadRecord(dve, "login").Url, "http://new/login");
  // The record replaced is the one imported: what was in its section before is gone.
  EXPECT_FALSE(dve.ValueExists("login", "mine"));
  EXPECT_EQ(ReadRecord(dve, Gbk("用户/列表")).ParamCharset, TParamCharset::Utf8);
}

TEST(ImportedFiles, ConstantsGoIntoTheirEnvironment) {
  const testing::TempDir dir;
  const app::TIniFile config(dir / "Config.ini");
  const std::vector<Constant> constants = {{"#host#", "http://a"}, {"#id#", "7"}};
  EXPECT_TRUE(WriteImportedConstants(config, Gbk("商城"), constants, false));
  TConstantsFile file = ReadConstantsFile(config);
  ASSERT_EQ(file.Environments.size(), 1U);
  EXPECT_EQ(file.Active, Gbk("商城"));
  EXPECT_EQ(file.Environments[0].Constants.size(), 2U);

  // The same values again are no conflict; another value is one, and leaves the file alone.
  EXPECT_TRUE(WriteImportedConstants(config, Gbk("商城"), constants, false));
  const std::string before = testing::ReadFileBytes(dir / "Config.ini");
  const std::vector<Constant> changed = {{"#id#", "8"}};
  EXPECT_THROW(WriteImportedConstants(config, Gbk("商城"), changed, false), EImportConflict);
  EXPECT_EQ(testing::ReadFileBytes(dir / "Config.ini"), before);
  EXPECT_TRUE(WriteImportedConstants(config, Gbk("商城"), changed, true));
  EXPECT_EQ(ReadConstantsFile(config).Environments[0].Constants[1].Value, "8");

  // A second environment is listed, but the active one stays.
  EXPECT_FALSE(WriteImportedConstants(config, "pets", constants, false));
  file = ReadConstantsFile(config);
  EXPECT_EQ(file.Environments.size(), 2U);
  EXPECT_EQ(file.Active, Gbk("商城"));
  // No constants, no write at all.
  const std::string unchanged = testing::ReadFileBytes(dir / "Config.ini");
  EXPECT_FALSE(WriteImportedConstants(config, "other", {}, false));
  EXPECT_EQ(testing::ReadFileBytes(dir / "Config.ini"), unchanged);
  EXPECT_THROW(WriteImportedConstants(config, "bad]name", constants, false), std::invalid_argument);
}

}  // namespace
}  // namespace quillmox::records
