// The --help texts, rendered from the command tables: a usage line, the description, the options
// in two columns, the notes, the exit status and the examples.
#include <algorithm>
#include <string>

#include "cli/Command.h"

namespace quillmox::cli {

namespace {

// Where the text column of an option or choice list starts.
constexpr std::size_t kTextColumn = 21;

// "  label     text", further lines of the text under its first; a label too wide for the column
// puts the text on the next line.
std::string TwoColumns(std::string_view label, std::string_view text, std::size_t indent, std::size_t column) {
  std::string out(indent, ' ');
  out += label;
  // At least two spaces part label and text. With indent 2 and column 21 a label of 17 characters
  // still fits, as 2 + 17 + 2 = 21; one of 18 moves the text to the next line.
  if (out.size() + 2 > column) {
    out += '\n';
    out.append(column, ' ');
  } else {
    out.append(column - out.size(), ' ');
  }
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    // On the last line end is npos, and substr cuts the overlong count at the end of the text.
    out += text.substr(start, end - start);
    out += '\n';
    if (end == std::string_view::npos) break;
    start = end + 1;
    out.append(column, ' ');
  }
  return out;
}

bool ChoicesHaveTexts(std::span<const TChoice> choices) {
  return std::any_of(choices.begin(), choices.end(), [](const TChoice& c) { return !c.text.empty(); });
}

std::string OptionLines(const TOption& option) {
  std::string label = option.shortName.empty() ? std::string(option.name)
                                               : std::string(option.shortName) + ", " + std::string(option.name);
  if (!option.value.empty()) label.append(" ").append(option.value);
  std::string out = TwoColumns(label, option.text, 2, kTextColumn);
  // One choice with a text is enough for all to be listed; a list without texts is left to the
  // option's own text.
  if (ChoicesHaveTexts(option.choices)) {
    std::size_t width = 0;
    for (const TChoice& choice : option.choices) width = std::max(width, choice.name.size());
    for (const TChoice& choice : option.choices) {
      // The column lies two past the longest name, so no choice wraps: with a longest name of 6 it
      // is 21 + 2 + 6 + 2 = 31.
      out += TwoColumns(choice.name, choice.text, kTextColumn + 2, kTextColumn + 2 + width + 2);
    }
  }
  return out;
}

// Ends each line with a line feed, the last one included, even for an indent of 0, which is why
// plain texts go through here too. Empty lines get no trailing blanks.
std::string Indented(std::string_view text, std::size_t indent) {
  std::string out;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    const std::string_view line = text.substr(start, end - start);
    if (!line.empty()) out.append(indent, ' ');
    out += line;
    out += '\n';
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

}  // namespace

std::string CommandHelp(const Command& command) {
  std::string out = "Usage: quillmox-cli " + std::string(command.synopsis) + "\n\n" + Indented(command.description, 0);
  for (const TOptionGroup& group : command.options) {
    // Groups without a heading come first, right under the description; the headed ones follow
    // after the operands' choices.
    if (!group.heading.empty()) continue;
    for (const TOption& option : group.options) out += OptionLines(option);
  }
  for (const TOperand& operand : command.operands) {
    if (operand.choices.empty()) continue;
    out.append("\n").append(operand.name).append(":\n");
    for (const TChoice& choice : operand.choices) out += TwoColumns(choice.name, choice.text, 2, kTextColumn);
  }
  for (const TOptionGroup& group : command.options) {
    if (group.heading.empty()) continue;
    out.append("\n").append(group.heading).append(":\n");
    for (const TOption& option : group.options) out += OptionLines(option);
  }
  if (!command.notes.empty()) out.append("\n").append(Indented(command.notes, 0));
  // The indent is 0, so further lines start at the margin and not under the first.
  out += "\nExit status: " + Indented(command.exitStatus, 0);
  if (!command.examples.empty()) {
    out += "\nExamples:\n";
    for (const TExample& example : command.examples) {
      out += "  quillmox-cli " + std::string(example.arguments) + "\n" + Indented(example.text, 6);
    }
  }
  return out;
}

std::string ProgramHelp() {
  const TProgramDoc& doc = ProgramDoc();
  std::string out =
      "Usage: quillmox-cli [--dir DIR] COMMAND [ARGUMENTS]\n"
      "       quillmox-cli COMMAND --help\n"
      "       quillmox-cli --help | --version\n\n" +
      Indented(doc.description, 0) + "\nOptions:\n";
  for (const TOptionGroup& group : ProgramOptions()) {
    for (const TOption& option : group.options) out += OptionLines(option);
  }
  out += "\nCommands:\n";
  // Column 14 leaves room for command names of up to 10 characters beside their summaries.
  for (const Command* command : Commands()) out += TwoColumns(command->name, command->summary, 2, 14);
  out += "\nExit status: " + Indented(doc.exitStatus, 0);
  out.append("\n").append(Indented(doc.files, 0));
  // The help of each command follows in full, so this one text is the whole reference.
  for (const Command* command : Commands()) out.append("\n").append(CommandHelp(*command));
  return out;
}

}  // namespace quillmox::cli
