// quillmox-cli hash FILE...: the five-line report of each file that the main window shows for a
// dropped file (path, modification date, MD5, SHA-1, CRC-32), in UTF-8 with a blank line between
// reports. A directory or a file that cannot be read is reported on standard error; the others go on.
#include <algorithm>
#include <exception>
#include <string>
#include <thread>

#include "cli/Command.h"
#include "core/crypto/FileHashBatch.h"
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
  if (args.empty()) throw UsageError("no FILE given");
  bool allHashed = true;
  bool first = true;
  // One locale for all the dates, made once: per date it took more time than a small file's digests.
  const text::TSystemDateFormat dates;
  // Small files side by side: a few threads keep the report ahead of md5sum's one pass, which
  // computes one digest where this computes three; more would wait for the report's writing.
  const unsigned threads = std::min(4U, std::max(1U, std::thread::hardware_concurrency()));
  crypto::HashFilesInOrder(args, threads, [&](std::size_t index, const crypto::TBatchEntry& entry) {
    const std::string& name = args[index];
    if (entry.Directory) {
      WriteErrorLine("hash", "\"" + name + "\" 是目录, 无法 Hash。");
      allHashed = false;
      return;
    }
    try {
      if (entry.Failure) std::rethrow_exception(entry.Failure);
    } catch (const std::exception& error) {
      WriteErrorLine("hash", MessageForTerminal(error.what()));
      allHashed = false;
      return;
    }
    const crypto::TFileHashResult& result = entry.Result;
    std::string report = first ? "" : "\n";
    first = false;
    report += "文件：" + name + "\n";
    // The window's formatter: both show a file's date alike.
    report += "日期：" + MessageForTerminal(dates.Text(result.ModifiedSeconds)) + "\n";
    report += "MD5：" + result.Digests.MD5 + "\n";
    report += "SHA1：" + result.Digests.SHA1 + "\n";
    report += "CRC32：" + result.Digests.CRC32 + "\n";
    WriteStandardOutput(report);
  });
  return allHashed ? kExitOk : kExitFailure;
}

}  // namespace

}  // namespace quillmox::cli
