/*
 * Runs the first-start helpers, the choice of program directory and the atomic file writer against
 * real directories, and checks what is left on disk as well as what is returned. Each test builds
 * its own TempDir trees, so no state passes between tests and their order does not matter. Whole
 * directory listings are compared where a stray file would be the failure to catch; the error
 * cases use paths whose parent is missing or is not a directory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <stdexcept>

#include "core/app/AtomicFile.h"
#include "core/app/ProgramDirectory.h"
#include "core/app/StartupFiles.h"
#include "core/resources/Resources.h"
#include "support/TempDir.h"

namespace quillmox::app {
namespace {

using quillmox::testing::ReadFileBytes;
using quillmox::testing::TempDir;
using quillmox::testing::WriteFileBytes;

// Gives names without their path and does not descend. The sort is needed because
// directory_iterator has no fixed order; comparing the whole list also exposes temporary files
// left beside the expected one.
std::vector<std::string> Entries(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(StartupFiles, FirstStartWritesOnlyDveIniFromTheResource) {
  TempDir dir;
  EXPECT_TRUE(WriteMissingDveIni(dir.path()));
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"Dve.ini"});
  EXPECT_EQ(ReadFileBytes(dir / "Dve.ini"), resources::Resource("DveIni"));
}

TEST(StartupFiles, ExistingDveIniIsLeftAsItIs) {
  TempDir dir;
  // The text ends without a line break, so even a rewrite that only tidied the file would show.
  WriteFileBytes(dir / "Dve.ini", "[mine]\r\nURL=x");
  EXPECT_FALSE(WriteMissingDveIni(dir.path()));
  EXPECT_EQ(ReadFileBytes(dir / "Dve.ini"), "[mine]\r\nURL=x");
}

TEST(StartupFiles, UnwritableDirectoryRaisesItsReason) {
  TempDir dir;
  // A regular file where the directory should be fails for every user, root included.
  WriteFileBytes(dir / "notadir", "");
  try {
    WriteMissingDveIni(dir / "notadir");
    FAIL() << "expected an error";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("Cannot create file"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("notadir/Dve.ini"), std::string::npos) << error.what();
  }
}

TEST(ProgramDirectory, WritableExecutableDirectoryIsUsed) {
  TempDir exe;
  TempDir data;
  EXPECT_EQ(ChooseProgramDirectory(exe.path(), data / "Quillmox"), exe.path());
  EXPECT_FALSE(std::filesystem::exists(data / "Quillmox"));
}

TEST(ProgramDirectory, UnwritableExecutableDirectoryFallsBackToUserData) {
  TempDir data;
  // access(W_OK) fails for a missing directory whoever runs the test.
  const auto chosen = ChooseProgramDirectory(data / "no-such-install-dir", data / "share" / "Quillmox");
  // Neither share nor Quillmox existed, so the fallback has to be created together with its
  // parent.
  EXPECT_EQ(chosen, data / "share" / "Quillmox");
  EXPECT_TRUE(std::filesystem::is_directory(chosen));
}

TEST(ProgramDirectory, InstalledProgramUsesUserDataEvenWhereItMayWrite) {
  // An install unpacked into a throw-away root, or run by root: its directory is writable.
  TempDir root;
  const auto bin = root / "usr" / "bin";
  std::filesystem::create_directories(bin);
  // The marker lies beside bin, not in it: usr/bin leads to usr/share/quillmox/installed. It has
  // to outweigh the fact that bin can be written.
  const auto marker = InstalledMarker(bin);
  EXPECT_EQ(marker, root / "usr" / "share" / "quillmox" / "installed");
  std::filesystem::create_directories(marker.parent_path());
  WriteFileBytes(marker, "installed\n");
  const auto chosen = ChooseProgramDirectory(bin, root / "home" / ".local" / "share" / "Quillmox");
  EXPECT_EQ(chosen, root / "home" / ".local" / "share" / "Quillmox");
  EXPECT_TRUE(std::filesystem::is_directory(chosen));
  // Also rules out a probe file left behind by a check for write access.
  EXPECT_EQ(Entries(bin), std::vector<std::string>{});
}

TEST(AtomicFile, ReplacesContentKeepsModeAndLeavesNoTemporaryFile) {
  TempDir dir;
  const auto file = dir / "Config.ini";
  // The first write creates the file; the mode is then set by hand, so the second write has to
  // take 0640 over from the file it replaces.
  WriteFileAtomically(file, "old");
  ::chmod(file.c_str(), 0640);
  WriteFileAtomically(file, "new content");
  EXPECT_EQ(ReadFileBytes(file), "new content");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"Config.ini"});
}

TEST(AtomicFile, WritesItsPiecesOneAfterAnother) {
  TempDir dir;
  const auto file = dir / "out.har";
  WriteFileAtomically(file, "old");
  // The empty piece adds nothing and must not end the output early.
  const std::vector<std::string> pieces = {"{\"log\": [", "", "1,\n2", "]}\n"};
  WriteFileAtomically(file, pieces);
  EXPECT_EQ(ReadFileBytes(file), "{\"log\": [1,\n2]}\n");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"out.har"});
}

TEST(AtomicFile, FailureLeavesTargetUntouched) {
  TempDir dir;
  EXPECT_THROW(WriteFileAtomically(dir / "missing-dir" / "x.ini", "data"), std::system_error);
  std::string bytes;
  EXPECT_FALSE(ReadWholeFile(dir / "missing-dir" / "x.ini", bytes));
}

}  // namespace
}  // namespace quillmox::app
