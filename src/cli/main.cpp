// quillmox-cli: a command-line front end on the Quillmox core, for scripting.
#include <string>
#include <vector>

#include "cli/Command.h"

namespace {

// One line: the problem, and the help that says how the command line goes.
void WriteUsageError(std::string_view command, std::string_view problem) {
  const std::string help = command.empty() ? "quillmox-cli --help" : "quillmox-cli " + std::string(command) + " --help";
  quillmox::cli::WriteErrorLine(command, std::string(problem) + "; see '" + help + "'");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quillmox::cli;
  std::vector<std::string> args(argv + 1, argv + argc);
  // "--dir DIR" may stand before the command name; it goes to the command with its other options.
  if (!args.empty() && (args[0] == "--dir" || args[0].rfind("--dir=", 0) == 0)) {
    const std::size_t take = args[0] == "--dir" ? std::min<std::size_t>(2, args.size()) : 1;
    std::vector<std::string> directory(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(take));
    args.erase(args.begin(), args.begin() + static_cast<std::ptrdiff_t>(take));
    args.insert(args.end(), directory.begin(), directory.end());
    if (directory.size() == 1 && directory[0] == "--dir") {
      WriteUsageError("", "--dir needs a value");
      return kExitUsage;
    }
  }
  if (args.empty()) {
    WriteUsageError("", "no command given");
    return kExitUsage;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    WriteStandardOutput(ProgramHelp());
    return kExitOk;
  }
  for (const Command* command : Commands()) {
    if (command->name != args[0]) continue;
    const std::span<const std::string> rest(args.data() + 1, args.size() - 1);
    for (const std::string& arg : rest) {
      if (arg == "--help" || arg == "-h") {
        WriteStandardOutput(CommandHelp(*command));
        return kExitOk;
      }
    }
    try {
      return command->run(rest);
    } catch (const UsageError& error) {
      WriteUsageError(command->name, error.what());
      return kExitUsage;
    } catch (const std::exception& error) {
      WriteErrorLine(command->name, MessageForTerminal(error.what()));
      return kExitFailure;
    }
  }
  WriteUsageError("", "unknown command '" + args[0] + "'");
  return kExitUsage;
}
