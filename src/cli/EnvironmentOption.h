#pragma once
// --env and the secret constants of quillmox-cli. There is no secret store on the command line: a
// secret constant's value is the environment variable named after it (records::ShellVariableName),
// the variable a curl command of the window writes in its place, UTF-8 as every argument is.
#include <optional>
#include <string>

#include "core/records/SecretValues.h"
#include "core/request/DveThread.h"

namespace quillmox::app {
class TIniFile;
}

namespace quillmox::cli {

// Reads the variables; a value that is not UTF-8 is no value (CheckEnvironment refuses it first).
class TVariableSecrets : public records::ISecretSource {
 public:
  std::optional<std::string> SecretValue(std::string_view table, std::string_view name) const override;
};

// What --env chose (none given: the environment the window made active; an empty name: none).
request::TEnvironmentChoice EnvironmentChoice(const std::optional<std::string>& env, const TVariableSecrets& secrets);

// Before anything is sent: an environment that Config.ini does not list, a secret variable that is
// not UTF-8, and a secret constant without its variable that the request or another constant names
// are usage errors. Throws UsageError.
void CheckEnvironment(const app::TIniFile& config, const request::TEnvironmentChoice& choice,
                      const request::TRequestStart& start);

}  // namespace quillmox::cli
