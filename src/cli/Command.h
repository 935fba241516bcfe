#pragma once
// The commands of quillmox-cli. Each command lives in a file of its own and is listed once in
// Commands.cpp; main.cpp only dispatches.
#include <cstddef>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillmox::cli {

enum ExitCode : int { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

// A mistake in the command line: the command's usage is printed and the exit status is 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Command {
  std::string_view name;
  std::string_view summary;  // one line for the command list
  std::string_view usage;    // the command's own help text
  // Runs with the arguments after the command's name. Throws UsageError for a bad command line;
  // any other exception is a failure whose message (ANSI text) goes to standard error.
  int (*run)(std::span<const std::string> args);
};

std::span<const Command> Commands();

// Walks a command's arguments, taking "--name value" and "--name=value" alike.
class TArgumentReader {
 public:
  explicit TArgumentReader(std::span<const std::string> args) : args_(args) {}
  // Moves to the next argument; false after the last.
  bool Next();
  // The argument, without the "=value" of an option written that way.
  const std::string& Name() const { return name_; }
  bool HasInlineValue() const { return inlineValue_.has_value(); }
  bool IsOption() const { return name_.size() > 1 && name_[0] == '-'; }
  // The option's value: the part after "=", or else the next argument (UsageError when none).
  std::string Value();

 private:
  std::span<const std::string> args_;
  std::size_t next_ = 0;
  std::string name_;
  std::optional<std::string> inlineValue_;
};

// Whole standard input as bytes; standard output and error written as given.
std::string ReadStandardInput();
void WriteStandardOutput(std::string_view bytes);
void WriteStandardError(std::string_view bytes);

// A core message (ANSI text) as UTF-8 for the terminal.
std::string MessageForTerminal(std::string_view ansi);

}  // namespace quillmox::cli
