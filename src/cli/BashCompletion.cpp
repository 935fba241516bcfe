// The bash completion of quillmox-cli, rendered from the command tables. It relies on the
// bash-completion package's helpers (_init_completion, _filedir).
#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cli/Command.h"
#include "cli/Docs.h"

namespace quillmox::cli {

namespace {

// Names go into the script unquoted, as case patterns and compgen words.
std::string_view Word(std::string_view name) {
  // A name with a blank, quote, "|" or "*" would change the word lists and case patterns it is
  // spliced into. It is refused with std::logic_error, not escaped, so a bad table entry stops the
  // rendering.
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.' || c == '+';
    if (!plain) throw std::logic_error("not a plain word for the completion script: " + std::string(name));
  }
  return name;
}

// One blank between names and none at the ends: two choices "a" and "b" give "a b", and no choices
// give an empty text.
std::string Words(std::span<const TChoice> choices) {
  std::string out;
  for (const TChoice& choice : choices) out.append(out.empty() ? "" : " ").append(Word(choice.name));
  return out;
}

// The shell code that completes one thing, then returns.
std::string Complete(TCompletion completion, std::span<const TChoice> choices) {
  // ValueCases groups options by comparing this text, and puts it before "; return" on one line.
  // Each result therefore has to stay a single one-line command.
  switch (completion) {
    case TCompletion::File:
      return "_filedir";
    case TCompletion::Directory:
      return "_filedir -d";
    case TCompletion::Choice:
      return std::string("COMPREPLY=($(compgen -W '").append(Words(choices)).append("' -- \"$cur\"))");
    case TCompletion::RecordName:
      // bash hands the completed program to the completion function as $1. $dir is a local of
      // _quillmox_cli, set by its word loop before this code runs.
      return "_quillmox_cli_records \"$1\" \"$dir\"";
    case TCompletion::Nothing:
      break;
  }
  // The shell's no-op: the "then" branch written by CommandCase may not be empty. ValueCases also
  // compares with it to leave the call out.
  return ":";
}

// The names of the options, each followed by a blank.
std::string OptionNames(std::span<const TOptionGroup> options) {
  // The trailing blank lets a caller append further words directly, such as "--help" or the
  // command names.
  std::string names;
  for (const TOptionGroup& group : options) {
    for (const TOption& option : group.options) names += std::string(Word(option.name)) + " ";
  }
  return names;
}

// What completes the value after an option that takes one: a case over $prev, its options grouped
// by what completes their values, in the order of their first one. Empty when none takes a value.
std::string ValueCases(std::span<const TOptionGroup> options) {
  // A vector searched in order, not a map, so that the cases keep the order in which their first
  // options appear.
  std::vector<std::pair<std::string, std::string>> actions;  // code, pattern
  for (const TOptionGroup& group : options) {
    for (const TOption& option : group.options) {
      if (option.value.empty()) continue;
      const std::string code = Complete(option.completion, option.choices);
      auto same = std::find_if(actions.begin(), actions.end(), [&](const auto& a) { return a.first == code; });
      if (same == actions.end()) {
        // Added without the check of Word: both callers also pass the same options to OptionNames,
        // which throws on a name that is not plain.
        actions.emplace_back(code, std::string(option.name));
      } else {
        same->second.append("|").append(option.name);
      }
    }
  }
  if (actions.empty()) return {};
  std::string out = "      case $prev in\n";
  for (const auto& [code, pattern] : actions) {
    // Options "--a" and "--b" that both take a file become "--a|--b) _filedir; return ;;". Where
    // nothing can be offered the line only returns, so the value is not completed as an operand.
    out += "        " + pattern + ") " + (code == ":" ? "" : code + "; ") + "return ;;\n";
  }
  return out + "      esac\n";
}

// The order of the pieces matters, since each returns once it applies: first the value of the
// option before the cursor, then option names, and operands only when neither fits.
std::string CommandCase(const Command& command) {
  std::string out = "    " + std::string(Word(command.name)) + ")\n";
  const std::string names = OptionNames(command.options);
  out += ValueCases(command.options);
  // _init_completion -s sets split when the word is "--option=value". If no case above took it,
  // the text after "=" must not be completed as an operand.
  out += "      [[ $split == true ]] && return\n";
  out += "      if [[ $cur == -* ]]; then\n";
  out += "        COMPREPLY=($(compgen -W '" + names + "--help' -- \"$cur\"))\n";
  out += "        return\n";
  out += "      fi\n";
  // Each operand in its turn; the last one again and again when it repeats.
  for (std::size_t i = 0; i < command.operands.size(); ++i) {
    const TOperand& operand = command.operands[i];
    const std::string code = Complete(operand.completion, operand.choices);
    // A repeating first operand fits any count, so it needs no test. With a single operand
    // followed by a repeating one, the tests are "operands == 0" and "operands >= 1".
    if (operand.repeats && i == 0) {
      out += "      " + code + "\n";
    } else {
      out += "      if ((operands " + std::string(operand.repeats ? ">=" : "==") + " " + std::to_string(i) +
             ")); then " + code + "; return; fi\n";
    }
  }
  out += "      ;;\n";
  return out;
}

}  // namespace

