// One user action is one write of the profile file: on a file system that is full, a record saved
// or a constant renamed leaves the old file whole and says so, and a reader never sees a record
// half of one save and half of another.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "core/app/IniFile.h"
#include "core/records/Constants.h"
#include "core/records/Records.h"
#include "support/TempDir.h"

using namespace quillmox;
using quillmox::testing::ReadFileBytes;
using quillmox::testing::TempDir;
using quillmox::testing::WriteFileBytes;

namespace {

records::RequestRecord Record(const std::string& name, char fill, std::size_t size) {
  records::RequestRecord record;
  record.Name = name;
  record.Url = "http://h.test/" + std::string(1, fill);
  record.UserAgent = std::string(8, fill);
  record.Referer = std::string(8, fill);
  record.Parameters = std::string(size, fill);
  record.File = std::string(4, fill);
  record.Repeat = std::string(1, fill == 'a' ? '1' : '2');
  record.Headers = "X-Fill: " + std::string(4, fill);
  return record;
}

// Runs `body` in a child process whose writes fail past a few kilobytes: on a tmpfs of 64 KiB of
// its own when the process may mount one (root, in a mount namespace of its own), otherwise under
// a file-size limit of 48 KiB (writes past it fail with EFBIG). `body` is told which, and returns
// the child's exit status.
int WithFullDisk(const std::filesystem::path& dir,
                 const std::function<int(const std::filesystem::path&, bool tmpfs)>& body) {
  const pid_t child = fork();
  if (child == 0) {
    std::filesystem::path where = dir;
    if (geteuid() == 0 && unshare(CLONE_NEWNS) == 0 &&
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
      where = dir / "small";
      std::filesystem::create_directory(where);
      if (mount("tmpfs", where.c_str(), "tmpfs", 0, "size=64k") != 0) where = dir;
    }
    if (where == dir) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{rlim_t{48} * 1024, rlim_t{48} * 1024};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    _exit(body(where, where != dir));
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

bool SaysUnableToWrite(const std::function<void()>& save) {
  try {
    save();
  } catch (const std::runtime_error& error) {
    return std::string(error.what()).starts_with("Unable to write to");
  }
  return false;
}

}  // namespace

TEST(AtomicSave, AFailedSaveLeavesTheOldFileWholeAndSaysSo) {
  TempDir dir;
  const int status = WithFullDisk(dir.path(), [](const std::filesystem::path& where, bool tmpfs) {
    const app::TIniFile dve(where / "Dve.ini");
    records::WriteRecord(dve, Record("login", 'a', 100));
    records::WriteRecord(dve, Record("other", 'o', 100));
    const app::TIniFile config(where / "Config.ini");
    records::WriteConstant(config, "#tel#", "13800000000");
    records::WriteConstant(config, "#pad#", std::string(20000, 'p'));
    // What is left of the disk takes neither a new copy of Config.ini nor the new record.
    if (tmpfs) {
      struct statvfs room {};
      if (statvfs(where.c_str(), &room) != 0) return 10;
      const std::size_t free = room.f_bavail * room.f_frsize;
      if (free > std::size_t{12} * 1024)
        WriteFileBytes(where / "filler", std::string(free - std::size_t{8} * 1024, 'f'));
    }
    const std::string before = ReadFileBytes(where / "Dve.ini");
    if (!SaysUnableToWrite([&] { records::WriteRecord(dve, Record("login", 'b', 60000)); })) return 1;
    if (ReadFileBytes(where / "Dve.ini") != before) return 2;
    if (!tmpfs) return 0;  // a size limit lets a file of the same size be written again
    const std::string constantsBefore = ReadFileBytes(where / "Config.ini");
    if (!SaysUnableToWrite([&] { records::RenameConstant(config, "#pad#", "#padded#", std::string(20000, 'p')); })) {
      return 3;
    }
    if (ReadFileBytes(where / "Config.ini") != constantsBefore) return 4;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

TEST(AtomicSave, AReaderSeesOneSaveOrTheOther) {
  TempDir dir;
  const app::TIniFile dve(dir / "Dve.ini");
  records::WriteRecord(dve, Record("r", 'a', 64));
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 150; ++i) records::WriteRecord(dve, Record("r", i % 2 == 0 ? 'b' : 'a', 64));
    done = true;
  });
  int mixed = 0;
  int reads = 0;
  while (!done || reads < 25) {
    const records::RequestRecord read = records::ReadRecord(dve, "r");
    const char fill = read.Parameters.empty() ? '?' : read.Parameters.front();
    const records::RequestRecord whole = Record("r", fill, 64);
    if (read.Url != whole.Url || read.UserAgent != whole.UserAgent || read.Parameters != whole.Parameters ||
        read.Repeat != whole.Repeat || read.Headers != whole.Headers) {
      ++mixed;
    }
    ++reads;
  }
  writer.join();
  EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
}
