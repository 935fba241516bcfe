#include "core/records/Environments.h"

#include <algorithm>
#include <unordered_map>

#include "core/app/ProxyConfig.h"
#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"
#include "core/text/GbkBytes.h"

namespace quillmox::records {
namespace {

// The section of a table's constants: 常量 for the base table.
std::string TableSection(std::string_view table) {
  return table.empty() ? ConstantsSection() : EnvironmentSection(table);
}

bool HasCloseBracket(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (text::IsGbkLeadByte(name[i]) && i + 1 < name.size()) {
      ++i;
    } else if (name[i] == ']') {
      return true;
    }
  }
  return false;
}

std::vector<std::string> ListedNames(const app::TIniEdit& file) {
  std::vector<std::string> names;
  for (auto& [name, value] : file.ReadSectionValues(EnvironmentsSection())) {
    if (IsStorableEnvironmentName(name)) names.push_back(std::move(name));
  }
  return names;
}

// The section's lines written again under another name, in their order.
void MoveSection(app::TIniEdit& file, const std::string& from, const std::string& to) {
  const std::vector<std::pair<std::string, std::string>> lines = file.ReadSectionValues(from);
  file.EraseSection(from);
  for (const auto& [key, value] : lines) file.WriteString(to, key, value);
}

// The list written again with `change` made to its names.
template <typename Change>
void RewriteList(app::TIniEdit& file, Change change) {
  std::vector<std::string> names = ListedNames(file);
  change(names);
  file.EraseSection(EnvironmentsSection());
  for (const std::string& name : names) file.WriteString(EnvironmentsSection(), name, "");
}

bool AnyTableHas(const app::TIniEdit& file, std::string_view name) {
  if (file.ValueExists(ConstantsSection(), name)) return true;
  const std::vector<std::string> names = ListedNames(file);
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& table) { return file.ValueExists(EnvironmentSection(table), name); });
}

// A section of the program's own that has lost its last key goes as well.
void DeleteOwnKey(app::TIniEdit& file, const std::string& section, std::string_view key) {
  file.DeleteKey(section, key);
  if (file.ReadSectionValues(section).empty()) file.EraseSection(section);
}

// A mark goes with the last table that had its name.
void DropMarkWhenUnused(app::TIniEdit& file, std::string_view name) {
  if (file.ValueExists(SecretConstantsSection(), name) && !AnyTableHas(file, name)) {
    DeleteOwnKey(file, SecretConstantsSection(), name);
  }
}

std::string CurrentActive(const app::TIniEdit& file) {
  return file.ReadString(app::OptionsSection(), ActiveEnvironmentKey());
}

}  // namespace

const std::string& EnvironmentsSection() {
  static const std::string name = text::Gbk("环境");
  return name;
}
const std::string& ActiveEnvironmentKey() {
  static const std::string name = text::Gbk("当前环境");
  return name;
}
const std::string& SecretConstantsSection() {
  static const std::string name = text::Gbk("机密");
  return name;
}
std::string EnvironmentSection(std::string_view name) { return EnvironmentsSection() + ":" + std::string(name); }
std::string EnvironmentHostsSection(std::string_view name) {
  return EnvironmentsSection() + "hosts:" + std::string(name);
}
const std::string& NoEnvironmentName() {
  static const std::string name = text::Gbk("（无）");
  return name;
}

const TEnvironment* TConstantsFile::Find(std::string_view name) const {
  for (const TEnvironment& environment : Environments) {
    if (text::EqualsNoCase(environment.Name, name)) return &environment;
  }
  return nullptr;
}

bool TConstantsFile::IsSecret(std::string_view name) const {
  return std::any_of(Secrets.begin(), Secrets.end(),
                     [name](const std::string& secret) { return text::EqualsNoCase(secret, name); });
}

