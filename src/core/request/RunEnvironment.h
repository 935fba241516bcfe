#pragma once
// The constants one run substitutes and what goes with them: the environment chosen over the base
// table of Config.ini, its hosts map for the session, and the values of the secret constants, which
// the log masks and a curl command writes as shell variables.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/Constants.h"
#include "core/records/HostsMap.h"
#include "core/records/SecretValues.h"

namespace quillmox::app {
class TIniFile;
}

namespace quillmox::request {

// Which environment a front end sends in, and where its secret values are.
struct TEnvironmentChoice {
  // None: the one Config.ini names active; empty: none, the base table alone; else a listed name.
  std::optional<std::string> Name;
  // The values of secret constants; none gives every secret constant no value.
  const records::ISecretSource* Secrets = nullptr;
};

struct TSecretConstant {
  std::string Name;
  std::string Value;
  std::string Variable;  // records::ShellVariableName of the name
};

struct TRunEnvironment {
  std::string Name;                          // the environment, empty for none
  std::vector<records::Constant> Constants;  // in substitution order, secret values in their places
  std::vector<records::THostMapping> Hosts;  // the environment's hosts map
  std::vector<TSecretConstant> Secrets;      // the secret constants that have a value
  // The secret constants without a value: they are left out of Constants, so their names stay as
  // they are; a text that still holds one after the substitution is not sent (CheckSecretsSet).
  std::vector<std::string> Unset;

  std::vector<std::string> SecretValues() const;
};

// Config.ini's constants for a run (nothing without a file), from one read of it. Throws
// records::EUnknownEnvironment for a name the file does not list, and what reading it throws.
TRunEnvironment ResolveRunEnvironment(const app::TIniFile* config, const TEnvironmentChoice& choice);

// A secret constant without a value that a text would send by its name.
class ESecretUnset : public std::runtime_error {
 public:
  explicit ESecretUnset(std::string name);
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};
// Throws ESecretUnset for the first constant of `environment.Unset` whose name is in `text`
// (ASCII letters in any case).
void CheckSecretsSet(const TRunEnvironment& environment, std::string_view text);

// What a send's status line adds for the environment: " · 环境 NAME" when there is one, then
// " · hosts a→b, c→d" for the mappings the send connected through (ANSI); empty for neither.
std::string EnvironmentStatusText(const std::string& environment, const std::vector<std::string>& mappedHosts);

}  // namespace quillmox::request
