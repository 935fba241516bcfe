/*
 * Settles the environment and the secret constants of a command before it sends. Secret values are
 * read from the process environment through TVariableSecrets, which EnvironmentChoice passes on by
 * pointer; CheckEnvironment then resolves the choice ahead of the send, so that mistakes surface
 * as usage errors.
 */
#include "cli/EnvironmentOption.h"

#include <cstdlib>

#include "cli/Command.h"
#include "core/app/IniFile.h"
#include "core/records/Environments.h"
#include "core/text/AnsiText.h"

namespace quillmox::cli {
namespace {

const char* VariableOf(std::string_view name) { return std::getenv(records::ShellVariableName(name).c_str()); }

}  // namespace

std::optional<std::string> TVariableSecrets::SecretValue(std::string_view /*table*/, std::string_view name) const {
  const char* value = VariableOf(name);
  if (value == nullptr) return std::nullopt;
  std::u16string unused;
  if (!text::DecodeUtf8(value, unused)) return std::nullopt;
  return text::Utf8ToAnsi(value);
}

request::TEnvironmentChoice EnvironmentChoice(const std::optional<std::string>& env, const TVariableSecrets& secrets) {
  request::TEnvironmentChoice choice;
  if (env) choice.Name = TextArgument("--env", *env);
  // Only the address is kept, so secrets must outlive the choice.
  choice.Secrets = &secrets;
  return choice;
}

void CheckEnvironment(const app::TIniFile& config, const request::TEnvironmentChoice& choice,
                      const request::TRequestStart& start) {
  request::TRunEnvironment environment;
  try {
    environment = request::ResolveRunEnvironment(&config, choice);
  } catch (const records::EUnknownEnvironment& error) {
    std::string known;
    for (const std::string& name : error.Known()) known += (known.empty() ? "" : ", ") + text::AnsiToUtf8(name);
    throw UsageError("--env: Config.ini has no environment named '" + text::AnsiToUtf8(error.Name()) + "' (" +
                     (known.empty() ? std::string("it lists none") : "known: " + known) + ")");
  }
  for (const std::string& name : environment.Unset) {
    const std::string variable = records::ShellVariableName(name);
    // SecretValue gives nothing for a variable that exists only when its bytes are not UTF-8, so
    // that is the reason here, even if the request does not name the constant.
    if (VariableOf(name) != nullptr) {
      throw UsageError("the environment variable " + variable + " of the secret constant " + text::AnsiToUtf8(name) +
                       " is not UTF-8");
    }
  }
  // What the request names, and what the constants may make of it.
  std::string texts = start.Url + "\n" + start.Params + "\n" + start.Headers;
  // A constant can name a secret in its own value, so these are searched too. The line feed keeps
  // two texts from joining into a name that neither holds.
  for (const records::Constant& constant : environment.Constants) texts += "\n" + constant.Value;
  try {
    request::CheckSecretsSet(environment, texts);
  } catch (const request::ESecretUnset& error) {
    throw UsageError("the secret constant " + text::AnsiToUtf8(error.Name()) + " has no value: set the environment " +
                     "variable " + records::ShellVariableName(error.Name()) + "; nothing was sent");
  }
}

}  // namespace quillmox::cli