TConstantsFile ReadConstantsFile(const app::TIniFile& config) {
  TConstantsFile file;
  config.Read([&file](const app::TIniEdit& ini) {
    for (auto& [name, value] : ini.ReadSectionValues(ConstantsSection())) {
      file.Base.push_back(Constant{std::move(name), std::move(value)});
    }
    for (std::string& name : ListedNames(ini)) {
      TEnvironment environment;
      for (auto& [key, value] : ini.ReadSectionValues(EnvironmentSection(name))) {
        environment.Constants.push_back(Constant{std::move(key), std::move(value)});
      }
      for (const auto& [key, value] : ini.ReadSectionValues(EnvironmentHostsSection(name))) {
        if (std::optional<THostMapping> mapping = MappingOfKey(key, value)) environment.Hosts.push_back(*mapping);
      }
      environment.Name = std::move(name);
      file.Environments.push_back(std::move(environment));
    }
    if (const TEnvironment* active = file.Find(CurrentActive(ini))) file.Active = active->Name;
    for (auto& [name, value] : ini.ReadSectionValues(SecretConstantsSection())) file.Secrets.push_back(std::move(name));
  });
  return file;
}

std::vector<TEffectiveConstant> EffectiveConstants(const TConstantsFile& file, const TEnvironment* environment) {
  std::vector<TEffectiveConstant> table;
  table.reserve(file.Base.size() + (environment != nullptr ? environment->Constants.size() : 0));
  std::unordered_map<std::string, std::size_t> own;
  if (environment != nullptr) {
    for (std::size_t i = 0; i < environment->Constants.size(); ++i) {
      own.emplace(text::LowerAscii(environment->Constants[i].Name), i);
    }
  }
  std::vector<bool> taken(environment != nullptr ? environment->Constants.size() : 0, false);
  const bool anySecret = !file.Secrets.empty();
  for (const Constant& constant : file.Base) {
    TEffectiveConstant entry{constant.Name, constant.Value, {}, anySecret && file.IsSecret(constant.Name)};
    if (!own.empty()) {
      if (const auto found = own.find(text::LowerAscii(constant.Name)); found != own.end()) {
        entry.Value = environment->Constants[found->second].Value;
        entry.Table = environment->Name;
        taken[found->second] = true;
      }
    }
    table.push_back(std::move(entry));
  }
  if (environment != nullptr) {
    for (std::size_t i = 0; i < environment->Constants.size(); ++i) {
      const Constant& constant = environment->Constants[i];
      // A name the section holds twice is read once, as ReadSectionValues reads it.
      if (taken[own.at(text::LowerAscii(constant.Name))]) continue;
      taken[own.at(text::LowerAscii(constant.Name))] = true;
      table.push_back({constant.Name, constant.Value, environment->Name, anySecret && file.IsSecret(constant.Name)});
    }
  }
  return table;
}

namespace {

std::string KnownList(const std::vector<std::string>& known) {
  if (known.empty()) return text::Gbk("没有环境");
  std::string list = text::Gbk("已有：");
  for (std::size_t i = 0; i < known.size(); ++i) list += (i == 0 ? "" : text::Gbk("、")) + known[i];
  return list;
}

}  // namespace

EUnknownEnvironment::EUnknownEnvironment(std::string name, std::vector<std::string> known)
    : std::runtime_error(text::Gbk("没有名为“") + name + text::Gbk("”的环境（") + KnownList(known) + text::Gbk("）")),
      name_(std::move(name)),
      known_(std::move(known)) {}

const TEnvironment* ChosenEnvironment(const TConstantsFile& file, const std::optional<std::string>& requested) {
  const std::string& name = requested ? *requested : file.Active;
  if (name.empty()) return nullptr;
  if (const TEnvironment* environment = file.Find(name)) return environment;
  std::vector<std::string> known;
  for (const TEnvironment& environment : file.Environments) known.push_back(environment.Name);
  throw EUnknownEnvironment(name, std::move(known));
}

bool IsStorableEnvironmentName(std::string_view name) {
  return IsStorableConstantName(name) && !HasCloseBracket(name) && name != NoEnvironmentName();
}

void AddEnvironment(const app::TIniFile& config, std::string_view name) {
  config.Update([&](app::TIniEdit& file) {
    file.WriteString(EnvironmentsSection(), name, "");
    file.WriteString(app::OptionsSection(), ActiveEnvironmentKey(), name);
  });
}