std::string BashCompletion() {
  // Collected over all commands, because the script's word loop uses one pattern whatever the
  // command is. The set drops names that several commands share and keeps the output in a stable
  // order.
  std::set<std::string> valued;
  std::string commands;
  for (const Command* command : Commands()) {
    commands.append(" ").append(Word(command->name));
    for (const TOptionGroup& group : command->options) {
      for (const TOption& option : group.options) {
        if (!option.value.empty()) valued.insert(std::string(Word(option.name)));
      }
    }
  }
  std::string valuedPattern;
  for (const std::string& name : valued) valuedPattern += (valuedPattern.empty() ? "" : "|") + name;

  // The loop skips the word after a valued option so that it is not counted as an operand: with
  // "quillmox-cli --dir /x send a" before the cursor, dir is /x, command is send and operands is
  // 1. The --dir patterns stand before the common one, so its value is kept. The records helper
  // reads from a process substitution, not a pipe, because a loop in a pipe would fill COMPREPLY
  // in a subshell and lose it. The substr(1) drops the leading blank of the command list and needs
  // at least one command.
  std::string out =
      "# bash completion for quillmox-cli                         -*- shell-script -*-\n"
      "# Written by quillmox-cli-docs from the command tables of quillmox-cli.\n"
      "\n"
      "# The names of the saved records (of the --dir given on the line), quoted for the shell.\n"
      "_quillmox_cli_records() {\n"
      "  local program=$1 dir=$2 name quoted\n"
      "  [[ $program == \"~/\"* ]] && program=$HOME/${program#\"~/\"}\n"
      "  [[ $dir == \"~/\"* ]] && dir=$HOME/${dir#\"~/\"}\n"
      "  local -a args=()\n"
      "  [[ -n $dir ]] && args=(--dir \"$dir\")\n"
      "  while IFS= read -r name; do\n"
      "    quoted=$(printf '%q' \"$name\")\n"
      "    [[ $quoted == \"$cur\"* ]] && COMPREPLY+=(\"$quoted\")\n"
      "  done < <(\"$program\" \"${args[@]}\" list 2>/dev/null)\n"
      "}\n"
      "\n"
      "_quillmox_cli() {\n"
      "  local cur prev words cword split\n"
      "  _init_completion -s || return\n"
      "\n"
      "  # The command word, the --dir given so far and how many operands stand before the cursor.\n"
      "  local i command= dir= operands=0\n"
      "  for ((i = 1; i < cword; i++)); do\n"
      "    case ${words[i]} in\n"
      "      --dir) ((i + 1 < cword)) && dir=${words[i + 1]}; ((i++)) ;;\n"
      "      --dir=*) dir=${words[i]#--dir=} ;;\n"
      "      " +
      valuedPattern +
      ") ((i++)) ;;\n"
      "      -*) ;;\n"
      "      *) if [[ -z $command ]]; then command=${words[i]}; else ((operands++)); fi ;;\n"
      "    esac\n"
      "  done\n"
      "\n"
      "  case $command in\n"
      "    '')\n" +
      ValueCases(ProgramOptions()) +
      "      [[ $split == true ]] && return\n"
      "      COMPREPLY=($(compgen -W '" +
      OptionNames(ProgramOptions()) + commands.substr(1) +
      "' -- \"$cur\"))\n"
      "      ;;\n";
  // These follow the '' case, which serves the line while no command word has been given; each
  // closes itself with ";;".
  for (const Command* command : Commands()) out += CommandCase(*command);
  out +=
      "  esac\n"
      "} &&\n"
      "  complete -F _quillmox_cli quillmox-cli\n";
  return out;
}

}  // namespace quillmox::cli
