#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "core/text/ShellWords.h"

using namespace quillmox;

namespace {

void SplitBoth(std::string_view text) {
  for (const text::TShell shell : {text::TShell::Bash, text::TShell::Cmd}) {
    try {
      text::SplitShellCommand(text, shell);
    } catch (const text::EShellSyntaxError&) {
      // A command line the shell would not read as plain words.
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  SplitBoth(input);
  // The input's NUL-separated pieces as words: quoted for bash and read back, they are the same words.
  std::vector<std::string> words = {"curl"};
  std::size_t start = 0;
  while (start <= input.size() && words.size() < 16) {
    const std::size_t end = std::min(input.find('\0', start), input.size());
    words.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  std::string command = "curl";
  for (std::size_t i = 1; i < words.size(); ++i) {
    command += i % 3 == 0 ? " \\\n  " : i % 3 == 1 ? " " : "\t";
    command += text::BashQuote(words[i], (size & 1) != 0);
  }
  const text::TShellCommand read = text::SplitShellCommand(command, text::TShell::Bash);
  FUZZ_CHECK(read.Words == words);
  FUZZ_CHECK(read.EndedBy.empty());
  SplitBoth(command);
  return 0;
}
