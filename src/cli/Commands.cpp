#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "cli/Command.h"
#include "core/text/AnsiText.h"

namespace quillmox::cli {

int RunConvert(std::span<const std::string> args);
std::string_view ConvertUsage();
int RunSend(std::span<const std::string> args);
int RunRun(std::span<const std::string> args);
int RunList(std::span<const std::string> args);
int RunExpand(std::span<const std::string> args);
extern const std::string_view kSendUsage, kRunUsage, kListUsage, kExpandUsage;
int RunHash(std::span<const std::string> args);
extern const std::string_view kHashUsage;

std::span<const Command> Commands() {
  static const Command commands[] = {
      {"convert", "run one text codec over standard input", ConvertUsage(), RunConvert},
      {"send", "send one request as the request form would", kSendUsage, RunSend},
      {"run", "send a saved record of Dve.ini", kRunUsage, RunRun},
      {"list", "list the saved records of Dve.ini", kListUsage, RunList},
      {"expand", "print the expanded URL and parameter string", kExpandUsage, RunExpand},
      {"hash", "MD5, SHA-1 and CRC-32 report of files", kHashUsage, RunHash},
  };
  return commands;
}

bool TArgumentReader::Next() {
  if (next_ >= args_.size()) return false;
  name_ = args_[next_++];
  inlineValue_.reset();
  if (name_.rfind("--", 0) == 0) {
    if (const auto eq = name_.find('='); eq != std::string::npos) {
      inlineValue_ = name_.substr(eq + 1);
      name_.resize(eq);
    }
  }
  return true;
}

std::string TArgumentReader::Value() {
  if (inlineValue_) return *inlineValue_;
  if (next_ >= args_.size()) throw UsageError(name_ + " needs a value");
  return args_[next_++];
}

std::string ReadStandardInput() {
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("Cannot read standard input");
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

namespace {
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("Cannot write standard output");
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

std::string MessageForTerminal(std::string_view ansi) { return text::AnsiToUtf8(ansi); }

}  // namespace quillmox::cli
