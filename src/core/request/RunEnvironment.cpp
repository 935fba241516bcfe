#include "core/request/RunEnvironment.h"

#include "core/app/IniFile.h"
#include "core/records/Environments.h"
#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"
#include "core/text/GbkBytes.h"

namespace quillmox::request {

std::vector<std::string> TRunEnvironment::SecretValues() const {
  std::vector<std::string> values;
  for (const TSecretConstant& secret : Secrets) values.push_back(secret.Value);
  return values;
}

TRunEnvironment ResolveRunEnvironment(const app::TIniFile* config, const TEnvironmentChoice& choice) {
  TRunEnvironment run;
  if (config == nullptr) return run;
  records::TConstantsFile file = records::ReadConstantsFile(*config);
  const records::TEnvironment* environment = records::ChosenEnvironment(file, choice.Name);
  if (environment == nullptr && file.Secrets.empty()) {
    // The base table as ever, with nothing to look up.
    run.Constants = std::move(file.Base);
    return run;
  }
  if (environment != nullptr) {
    run.Name = environment->Name;
    run.Hosts = environment->Hosts;
  }
  for (records::TEffectiveConstant& constant : records::EffectiveConstants(file, environment)) {
    if (constant.Secret) {
      std::optional<std::string> value =
          choice.Secrets != nullptr ? choice.Secrets->SecretValue(constant.Table, constant.Name) : std::nullopt;
      if (!value) {
        run.Unset.push_back(std::move(constant.Name));
        continue;
      }
      run.Secrets.push_back({constant.Name, *value, records::ShellVariableName(constant.Name)});
      constant.Value = std::move(*value);
    }
    run.Constants.push_back(records::Constant{std::move(constant.Name), std::move(constant.Value)});
  }
  return run;
}

ESecretUnset::ESecretUnset(std::string name)
    : std::runtime_error(text::Gbk("机密常量 ") + name + text::Gbk(" 没有值，请求未发送")), name_(std::move(name)) {}

void CheckSecretsSet(const TRunEnvironment& environment, std::string_view text) {
  if (environment.Unset.empty()) return;
  const std::string folded = text::LowerAscii(text);
  for (const std::string& name : environment.Unset) {
    const std::string foldedName = text::LowerAscii(name);
    // At a character boundary only, where the substitution finds names.
    for (std::size_t at = 0; at < folded.size(); at = text::GbkBoundaryAtOrAfter(folded, at, at + 1)) {
      if (folded.compare(at, foldedName.size(), foldedName) == 0) throw ESecretUnset(name);
    }
  }
}

std::string EnvironmentStatusText(const std::string& environment, const std::vector<std::string>& mappedHosts) {
  std::string text;
  if (!environment.empty()) text += text::Gbk(" · 环境 ") + environment;
  for (std::size_t i = 0; i < mappedHosts.size(); ++i)
    text += (i == 0 ? text::Gbk(" · hosts ") : ", ") + mappedHosts[i];
  return text;
}

}  // namespace quillmox::request
