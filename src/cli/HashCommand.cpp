// quillmox-cli hash FILE...: the five-line report of each file that the main window shows for a
// dropped file (path, modification date, MD5, SHA-1, CRC-32), in UTF-8 with a blank line between
// reports. A directory or a file that cannot be read is reported on standard error; the others go on.
#include <clocale>
#include <ctime>
#include <string>

#include "cli/Command.h"
#include "core/crypto/FileHashes.h"

namespace quillmox::cli {

extern const Command kHashCommand;

namespace {

int RunHash(std::span<const std::string> args);

constexpr TOperand kFiles[] = {{"FILE", TCompletion::File, {}, true}};

constexpr TExample kHashExamples[] = {
    {"hash setup.exe setup.exe.sig", "the reports of both files, a blank line between them"},
};

}  // namespace

extern constinit const Command kHashCommand = {
    "hash",
    "MD5, SHA-1 and CRC-32 report of files",
    "hash FILE...",
    "Prints for each FILE, in turn, five lines: 文件：path, 日期：last modification (local time, the\n"
    "system's date and time format; the time is left out at midnight), MD5：, SHA1： and CRC32： in\n"
    "upper-case hex. A blank line separates the reports. An empty file has the digests of empty\n"
    "input. A directory, or a file that cannot be read, is named on standard error and the other\n"
    "files go on.",
    {},
    kFiles,
    {},
    "0 when every file was hashed, 1 when any could not be, 2 for a usage error.",
    kHashExamples,
    RunHash};

namespace {

std::string DateText(std::int64_t seconds) {
  const auto value = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (::localtime_r(&value, &local) == nullptr) return {};
  const bool midnight = local.tm_hour == 0 && local.tm_min == 0 && local.tm_sec == 0;
  char buffer[128];
  const std::size_t n = std::strftime(buffer, sizeof buffer, midnight ? "%x" : "%x %X", &local);
  return std::string(buffer, n);
}

int RunHash(std::span<const std::string> args) {
  if (args.empty()) throw UsageError("hash needs at least one FILE");
  // The system's date and time format, as the window shows them.
  std::setlocale(LC_TIME, "");
  bool allHashed = true;
  bool first = true;
  for (const std::string& name : args) {
    if (crypto::KindOfPath(name) == crypto::TPathKind::Directory) {
      WriteStandardError("\"" + name + "\" 是目录, 无法 Hash。\n");
      allHashed = false;
      continue;
    }
    crypto::TFileHashResult result;
    try {
      result = crypto::HashFile(name);
    } catch (const std::exception& error) {
      WriteStandardError("quillmox-cli hash: " + MessageForTerminal(error.what()) + "\n");
      allHashed = false;
      continue;
    }
    std::string report = first ? "" : "\n";
    first = false;
    report += "文件：" + name + "\n";
    report += "日期：" + DateText(result.ModifiedSeconds) + "\n";
    report += "MD5：" + result.Digests.MD5 + "\n";
    report += "SHA1：" + result.Digests.SHA1 + "\n";
    report += "CRC32：" + result.Digests.CRC32 + "\n";
    WriteStandardOutput(report);
  }
  return allHashed ? kExitOk : kExitFailure;
}

}  // namespace

}  // namespace quillmox::cli
