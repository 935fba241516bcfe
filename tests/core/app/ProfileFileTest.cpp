// Profile files on a shared desktop and in hostile hands: named pipes, devices and huge files are
// refused, links are written through, modes are kept or private, a read-only file stays as it is,
// writers in several processes lose nothing, and interrupted writes leave nothing behind for long.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <string>

#include "core/app/AtomicFile.h"
#include "core/app/IniFile.h"
#include "core/app/ProfileLock.h"
#include "core/app/RegularFile.h"
#include "core/app/StartupFiles.h"
#include "support/TempDir.h"

namespace quillmox::app {
namespace {

using quillmox::testing::ReadFileBytes;
using quillmox::testing::TempDir;
using quillmox::testing::WriteFileBytes;

mode_t ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode;
}

// Runs `body` in a child process that must finish within a few seconds: a call that would hang
// on a named pipe fails the test instead of stopping the suite. The child's exit status is
// body's result (0 for what the test expects).
int ExitStatusOfChild(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(10);
    int result = 99;
    try {
      result = body();
    } catch (...) {
      result = 98;
    }
    ::_exit(result);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// 0 when the call raises EFileRefused (a read) or "Unable to write to" (a write), 1 when it
// returns, 2 for any other exception.
int Refused(const std::function<void()>& call) {
  try {
    call();
    return 1;
  } catch (const EFileRefused&) {
    return 0;
  } catch (const std::runtime_error& error) {
    return std::string(error.what()).starts_with("Unable to write to ") ? 0 : 2;
  } catch (...) {
    return 2;
  }
}

TEST(ProfileFile, NamedPipesAndDevicesAreRefusedWithoutWaiting) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "Dve.ini").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir / "Config.ini");
  const TIniFile pipe(dir / "Dve.ini");
  const TIniFile device(dir / "Config.ini");
  const struct {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"read of a named pipe", [&] { pipe.ReadSections(); }},
      {"write to a named pipe", [&] { pipe.WriteString("s", "k", "v"); }},
      {"read through a link to /dev/zero", [&] { device.ReadSectionValues("s"); }},
      {"write through a link to /dev/zero", [&] { device.WriteString("s", "k", "v"); }},
      {"a key file that is a device",
       [] {
         std::string bytes;
         ReadRegularFile("/dev/zero", kMaxKeyFileBytes, bytes);
       }},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExitStatusOfChild([&] { return Refused(c.call); }), 0) << c.what;
  }
  EXPECT_TRUE(S_ISFIFO(ModeOf(dir / "Dve.ini")));
  EXPECT_TRUE(S_ISLNK(ModeOf(dir / "Config.ini")));
  try {
    pipe.ReadString("s", "k");
    FAIL() << "the pipe was read";
  } catch (const EFileRefused& error) {
    EXPECT_EQ(std::string(error.what()), "\"" + (dir / "Dve.ini").string() + "\" is not a regular file");
  }
}

TEST(ProfileFile, AFileLargerThanTheLimitIsRefused) {
  TempDir dir;
  const std::string file = "[s]\r\nk=" + std::string(991, 'v') + "\r\n";  // 1,000 bytes
  WriteFileBytes(dir / "x.ini", file);
  EXPECT_EQ(TIniFile(dir / "x.ini", 1000).ReadString("s", "k").size(), 991u);
  const TIniFile small(dir / "x.ini", 999);
  try {
    small.ReadString("s", "k");
    FAIL() << "the file was read";
  } catch (const EFileRefused& error) {
    EXPECT_EQ(std::string(error.what()), "\"" + (dir / "x.ini").string() + "\" is larger than 999 bytes");
  }
  EXPECT_THROW(small.WriteString("s", "k", "v"), std::runtime_error);
  EXPECT_EQ(ReadFileBytes(dir / "x.ini"), file);

  // The default limit, on a sparse file that costs no disk.
  const auto huge = dir / "huge.ini";
  WriteFileBytes(huge, "");
  std::filesystem::resize_file(huge, kMaxProfileFileBytes + 1);
  EXPECT_THROW(TIniFile(huge).ReadSections(), EFileRefused);
  std::filesystem::resize_file(huge, kMaxProfileFileBytes);
  EXPECT_TRUE(TIniFile(huge).ReadSections().empty());
  EXPECT_EQ(ByteCountText(kMaxProfileFileBytes), "64 MiB");
}

TEST(ProfileFile, ALinkIsWrittenThroughAndStaysALink) {
  TempDir dir;
  std::filesystem::create_directory(dir / "elsewhere");
  WriteFileBytes(dir / "elsewhere" / "real.ini", "[s]\r\na=1\r\n");
  ::chmod((dir / "elsewhere" / "real.ini").c_str(), 0640);
  std::filesystem::create_symlink("elsewhere/real.ini", dir / "Config.ini");
  const TIniFile ini(dir / "Config.ini");
  ini.WriteString("s", "b", "2");
  ini.DeleteKey("s", "a");
  EXPECT_TRUE(S_ISLNK(ModeOf(dir / "Config.ini")));
  EXPECT_EQ(ReadFileBytes(dir / "elsewhere" / "real.ini"), "[s]\r\nb=2\r\n");
  EXPECT_EQ(ModeOf(dir / "elsewhere" / "real.ini") & 07777, 0640u);
  EXPECT_EQ(ini.ReadString("s", "b"), "2");

  // A link that leads nowhere yet: the file is made where it points.
  std::filesystem::create_symlink("elsewhere/new.ini", dir / "Dve.ini");
  TIniFile(dir / "Dve.ini").WriteString("r", "URL", "x");
  EXPECT_TRUE(S_ISLNK(ModeOf(dir / "Dve.ini")));
  EXPECT_EQ(ReadFileBytes(dir / "elsewhere" / "new.ini"), "[r]\r\nURL=x\r\n");
}

