#pragma once
// Environments and secret constants in Config.ini. An environment is a named set of constants over
// the base table (section 常量): its values win over the base table's, and a name only it has is a
// constant as well. Each one may carry a hosts map. A constant marked 机密 keeps its values in the
// desktop's secret store: the file holds its name with an empty value, in its place of the table.
//
// Everything but the base table lives in sections and keys of its own, which a reader that knows
// only section 常量 passes over, so such a reader gets the base table exactly:
//   [选项]            当前环境=NAME          the active environment; no key for none
//   [环境]            NAME=                  the environments, one key each, in the order listed
//   [环境:NAME]       #name#=value           the environment's constants
//   [环境hosts:NAME]  host[:port]=address    its hosts map
//   [机密]            #name#=1               the names marked 机密, for every table
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/IniFile.h"
#include "core/records/Constants.h"
#include "core/records/HostsMap.h"

namespace quillmox::records {

const std::string& EnvironmentsSection();                    // 环境
const std::string& ActiveEnvironmentKey();                   // 当前环境, in section 选项
const std::string& SecretConstantsSection();                 // 机密
std::string EnvironmentSection(std::string_view name);       // 环境:NAME
std::string EnvironmentHostsSection(std::string_view name);  // 环境hosts:NAME
const std::string& NoEnvironmentName();                      // （无）, what the window lists for none

struct TEnvironment {
  std::string Name;
  std::vector<Constant> Constants;  // in file order
  std::vector<THostMapping> Hosts;  // lines that name no host or address are passed over
};

// What Config.ini holds of constants, from one read of the file.
struct TConstantsFile {
  std::vector<Constant> Base;              // as ReadConstants gives it
  std::vector<TEnvironment> Environments;  // in the order listed
  std::string Active;                      // a listed name as listed, empty for none
  std::vector<std::string> Secrets;        // the names marked 机密

  // The environment of that name (in any case of its ASCII letters), or none.
  const TEnvironment* Find(std::string_view name) const;
  bool IsSecret(std::string_view name) const;
};
TConstantsFile ReadConstantsFile(const app::TIniFile& config);

// One constant of a send's table: the base table's value, or the environment's over it.
struct TEffectiveConstant {
  std::string Name;
  std::string Value;  // as the file holds it: empty for a secret constant
  std::string Table;  // the environment the value comes from, empty for the base table
  bool Secret = false;
};
// The table of sends in `environment` (empty for none): the base table in its order with the
// environment's values in the places of the names it shares (in any letter case), then the names
// only it has, in its order.
std::vector<TEffectiveConstant> EffectiveConstants(const TConstantsFile& file, const TEnvironment* environment);

// An environment asked for by name that Config.ini does not list.
class EUnknownEnvironment : public std::runtime_error {
 public:
  EUnknownEnvironment(std::string name, std::vector<std::string> known);
  const std::string& Name() const { return name_; }
  const std::vector<std::string>& Known() const { return known_; }

 private:
  std::string name_;
  std::vector<std::string> known_;
};
// The listed environment of that name, for `requested` given; the active one for none; nullptr for
// an empty name or none active. Throws EUnknownEnvironment for a name that is not listed.
const TEnvironment* ChosenEnvironment(const TConstantsFile& file, const std::optional<std::string>& requested);

// A name an environment can be stored and listed under: a storable key that holds no ']' (it
// names sections too) and is not （无）.
bool IsStorableEnvironmentName(std::string_view name);

// Each change below is one write of the file (TIniFile::Update).
// Appended to the list and made the active one.
void AddEnvironment(const app::TIniFile& config, std::string_view name);
// The list keeps its order; the constants, the hosts map and the active name follow.
void RenameEnvironment(const app::TIniFile& config, std::string_view oldName, std::string_view newName);
// Its sections go with it; when it was active, none is.
void DeleteEnvironment(const app::TIniFile& config, std::string_view name);
// Empty for none.
void SetActiveEnvironment(const app::TIniFile& config, std::string_view name);
// A table is the base table for an empty name, else the environment of that name. The three calls
// keep the 机密 marks in step: a renamed secret constant stays secret under its new name, and a mark
// goes when no table has its name any more.
void WriteTableConstant(const app::TIniFile& config, std::string_view table, std::string_view name,
                        std::string_view value);
void DeleteTableConstant(const app::TIniFile& config, std::string_view table, std::string_view name);
// Moved to the end of its table under the new name, as RenameConstant moves it.
void RenameTableConstant(const app::TIniFile& config, std::string_view table, std::string_view oldName,
                         std::string_view newName, std::string_view value);
// The whole map in place of the old one.
void WriteHostsMap(const app::TIniFile& config, std::string_view environment, const std::vector<THostMapping>& hosts);

// The value of a constant in one table: the base table for an empty `table`.
struct TTableValue {
  std::string Table;
  std::string Value;
};
// Marks the name 机密 and empties its values in every table that has it (the caller has put them
// into the secret store). Unmarking writes `values` back into the tables that have the name.
void MarkSecretConstant(const app::TIniFile& config, std::string_view name);
void UnmarkSecretConstant(const app::TIniFile& config, std::string_view name, const std::vector<TTableValue>& values);

}  // namespace quillmox::records
