// The manual page of quillmox-cli in the man macros, rendered from the command tables.
#include <string>

#include "cli/Command.h"
#include "cli/Docs.h"

namespace quillmox::cli {

namespace {

// Text for a roff line: backslashes and minus signs escaped, and a leading '.' or '\'' kept from
// being read as a request.
std::string Roff(std::string_view text) {
  std::string out;
  // Only the start of the text is guarded, so a text of several lines has to come through
  // RoffLines, which calls this once for each line. ".5" becomes "\&.5", where the escape prints
  // nothing.
  if (!text.empty() && (text[0] == '.' || text[0] == '\'')) out += "\\&";
  for (const char c : text) {
    // Each input character is mapped once, so a backslash added by an escape is not escaped again:
    // "a-b" gives "a\-b".
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  return out;
}

// Each line of a text as a roff line; an empty line starts a new paragraph.
std::string RoffLines(std::string_view text) {
  std::string out;
  // The loop ends at the last line, whether or not a line feed follows it. "a\n\nb" gives the
  // lines a, .PP and b; an empty text gives a single .PP, so callers test for empty texts where no
  // paragraph is wanted.
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    // On the last line end is npos, and substr cuts the huge count down to the rest of the text.
    const std::string_view line = text.substr(start, end - start);
    out += line.empty() ? ".PP" : Roff(line);
    out += '\n';
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

// What ends a word decides where fonts change: "HOST:PORT" becomes two words with a plain colon
// between them.
bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
}

// A synopsis in the usual fonts: options and command words bold, placeholders (upper-case words)
// italic, brackets and redirections plain.
std::string Synopsis(std::string_view synopsis) {
  std::string out;
  for (std::size_t i = 0; i < synopsis.size();) {
    if (!IsWordChar(synopsis[i])) {
      out += Roff(std::string_view(&synopsis[i], 1));
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < synopsis.size() && IsWordChar(synopsis[end])) ++end;
    const std::string_view word = synopsis.substr(i, end - i);
    // A word is a placeholder when it does not start with '-' and has no lower-case ASCII letter:
    // DIR is italic, while --dir and send are bold.
    bool placeholder = word[0] != '-';
    for (const char c : word) placeholder = placeholder && !(c >= 'a' && c <= 'z');
    out += (placeholder ? "\\fI" : "\\fB") + Roff(word) + "\\fR";
    i = end;
  }
  return out;
}

// .TP takes the next line as the tag and sets the lines after it as the indented text.
std::string ChoiceItems(std::span<const TChoice> choices) {
  std::string out;
  for (const TChoice& choice : choices) out += ".TP\n.B " + Roff(choice.name) + "\n" + RoffLines(choice.text);
  return out;
}

std::string OptionItems(std::span<const TOption> options) {
  std::string out;
  for (const TOption& option : options) {
    out += ".TP\n";
    if (!option.shortName.empty()) out += "\\fB" + Roff(option.shortName) + "\\fR, ";
    out += "\\fB" + Roff(option.name) + "\\fR";
    if (!option.value.empty()) out += " \\fI" + Roff(option.value) + "\\fR";
    out.append("\n").append(RoffLines(option.text));
    bool texts = false;
    for (const TChoice& choice : option.choices) texts = texts || !choice.text.empty();
    if (texts) out += ".RS\n" + ChoiceItems(option.choices) + ".RE\n";
  }
  return out;
}

std::string CommandSection(const Command& command) {
  std::string out = ".SS " + Roff(command.name) + "\n";
  out += ".B quillmox\\-cli\n" + Synopsis(command.synopsis) + "\n.PP\n" + RoffLines(command.description);
  // The groups are walked twice, so options without a heading come first even when their group
  // stands after a headed one in the table.
  for (const TOptionGroup& group : command.options) {
    if (group.heading.empty()) out += OptionItems(group.options);
  }
  for (const TOperand& operand : command.operands) {
    // An operand without fixed choices, such as a record name, appears only in the synopsis and
    // the prose.
    if (operand.choices.empty()) continue;
    out += ".PP\n\\fI" + Roff(operand.name) + "\\fR is one of:\n" + ChoiceItems(operand.choices);
  }
  for (const TOptionGroup& group : command.options) {
    if (group.heading.empty()) continue;
    out += ".PP\n" + Roff(group.heading) + ":\n" + OptionItems(group.options);
  }
  if (!command.notes.empty()) out += ".PP\n" + RoffLines(command.notes);
  out += ".PP\nExit status: " + RoffLines(command.exitStatus);
  return out;
}

std::string Examples() {
  std::string out;
  for (const Command* command : Commands()) {
    for (const TExample& example : command->examples) {
      // .EX turns filling off, so an example on several lines keeps them; its trailing backslash
      // comes out of Roff as \e and does not join the lines.
      out += ".PP\n.EX\n" + RoffLines(std::string("quillmox-cli ") + std::string(example.arguments)) + ".EE\n";
      out += ".RS 4\n" + RoffLines(example.text) + ".RE\n";
    }
  }
  return out;
}

}  // namespace

std::string ManPage(std::string_view version, std::string_view date) {
  const TProgramDoc& doc = ProgramDoc();
  std::string out =
      "'\\\" -*- coding: UTF-8 -*-\n"
      ".\\\" Written by quillmox-cli-docs from the command tables of quillmox-cli.\n";
  out += ".TH QUILLMOX\\-CLI 1 \"" + Roff(date) + "\" \"Quillmox " + Roff(version) + "\" \"User Commands\"\n";
  out += ".SH NAME\nquillmox\\-cli \\- " + Roff(doc.summary) + "\n";
  out += ".SH SYNOPSIS\n";
  out += ".B quillmox\\-cli\n" + Synopsis("[--dir DIR] COMMAND [ARGUMENTS]") + "\n.br\n";
  out += ".B quillmox\\-cli\n" + Synopsis("COMMAND --help") + "\n.br\n";
  out += ".B quillmox\\-cli\n" + Synopsis("--help | --version") + "\n";
  for (const Command* command : Commands()) out += ".br\n.B quillmox\\-cli\n" + Synopsis(command->synopsis) + "\n";
  out += ".SH DESCRIPTION\n" + RoffLines(doc.description);
  out += ".SH OPTIONS\nBefore the command's name:\n";
  for (const TOptionGroup& group : ProgramOptions()) out += OptionItems(group.options);
  out += ".SH COMMANDS\n";
  out += "Every command prints its help with \\fB\\-\\-help\\fR (or \\fB\\-h\\fR) and does nothing else.\n";
  for (const Command* command : Commands()) out += CommandSection(*command);
  out += ".SH \"EXIT STATUS\"\n" + RoffLines(doc.exitStatus);
  for (const Command* command : Commands()) {
    out += ".TP\n.B " + Roff(command->name) + "\n" + RoffLines(command->exitStatus);
  }
  out += ".SH FILES\n" + RoffLines(doc.files);
  out += ".SH EXAMPLES\n" + Examples();
  out += ".SH \"SEE ALSO\"\n.BR quillmox (1)\n";
  return out;
}

}  // namespace quillmox::cli