TEST(ProfileFile, NewFilesArePrivateAndExistingOnesKeepTheirMode) {
  TempDir dir;
  const mode_t mask = ::umask(022);
  TIniFile(dir / "Config.ini").WriteString("s", "k", "v");
  EXPECT_EQ(ModeOf(dir / "Config.ini") & 07777, 0600u);
  EXPECT_TRUE(WriteMissingDveIni(dir.path()));
  EXPECT_EQ(ModeOf(dir / "Dve.ini") & 07777, 0600u);

  WriteFileBytes(dir / "shared.ini", "[s]\r\n");
  ::chmod((dir / "shared.ini").c_str(), 0664);
  TIniFile(dir / "shared.ini").WriteString("s", "k", "v");
  EXPECT_EQ(ModeOf(dir / "shared.ini") & 07777, 0664u);
  ::umask(mask);
}

TEST(ProfileFile, AReadOnlyFileIsNotReplaced) {
  TempDir dir;
  const auto path = dir / "Config.ini";
  WriteFileBytes(path, "[s]\r\nk=1\r\n");
  ::chmod(path.c_str(), 0444);
  const TIniFile ini(path);
  const struct {
    const char* what;
    std::function<void()> call;
  } changes[] = {
      {"write", [&] { ini.WriteString("s", "k", "2"); }},
      {"delete", [&] { ini.DeleteKey("s", "k"); }},
      {"erase", [&] { ini.EraseSection("s"); }},
  };
  for (const auto& c : changes) {
    try {
      c.call();
      ADD_FAILURE() << c.what << " succeeded";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), "Unable to write to " + path.string()) << c.what;
    }
  }
  EXPECT_EQ(ReadFileBytes(path), "[s]\r\nk=1\r\n");
  EXPECT_EQ(ModeOf(path) & 07777, 0444u);
  // What changes nothing needs no write.
  ini.WriteString("s", "k", "1");
  ini.DeleteKey("s", "missing");
}

// Two processes add 300 keys each to the same file at the same time; every key arrives.
TEST(ProfileFile, WritersInTwoProcessesLoseNothing) {
  TempDir dir;
  const auto path = dir / "Config.ini";
  constexpr int kKeys = 300;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = ::fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      try {
        const TIniFile ini(path);
        for (int i = 0; i < kKeys; ++i) ini.WriteString("s", "p" + std::to_string(c) + "k" + std::to_string(i), "v");
      } catch (...) {
        ::_exit(1);
      }
      ::_exit(0);
    }
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(TIniFile(path).ReadSection("s").size(), 2u * kKeys);
}

TEST(ProfileFile, StaleTemporaryFilesOfThisPatternAreRemoved) {
  TempDir dir;
  WriteFileBytes(dir / "Config.ini", "[s]\r\n");
  const char* stale[] = {".Config.ini.Ab3dE9", ".Config.ini.ABCDEF", ".Dve.ini.x0y1z2", ".Cookies.txt.Zz9Yy8"};
  const char* kept[] = {"Config.ini.backup",  ".Config.ini.abc",   ".Config.ini.abcdefg",
                        ".Config.ini.ab-d_f", ".Other.ini.Ab3dE9", "Config.ini"};
  for (const char* name : stale) WriteFileBytes(dir / name, std::string(1000, 'x'));
  for (const char* name : kept) WriteFileBytes(dir / name, "keep");
  std::filesystem::create_directory(dir / ".Dve.ini.DirDir");
  std::filesystem::create_symlink("Config.ini", dir / ".Config.ini.Lnk123");
  RemoveStaleProfileTemporaries(dir.path());
  for (const char* name : stale) EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
  for (const char* name : kept) EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
  EXPECT_TRUE(std::filesystem::is_directory(dir / ".Dve.ini.DirDir"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / ".Config.ini.Lnk123"));
  EXPECT_TRUE(IsTemporaryNameOf(std::filesystem::path(TemporaryNamePattern(dir / "Config.ini")).filename().string(),
                                "Config.ini"));
}

// Writers killed at random moments leave temporary files; the clean-up at the next start takes
// them all, and the file itself is whole.
TEST(ProfileFile, WhatKilledWritersLeftIsGoneAfterTheCleanUp) {
  TempDir dir;
  const auto path = dir / "Config.ini";
  std::string filler;
  for (int i = 0; i < 1000; ++i) filler += "f" + std::to_string(i) + "=" + std::string(200, 'f') + "\r\n";
  WriteFileBytes(path, "[s]\r\nn=0\r\n" + filler);
  std::mt19937 random(7);
  for (int round = 0; round < 10; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const TIniFile ini(path);
      for (long n = 1;; ++n) ini.WriteString("s", "n", std::to_string(n));
    }
    ::usleep(2000 + random() % 20000);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  RemoveStaleProfileTemporaries(dir.path());
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "Config.ini" || name == LockFileName(path)) << name;
  }
  const std::string n = TIniFile(path).ReadString("s", "n");
  EXPECT_EQ(ReadFileBytes(path), "[s]\r\nn=" + n + "\r\n" + filler);
}

}  // namespace
}  // namespace quillmox::app
