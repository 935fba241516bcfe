// quillmox-cli: a command-line front end on the Quillmox core, for scripting.
#include <optional>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "core/app/BuildSettings.h"

namespace {

using namespace quillmox::cli;

// One line: the problem, and the help that says how the command line goes.
void WriteUsageError(std::string_view command, std::string_view problem) {
  const std::string help = command.empty() ? "quillmox-cli --help" : "quillmox-cli " + std::string(command) + " --help";
  WriteErrorLine(command, std::string(problem) + "; see '" + help + "'");
}

int RunCommand(const Command& command, std::span<const std::string> args) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      WriteStandardOutput(CommandHelp(command));
      return kExitOk;
    }
  }
  try {
    return command.run(args);
  } catch (const UsageError& error) {
    WriteUsageError(command.name, error.what());
    return kExitUsage;
  } catch (const std::exception& error) {
    WriteErrorLine(command.name, MessageForTerminal(error.what()));
    return kExitFailure;
  }
}

// The program's options, then the command with its arguments. A --dir before the command's name
// goes to a command that reads the profile files as the first of its options, so that one the
// command's own options give later wins, as a repeated option does; convert and hash read no
// profile file and leave it unused.
int RunProgram(std::span<const std::string> args) {
  std::optional<std::string> dir;
  TArgumentReader reader(args, ProgramOptions());
  for (;;) {
    if (!reader.Next()) {
      WriteUsageError("", "no command given");
      return kExitUsage;
    }
    if (!reader.IsOption()) break;
    const std::string_view name = reader.Option()->name;
    if (name == "--help") {
      WriteStandardOutput(ProgramHelp());
      return kExitOk;
    }
    if (name == "--version") {
      WriteStandardOutput(std::string("quillmox-cli ") + quillmox::build::kVersion + "\n");
      return kExitOk;
    }
    if (name != "--dir")
      throw std::logic_error("program option " + std::string(name) + " is in the table but not read");
    dir = reader.Value();
  }
  if (reader.Name() == "help") {
    WriteStandardOutput(ProgramHelp());
    return kExitOk;
  }
  for (const Command* command : Commands()) {
    if (command->name != reader.Name()) continue;
    std::vector<std::string> rest(reader.Rest().begin(), reader.Rest().end());
    if (dir && FindOption(*command, "--dir") != nullptr) rest.insert(rest.begin(), "--dir=" + *dir);
    return RunCommand(*command, rest);
  }
  WriteUsageError("", "unknown command '" + reader.Name() + "'");
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    return RunProgram(args);
  } catch (const UsageError& error) {
    WriteUsageError("", error.what());
    return kExitUsage;
  } catch (const std::exception& error) {
    WriteErrorLine("", error.what());
    return kExitFailure;
  }
}
