#pragma once
// Command lines as the shells read them: the words of a command by the quoting rules of bash (in a
// UTF-8 locale) or of the Windows command prompt (cmd.exe, then the C runtime's argument parser of
// the program it starts), and words quoted for bash. Words are bytes: what the started program
// receives as its arguments.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillmox::text {

enum class TShell { Bash, Cmd };

// A command line the shell would not read as plain words: an open quote, or an expansion whose
// result depends on the shell's state ($name, $(…), `…`, ${…}, $((…)), ~, {a,b}). what() is
// ANSI text.
class EShellSyntaxError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

struct TShellCommand {
  std::vector<std::string> Words;
  // What ended the command when more text follows it: an operator (";", "&&", "|", "<", …) or a
  // line end that no continuation joined. Empty when the command ran to the end of the text.
  std::string EndedBy;
  // Bash: the text after what ended the command (CR LF read as LF), for the command that follows.
  std::string Rest;
};

// The words of the first command of the text; blank lines and (bash) comment lines before it are
// skipped. A CR before a LF is taken as part of the line end, as a pasted text has it.
//
// Bash: blanks, tabs and line ends separate words; '…' keeps everything; "…" keeps everything but
// \$ \` \" \\ and \<line end>; $'…' reads the ANSI-C escapes (\n, \xHH, \uHHHH, \cX, \NNN, …; a NUL
// ends what the quotes give); $"…" is read as "…"; \X outside quotes is X, and \<line end> joins
// lines; a # at the start of a word begins a comment. Glob patterns are kept as typed (the
// shell's result when no file matches). Expansions throw EShellSyntaxError.
//
// Cmd: the command prompt takes ^X as X outside double quotes, ^ at a line end joins the next line
// and takes its first character as it stands; & | < > outside quotes and a line end end the
// command; % is kept. Its text then goes through the C runtime's rules: blanks and tabs outside
// quotes separate arguments, "…" quotes, "" inside quotes is a quote, 2N backslashes before a quote
// give N and the quote delimits, 2N+1 give N and a literal quote, other backslashes stand as they
// are; the program's name is read without backslash rules.
TShellCommand SplitShellCommand(std::string_view text, TShell shell);

// Cmd when the text uses the command prompt's caret (^" anywhere, or a line ending in ^) or the C
// runtime's "" for a quote inside quotes (a quoted part, read as bash reads it, that is not empty
// and has a quote right after its closing one: "{""a"":1}"). Bash otherwise.
TShell GuessShell(std::string_view text);

// The bytes as one bash word. Printable ASCII without a single quote goes between single quotes;
// anything else is written $'…' with \\, \', \n, \r, \t and \xHH (and \x21 for '!', which an
// interactive shell would take for history). With `keepUtf8`, a word that is well-formed UTF-8
// throughout shows its characters from U+00A0 up as they are, so that a UTF-8 terminal shows them;
// a word with any other byte above 0x7F has every such byte as \xHH, never a mix of escapes and
// characters that its bytes only happen to make. Throws std::invalid_argument
// for a NUL byte, which no argument can hold.
std::string BashQuote(std::string_view bytes, bool keepUtf8 = false);

}  // namespace quillmox::text
