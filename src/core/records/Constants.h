#pragma once
// The user constants: section 常量 of Config.ini, one key per constant, in substitution order.
#include <string>
#include <string_view>
#include <vector>

#include "core/app/IniFile.h"

namespace quillmox::records {

struct Constant {
  std::string Name;
  std::string Value;
};

const std::string& ConstantsSection();  // 常量, as ANSI text

// All constants in file order (the order of substitution), read from one read of the file; each
// request run calls this afresh.
std::vector<Constant> ReadConstants(const app::TIniFile& config);

// Changes the constant's value in place, or appends it at the end of the section.
void WriteConstant(const app::TIniFile& config, std::string_view name, std::string_view value);
void DeleteConstant(const app::TIniFile& config, std::string_view name);
// Deletes the old key and appends the new one in one write of the file: a renamed constant moves to
// the end of the section, so it is substituted last, and a failed write leaves the old name.
void RenameConstant(const app::TIniFile& config, std::string_view oldName, std::string_view newName,
                    std::string_view value);

// Whether a constant of this name can be stored and read back under the same name.
bool IsStorableConstantName(std::string_view name);

}  // namespace quillmox::records
