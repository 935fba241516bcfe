// quillmox-cli's --method offers the rows of the core's method table, with their help lines, and
// takes exactly them: read from the help of the running program, and tried on its command line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/request/Methods.h"
#include "core/text/AsciiCase.h"

using namespace quillmox;

namespace {

struct TCliRun {
  int exitStatus = -1;
  std::string output;  // standard output
};

TCliRun RunCli(const std::string& arguments) {
  const std::string command = std::string("'") + QUILLMOX_CLI + "' " + arguments + " 2>/dev/null";
  TCliRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
  const int status = pclose(pipe);
  if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  return run;
}

// The choices listed under --method in `send --help`: each line indented past the option column,
// the name, then its text.
std::vector<std::pair<std::string, std::string>> MethodChoicesOfTheHelp(const std::string& help) {
  std::vector<std::pair<std::string, std::string>> choices;
  const std::string choiceIndent(23, ' ');
  bool inChoices = false;
  for (std::size_t start = 0; start < help.size();) {
    const std::size_t end = std::min(help.find('\n', start), help.size());
    const std::string line = help.substr(start, end - start);
    start = end + 1;
    if (line.starts_with("  --method ")) {
      inChoices = true;
    } else if (inChoices && line.starts_with(choiceIndent) && line[choiceIndent.size()] != ' ') {
      const std::size_t nameEnd = line.find(' ', choiceIndent.size());
      const std::size_t textStart = line.find_first_not_of(' ', nameEnd);
      choices.emplace_back(line.substr(choiceIndent.size(), nameEnd - choiceIndent.size()),
                           textStart == std::string::npos ? std::string() : line.substr(textStart));
    } else if (inChoices) {
      break;
    }
  }
  return choices;
}

}  // namespace

TEST(CliMethods, TheHelpListsTheRowsOfTheTableWithTheirHelpInOrder) {
  const TCliRun help = RunCli("send --help");
  ASSERT_EQ(help.exitStatus, 0);
  std::vector<std::pair<std::string, std::string>> table;
  table.reserve(request::kRequestMethods.size());
  for (const request::TRequestMethod& row : request::kRequestMethods) table.emplace_back(row.Name, row.Help);
  EXPECT_EQ(MethodChoicesOfTheHelp(help.output), table) << help.output;
}

TEST(CliMethods, EveryRowIsTakenAndNothingElse) {
  // --print-curl sends nothing, so the port needs no server.
  const std::string send = "send --url 'http://127.0.0.1:9/p?' --params a=1 --print-curl --method ";
  for (const request::TRequestMethod& row : request::kRequestMethods) {
    const std::string name(row.Name);
    const TCliRun run = RunCli(send + name);
    EXPECT_EQ(run.exitStatus, 0) << name;
    // The command puts the parameters where the row's rule does.
    const bool asBody = row.Body != request::TBodyRule::None;
    EXPECT_EQ(run.output.find("--data-binary 'a=1'") != std::string::npos, asBody) << run.output;
    EXPECT_EQ(run.output.find("curl 'http://127.0.0.1:9/p?a=1'") != std::string::npos, !asBody) << run.output;
    EXPECT_EQ(RunCli(send + text::LowerAscii(name)).exitStatus, 2) << name << ": the table's spelling only";
  }
  for (const char* other : {"TRACE", "''"}) EXPECT_EQ(RunCli(send + other).exitStatus, 2) << other;
}
