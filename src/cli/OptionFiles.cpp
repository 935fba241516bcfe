#include "cli/OptionFiles.h"

#include <unistd.h>

#include "cli/Command.h"
#include "core/app/InputFile.h"

namespace quillmox::cli {
namespace {

// The file's bytes, or standard input's when `path` is "-" and `dashIsInput`.
std::string ReadOptionFile(std::string_view option, const std::string& path, bool dashIsInput,
                           const app::TInputLimits& limits) {
  std::string bytes;
  try {
    if (dashIsInput && path == "-") return app::ReadInputDescriptor(STDIN_FILENO, "standard input", limits);
    if (app::ReadInputFile(path, limits, bytes)) return bytes;
  } catch (const app::EFileRefused& error) {
    throw UsageError(std::string(option) + ": " + MessageForTerminal(error.what()));
  }
  throw UsageError("cannot read " + std::string(option) + " " + path + ": no such file");
}

}  // namespace

std::string ParamsFileBytes(const std::string& path) {
  return ReadOptionFile("--params-file", path, true, {kMaxParamsFileBytes, std::nullopt});
}

std::string DataFileBytes(const std::string& path) {
  return ReadOptionFile("--data", path, true, {kMaxParamsFileBytes, std::nullopt});
}

std::string PasswordFileLine(const std::string& path) { return PasswordFileLine("--proxy-password-file", path); }

std::string PasswordFileLine(std::string_view option, const std::string& path) {
  const std::string bytes =
      ReadOptionFile(option, path, false, {kMaxPasswordFileBytes, std::chrono::milliseconds(kPasswordFileTimeLimit)});
  return bytes.substr(0, bytes.find_first_of("\r\n"));
}

}  // namespace quillmox::cli
