#include "core/records/ImportedFiles.h"

#include <unordered_set>

#include "core/app/ProxyConfig.h"
#include "core/records/Environments.h"
#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"

namespace quillmox::records {
namespace {

// At most this many names in the message; the count says how many more.
std::string NameList(const std::vector<std::string>& names) {
  constexpr std::size_t kShown = 10;
  std::string out;
  for (std::size_t i = 0; i < names.size() && i < kShown; ++i) out += (i == 0 ? "" : text::Gbk("、")) + names[i];
  if (names.size() > kShown) out += text::Gbk(" 等 ") + std::to_string(names.size()) + text::Gbk(" 个");
  return out;
}

bool Listed(const app::TIniEdit& config, std::string_view environment) {
  for (const auto& [name, value] : config.ReadSectionValues(EnvironmentsSection())) {
    if (text::EqualsNoCase(name, environment)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> ExistingRecordNames(const app::TIniEdit& dve, const std::vector<RequestRecord>& records) {
  // One read of the names, however many records: an import may bring thousands.
  std::unordered_set<std::string> sections;
  for (const std::string& name : dve.ReadSections()) sections.insert(text::LowerAscii(name));
  std::vector<std::string> existing;
  for (const RequestRecord& record : records) {
    if (sections.contains(text::LowerAscii(record.Name))) existing.push_back(record.Name);
  }
  return existing;
}

void CheckImportedRecords(const app::TIniEdit& dve, const std::vector<RequestRecord>& records, bool replace) {
  if (replace) return;
  if (const std::vector<std::string> existing = ExistingRecordNames(dve, records); !existing.empty()) {
    throw EImportConflict(text::Gbk("Dve.ini 已有同名记录：") + NameList(existing) +
                          text::Gbk("（用 --replace 覆盖）"));
  }
}

void WriteImportedRecords(const app::TIniFile& dve, const std::vector<RequestRecord>& records, bool replace) {
  // Each record is written into a text of its own and the texts appended: writing them into the
  // file's text one key after another would go over the whole file at every key.
  std::string added;
  for (const RequestRecord& record : records) added += RecordIniText(record);
  dve.Update([&](app::TIniEdit& file) {
    CheckImportedRecords(file, records, replace);
    file.EraseSections(ExistingRecordNames(file, records));
    if (!added.empty()) file.AppendLines(added);
  });
}

void CheckImportedConstants(const app::TIniEdit& config, std::string_view environment,
                            const std::vector<Constant>& constants, bool replace) {
  if (!IsStorableEnvironmentName(environment)) {
    throw std::invalid_argument(text::Gbk("不能用作环境名：") + std::string(environment) +
                                text::Gbk("（用 --env-name 指定）"));
  }
  std::vector<std::string> changed;
  for (const Constant& constant : constants) {
    if (!IsStorableConstantName(constant.Name)) {
      throw std::invalid_argument(text::Gbk("不能用作常量名：") + constant.Name);
    }
    const std::string section = EnvironmentSection(environment);
    if (!replace && config.ValueExists(section, constant.Name) &&
        config.ReadString(section, constant.Name) != constant.Value) {
      changed.push_back(constant.Name);
    }
  }
  if (!changed.empty()) {
    throw EImportConflict(text::Gbk("环境 ") + std::string(environment) + text::Gbk(" 的常量已有别的值：") +
                          NameList(changed) + text::Gbk("（用 --replace 覆盖）"));
  }
}

bool WriteImportedConstants(const app::TIniFile& config, std::string_view environment,
                            const std::vector<Constant>& constants, bool replace) {
  bool active = false;
  if (constants.empty()) return active;
  config.Update([&](app::TIniEdit& file) {
    CheckImportedConstants(file, environment, constants, replace);
    if (!Listed(file, environment)) file.WriteString(EnvironmentsSection(), environment, "");
    std::string current = file.ReadString(app::OptionsSection(), ActiveEnvironmentKey());
    if (current.empty()) {
      file.WriteString(app::OptionsSection(), ActiveEnvironmentKey(), environment);
      current = std::string(environment);
    }
    for (const Constant& constant : constants) {
      file.WriteString(EnvironmentSection(environment), constant.Name, constant.Value);
    }
    active = text::EqualsNoCase(current, environment);
  });
  return active;
}

}  // namespace quillmox::records