void RenameEnvironment(const app::TIniFile& config, std::string_view oldName, std::string_view newName) {
  config.Update([&](app::TIniEdit& file) {
    RewriteList(file, [&](std::vector<std::string>& names) {
      for (std::string& name : names) {
        if (text::EqualsNoCase(name, oldName)) name = std::string(newName);
      }
    });
    MoveSection(file, EnvironmentSection(oldName), EnvironmentSection(newName));
    MoveSection(file, EnvironmentHostsSection(oldName), EnvironmentHostsSection(newName));
    if (text::EqualsNoCase(CurrentActive(file), oldName)) {
      file.WriteString(app::OptionsSection(), ActiveEnvironmentKey(), newName);
    }
  });
}

void DeleteEnvironment(const app::TIniFile& config, std::string_view name) {
  config.Update([&](app::TIniEdit& file) {
    const std::vector<std::pair<std::string, std::string>> constants = file.ReadSectionValues(EnvironmentSection(name));
    DeleteOwnKey(file, EnvironmentsSection(), name);
    file.EraseSection(EnvironmentSection(name));
    file.EraseSection(EnvironmentHostsSection(name));
    if (text::EqualsNoCase(CurrentActive(file), name)) file.DeleteKey(app::OptionsSection(), ActiveEnvironmentKey());
    for (const auto& [constant, value] : constants) DropMarkWhenUnused(file, constant);
  });
}

void SetActiveEnvironment(const app::TIniFile& config, std::string_view name) {
  config.Update([&](app::TIniEdit& file) {
    if (name.empty()) {
      file.DeleteKey(app::OptionsSection(), ActiveEnvironmentKey());
    } else {
      file.WriteString(app::OptionsSection(), ActiveEnvironmentKey(), name);
    }
  });
}

void WriteTableConstant(const app::TIniFile& config, std::string_view table, std::string_view name,
                        std::string_view value) {
  config.Update([&](app::TIniEdit& file) { file.WriteString(TableSection(table), name, value); });
}

void DeleteTableConstant(const app::TIniFile& config, std::string_view table, std::string_view name) {
  config.Update([&](app::TIniEdit& file) {
    if (table.empty()) {
      file.DeleteKey(ConstantsSection(), name);
    } else {
      DeleteOwnKey(file, EnvironmentSection(table), name);
    }
    DropMarkWhenUnused(file, name);
  });
}

void RenameTableConstant(const app::TIniFile& config, std::string_view table, std::string_view oldName,
                         std::string_view newName, std::string_view value) {
  // One write: on a full disk the constant keeps its old name, it is never lost from both.
  config.Update([&](app::TIniEdit& file) {
    const std::string section = TableSection(table);
    const bool secret = file.ValueExists(SecretConstantsSection(), oldName);
    file.DeleteKey(section, oldName);
    file.WriteString(section, newName, value);
    if (!secret) return;
    DropMarkWhenUnused(file, oldName);
    file.WriteString(SecretConstantsSection(), newName, "1");
  });
}

void WriteHostsMap(const app::TIniFile& config, std::string_view environment, const std::vector<THostMapping>& hosts) {
  config.Update([&](app::TIniEdit& file) {
    const std::string section = EnvironmentHostsSection(environment);
    file.EraseSection(section);
    for (const THostMapping& mapping : hosts) file.WriteString(section, HostsKey(mapping), mapping.Address);
  });
}

void MarkSecretConstant(const app::TIniFile& config, std::string_view name) {
  config.Update([&](app::TIniEdit& file) {
    file.WriteString(SecretConstantsSection(), name, "1");
    std::vector<std::string> sections = {ConstantsSection()};
    for (const std::string& table : ListedNames(file)) sections.push_back(EnvironmentSection(table));
    for (const std::string& section : sections) {
      if (file.ValueExists(section, name)) file.WriteString(section, name, "");
    }
  });
}

void UnmarkSecretConstant(const app::TIniFile& config, std::string_view name, const std::vector<TTableValue>& values) {
  config.Update([&](app::TIniEdit& file) {
    DeleteOwnKey(file, SecretConstantsSection(), name);
    for (const TTableValue& value : values) {
      const std::string section = TableSection(value.Table);
      if (file.ValueExists(section, name)) file.WriteString(section, name, value.Value);
    }
  });
}

}  // namespace quillmox::records
