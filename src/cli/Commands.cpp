/*
 * Joins a command to the process around it: the list of commands, the program's own help data, the
 * walk over arguments, the standard streams and the text conversions. A command loops on
 * TArgumentReader::Next(), which settles one argument and looks it up with FindOption(); for an
 * option that takes a value it then calls Value() or Choice() before the following Next().
 * Mistakes in the arguments surface as UsageError, failures of the streams as runtime_error. Input
 * and output go straight through read and write, so no stdio buffer needs flushing at the end.
 */
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "cli/Command.h"
#include "core/text/AnsiText.h"

namespace quillmox::cli {

// Each defined in the command's own file.
extern const Command kConvertCommand, kSendCommand, kRunCommand, kListCommand, kExpandCommand, kCurlCommand,
    kHashCommand, kTrustCommand, kImportCommand;

// The array holds only addresses, so it does not matter whether the command objects of the other
// files are initialized before it. A new command needs a declaration above as well as an entry
// here.
std::span<const Command* const> Commands() {
  static const Command* const commands[] = {&kConvertCommand, &kSendCommand,   &kRunCommand,
                                            &kListCommand,    &kExpandCommand, &kCurlCommand,
                                            &kHashCommand,    &kTrustCommand,  &kImportCommand};
  return commands;
}

const TProgramDoc& ProgramDoc() {
  static const TProgramDoc doc{
      "send web requests, run saved records, convert texts and hash files from the command line",
      "quillmox-cli is the command-line front end of Quillmox, on the same core as the window: it sends\n"
      "requests as the request form would and prints the log entries, sends the saved records of\n"
      "Dve.ini or prints them as curl commands, expands tokens and constants, runs the text codecs of\n"
      "the result panes and prints the report of a file dropped on the window.\n"
      "\n"
      "Arguments and standard input are UTF-8. Output is UTF-8 with LF line ends, or with --bytes the\n"
      "program's own code page 936 (GBK) bytes, with CR LF for logs.",
      "0 on success, 1 when the command fails, 2 for a usage error.",
      "Config.ini (the constants) and Dve.ini (the saved records) are read from the directory given\n"
      "with --dir. Without it they are read where the window keeps them: the directory of the\n"
      "executable when it is writable and the program is not installed, otherwise the per-user data\n"
      "directory, $XDG_DATA_HOME/Quillmox (by default ~/.local/share/Quillmox)."};
  return doc;
}

std::span<const TOptionGroup> ProgramOptions() {
  static constexpr TOption options[] = {
      {"--dir", "DIR",
       "the directory of Config.ini and Dve.ini, as --dir after the command's name\n"
       "(convert and hash read neither file and take it without use)",
       TCompletion::Directory},
      {"--help", "", "print the program's help; COMMAND --help prints that command's", TCompletion::Nothing, {}, "-h"},
      {"--version", "", "print the program's name and version", TCompletion::Nothing, {}, "-V"},
  };
  static constexpr TOptionGroup groups[] = {{"", options}};
  return groups;
}

// Names are compared whole, so abbreviations find nothing, and the first match in table order
// wins. The result points into the table that was passed in and is valid as long as that is.
const TOption* FindOption(std::span<const TOptionGroup> options, std::string_view name) {
  for (const TOptionGroup& group : options) {
    for (const TOption& option : group.options) {
      // Without the check for an empty short name, an empty `name` would match the first option
      // that has none.
      if (option.name == name || (!option.shortName.empty() && option.shortName == name)) return &option;
    }
  }
  return nullptr;
}

const TOption* FindOption(const Command& command, std::string_view name) { return FindOption(command.options, name); }

// A value that the caller did not fetch with Value() is not skipped: it comes up here as the next
// argument.
bool TArgumentReader::Next() {
  if (next_ >= args_.size()) return false;
  name_ = args_[next_++];
  inlineValue_.reset();
  option_ = nullptr;
  // Only a double dash is split, and at the first '=': --params=a=b gives the name --params and
  // the value a=b, while an operand such as x=1 stays whole.
  if (name_.rfind("--", 0) == 0) {
    if (const auto eq = name_.find('='); eq != std::string::npos) {
      inlineValue_ = name_.substr(eq + 1);
      name_.resize(eq);
    }
  }
  // A lone "-" is an operand. Anything longer that starts with a dash has to be in the table,
  // negative numbers included.
  if (name_.size() > 1 && name_[0] == '-') {
    option_ = FindOption(options_, name_);
    if (option_ == nullptr) throw UsageError("unknown option " + name_);
    // An empty inline value counts too, so --bytes= is refused like --bytes=1.
    if (option_->value.empty() && inlineValue_) throw UsageError(name_ + " takes no value");
  }
  return true;
}

// Without an inline value each call consumes one more argument, even one that starts with a dash,
// so call it once per option. --iv= yields an empty text, not the "needs a value" error.
std::string TArgumentReader::Value() {
  if (inlineValue_) return *inlineValue_;
  if (next_ >= args_.size()) throw UsageError(name_ + " needs a value");
  return args_[next_++];
}

std::string TArgumentReader::Choice() {
  std::string value = Value();
  const std::span<const TChoice> choices = option_ != nullptr ? option_->choices : std::span<const TChoice>();
  if (choices.empty()) return value;
  std::string names;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (choices[i].name == value) return value;
    // The list for the error grows while the search runs: 128, 192 and 256 end as "--bits must be
    // 128, 192 or 256".
    names += i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ";
    names += choices[i].name;
  }
  throw UsageError(name_ + " must be " + names);
}

std::size_t ReadStandardInputPiece(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, size);
    // A signal interrupted the read before any byte came; that is neither the end nor a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("Cannot read standard input");
    return static_cast<std::size_t>(n);
  }
}

std::string ReadStandardInput() {
  std::string bytes;
  char buffer[64 * 1024];
  while (const std::size_t n = ReadStandardInputPiece(buffer, sizeof buffer)) bytes.append(buffer, n);
  return bytes;
}

namespace {
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as a failure too: it would leave `bytes` as long as before and the loop might
    // never end.
    if (n <= 0) throw std::runtime_error("Cannot write standard output");
    // A pipe or terminal may take only part of the bytes; the rest goes out in the next round.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}
}  // namespace

void WriteStandardOutput(std::string_view bytes) { WriteAll(STDOUT_FILENO, bytes); }
void WriteStandardError(std::string_view bytes) {
  try {
    WriteAll(STDERR_FILENO, bytes);
  } catch (const std::exception&) {
    // Nowhere left to report it.
  }
}

void WriteErrorLine(std::string_view command, std::string_view message) {
  std::string line = "quillmox-cli: ";
  if (!command.empty()) line.append(command).append(": ");
  line.append(message).append("\n");
  WriteStandardError(line);
}

std::string MessageForTerminal(std::string_view ansi) { return text::AnsiToUtf8(ansi); }

std::string TextArgument(std::string_view argument, std::string_view utf8) {
  std::u16string unicode;
  if (!text::DecodeUtf8(utf8, unicode)) throw UsageError(std::string(argument) + " is not UTF-8 text");
  return text::UnicodeToAnsi(unicode);
}

}  // namespace quillmox::cli
