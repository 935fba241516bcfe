#include "cli/NetworkOptions.h"

#include <map>

#include "cli/Command.h"
#include "cli/OptionFiles.h"
#include "core/request/ProxyEnvironment.h"

namespace quillmox::cli {
namespace {

// The variables curl reads, as ANSI text (UsageError naming one that is not UTF-8), so that the
// environment is read once.
std::map<std::string, std::string> ProxyVariables(const TEnvironment& environment) {
  std::map<std::string, std::string> variables;
  for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"}) {
    if (const char* value = environment(name)) variables[name] = TextArgument(name, value);
  }
  return variables;
}

request::ProxySettings ProxyOfOption(const TNetworkArguments& arguments) {
  request::ProxySettings proxy;
  try {
    proxy = request::ParseProxyAddress(TextArgument("--proxy", *arguments.Proxy),
                                       request::TProxyAddressSource::CommandLine, "--proxy");
  } catch (const request::EProxyAddressError& error) {
    throw UsageError(MessageForTerminal(error.what()));
  }
  proxy.UserName = TextArgument("--proxy-user", arguments.ProxyUser.value_or(""));
  if (arguments.ProxyPasswordFile) {
    proxy.Password =
        TextArgument("the first line of --proxy-password-file", PasswordFileLine(*arguments.ProxyPasswordFile));
  }
  return proxy;
}

}  // namespace

std::optional<request::TProxyRules> ProxyRulesOf(const TNetworkArguments& arguments, const TEnvironment& environment) {
  const std::optional<std::string> noProxy =
      arguments.NoProxy ? std::optional(TextArgument("--noproxy", *arguments.NoProxy)) : std::nullopt;
  request::TProxyRules rules;
  if (arguments.Proxy) {
    const request::ProxySettings proxy = ProxyOfOption(arguments);
    rules = {proxy, proxy, noProxy.value_or("")};
    return rules;
  }
  if (arguments.ProxyUser || arguments.ProxyPasswordFile) {
    throw UsageError("--proxy-user and --proxy-password-file need --proxy");
  }
  const std::map<std::string, std::string> variables = ProxyVariables(environment);
  try {
    rules = request::ProxyRulesFromEnvironment([&variables](const char* name) -> const char* {
      const auto found = variables.find(name);
      return found == variables.end() ? nullptr : found->second.c_str();
    });
  } catch (const request::EProxyAddressError& error) {
    throw UsageError("the environment's " + MessageForTerminal(error.what()));
  }
  if (noProxy) rules.NoProxy = *noProxy;
  if (!rules.Http.UseProxy && !rules.Https.UseProxy) return std::nullopt;
  return rules;
}

void ApplyConnectionOptions(const TNetworkArguments& arguments, request::TMyQQOptions& options) {
  if (arguments.Http2PriorKnowledge) {
    options.HttpVersion = request::THttpVersion::Http2PriorKnowledge;
  } else if (arguments.Http2) {
    options.HttpVersion = request::THttpVersion::Http2;
  }
  options.ReuseConnections = arguments.ReuseConnections;
}

}  // namespace quillmox::cli
