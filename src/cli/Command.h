#pragma once
// The commands of quillmox-cli. Each command lives in a file of its own together with its table
// (Command): synopsis, description, options, operands, exit status and examples. Commands.cpp lists
// the commands; main.cpp only dispatches. The --help texts (HelpText.cpp), the manual page and the
// bash completion (ManPage.cpp, BashCompletion.cpp, written by quillmox-cli-docs at build time) are
// all rendered from these tables, and TArgumentReader refuses an option that its command's table
// does not name, so an option is documented wherever it is accepted.
#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillmox::cli {

enum ExitCode : int { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

// A mistake in the command line: one line on standard error names it and the command's --help,
// and the exit status is 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the shell completes for an option's value or an operand.
enum class TCompletion { Nothing, File, Directory, Choice, RecordName };

struct TChoice {
  std::string_view name;
  std::string_view text;  // one line; empty when the option's own text names the choices
};

struct TOption {
  std::string_view name;   // "--url"
  std::string_view value;  // "URL"; empty for a switch, which takes no value
  std::string_view text;   // each '\n' starts a further line of the help's text column
  TCompletion completion = TCompletion::Nothing;
  std::span<const TChoice> choices = {};  // the only values taken, when not empty
  std::string_view shortName = {};        // "-V", taken as the name is
};

// Options shown together; without a heading they follow the description directly.
struct TOptionGroup {
  std::string_view heading;
  std::span<const TOption> options;
};

struct TOperand {
  std::string_view name;  // as the synopsis writes it: "CODEC", "NAME", "FILE"
  TCompletion completion;
  std::span<const TChoice> choices = {};  // listed under the operand's name
  bool repeats = false;                   // "FILE...": any number of them
};

struct TExample {
  std::string_view arguments;  // what follows "quillmox-cli "
  std::string_view text;       // what it does; '\n' ends a line
};

struct Command {
  std::string_view name;
  std::string_view summary;      // one line for the command list
  std::string_view synopsis;     // what follows "quillmox-cli " in the usage line
  std::string_view description;  // '\n' ends a line; an empty line separates paragraphs
  std::span<const TOptionGroup> options;
  std::span<const TOperand> operands;
  std::string_view notes;       // a paragraph after the options, may be empty
  std::string_view exitStatus;  // what follows "Exit status: "; '\n' ends a line
  std::span<const TExample> examples;
  // Runs with the arguments after the command's name. Throws UsageError for a bad command line;
  // any other exception is a failure whose message (ANSI text) goes to standard error.
  int (*run)(std::span<const std::string> args);
};

// What the manual page and the top of --help say about the program as a whole.
struct TProgramDoc {
  std::string_view summary;      // the manual page's NAME line
  std::string_view description;  // '\n' ends a line; an empty line separates paragraphs
  std::string_view exitStatus;
  std::string_view files;  // where Config.ini and Dve.ini are read
};

const TProgramDoc& ProgramDoc();
std::span<const Command* const> Commands();
// The options that stand before the command's name: --dir, --help, --version.
std::span<const TOptionGroup> ProgramOptions();

// The option of these groups (a command's table) with this name or short name, or null.
const TOption* FindOption(std::span<const TOptionGroup> options, std::string_view name);
const TOption* FindOption(const Command& command, std::string_view name);

// Walks a command's arguments (or the program's, before the command), taking "--name value" and
// "--name=value" alike.
class TArgumentReader {
 public:
  TArgumentReader(std::span<const std::string> args, std::span<const TOptionGroup> options)
      : args_(args), options_(options) {}
  TArgumentReader(std::span<const std::string> args, const Command& command) : TArgumentReader(args, command.options) {}
  // Moves to the next argument; false after the last. Throws UsageError for an option that the
  // table does not name and for a switch written with "=value".
  bool Next();
  // The argument, without the "=value" of an option written that way.
  const std::string& Name() const { return name_; }
  bool IsOption() const { return option_ != nullptr; }
  // The table's entry of the option; null for an operand.
  const TOption* Option() const { return option_; }
  // The arguments after the current one and its value.
  std::span<const std::string> Rest() const { return args_.subspan(next_); }
  // The option's value: the part after "=", or else the next argument (UsageError when none).
  std::string Value();
  // The value of an option whose table lists its choices; UsageError for any other value.
  std::string Choice();

 private:
  std::span<const std::string> args_;
  std::span<const TOptionGroup> options_;
  std::size_t next_ = 0;
  std::string name_;
  const TOption* option_ = nullptr;
  std::optional<std::string> inlineValue_;
};

// The help of one command and of the whole program, as --help prints them.
std::string CommandHelp(const Command& command);
std::string ProgramHelp();

// Whole standard input as bytes; standard output and error written as given.
std::string ReadStandardInput();
// The next bytes of standard input into `buffer` (at most `size`); 0 at its end.
std::size_t ReadStandardInputPiece(char* buffer, std::size_t size);
void WriteStandardOutput(std::string_view bytes);
void WriteStandardError(std::string_view bytes);

// One message (UTF-8) on a line of standard error: "quillmox-cli: COMMAND: message", or
// "quillmox-cli: message" when `command` is empty (before a command is known, and for the reports
// of a run's sends, which name the send). Every message goes out through it, so a script that
// reads several programs' errors finds the program's by one prefix.
void WriteErrorLine(std::string_view command, std::string_view message);

// A core message (ANSI text) as UTF-8 for the terminal.
std::string MessageForTerminal(std::string_view ansi);

// A text given on the command line (UTF-8) as ANSI text. Throws UsageError naming the argument
// (an option like "--params", or a word like "NAME") when it is not UTF-8: its bytes would
// otherwise go out as they stand, in no code page the program knows.
std::string TextArgument(std::string_view argument, std::string_view utf8);

}  // namespace quillmox::cli
