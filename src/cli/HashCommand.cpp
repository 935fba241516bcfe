// quillmox-cli hash FILE...: the five-line report of each file that the main window shows for a
// dropped file (path, modification date, MD5, SHA-1, CRC-32), in UTF-8 with a blank line between
// reports. A directory or a file that cannot be read is reported on standard error; the others go on.
#include <string>

#include "cli/Command.h"
#include "core/crypto/FileHashes.h"
#include "core/text/SystemDateText.h"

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

int RunHash(std::span<const std::string> args) {
  if (args.empty()) throw UsageError("hash needs at least one FILE");
  bool allHashed = true;
  bool first = true;
  // One buffer and one locale for all the files: made per file, they took most of a small file's time.
  crypto::TFileHasher hasher;
  const text::TSystemDateFormat dates;
  for (const std::string& name : args) {
    if (crypto::KindOfPath(name) == crypto::TPathKind::Directory) {
      WriteStandardError("\"" + name + "\" 是目录, 无法 Hash。\n");
      allHashed = false;
      continue;
    }
    crypto::TFileHashResult result;
    try {
      result = hasher.Hash(name);
    } catch (const std::exception& error) {
      WriteStandardError("quillmox-cli hash: " + MessageForTerminal(error.what()) + "\n");
      allHashed = false;
      continue;
    }
    std::string report = first ? "" : "\n";
    first = false;
    report += "文件：" + name + "\n";
    // The window's formatter: both show a file's date alike.
    report += "日期：" + MessageForTerminal(dates.Text(result.ModifiedSeconds)) + "\n";
    report += "MD5：" + result.Digests.MD5 + "\n";
    report += "SHA1：" + result.Digests.SHA1 + "\n";
    report += "CRC32：" + result.Digests.CRC32 + "\n";
    WriteStandardOutput(report);
  }
  return allHashed ? kExitOk : kExitFailure;
}

}  // namespace

}  // namespace quillmox::cli
