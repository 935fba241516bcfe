#include "core/records/Constants.h"

#include "core/text/AnsiText.h"

namespace quillmox::records {

// Converted once, at the first call; later calls return the same string.
const std::string& ConstantsSection() {
  static const std::string name = text::Utf8ToAnsi("常量");
  return name;
}

std::vector<Constant> ReadConstants(const app::TIniFile& config) {
  std::vector<Constant> constants;
  for (auto& [name, value] : config.ReadSectionValues(ConstantsSection())) {
    constants.push_back(Constant{std::move(name), std::move(value)});
  }
  return constants;
}

void WriteConstant(const app::TIniFile& config, std::string_view name, std::string_view value) {
  config.WriteString(ConstantsSection(), name, value);
}

void DeleteConstant(const app::TIniFile& config, std::string_view name) { config.DeleteKey(ConstantsSection(), name); }

void RenameConstant(const app::TIniFile& config, std::string_view oldName, std::string_view newName,
                    std::string_view value) {
  // One write: on a full disk the constant keeps its old name, it is never lost from both.
  config.Update([&](app::TIniEdit& file) {
    file.DeleteKey(ConstantsSection(), oldName);
    file.WriteString(ConstantsSection(), newName, value);
  });
}

bool IsStorableConstantName(std::string_view name) { return app::IsStorableIniKey(name); }

}  // namespace quillmox::records
