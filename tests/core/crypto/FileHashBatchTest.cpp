// Many files hashed side by side: every file is reported once, in the order given, with what
// hashing it alone gives (digests, size, date), a directory as one and a failure as its exception,
// however many threads hash them; and a report that throws ends the batch.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/app/Stream.h"
#include "core/crypto/FileHashBatch.h"
#include "support/RandomBytes.h"
#include "support/TempDir.h"

using namespace quillmox;
using namespace quillmox::crypto;
using quillmox::testing::RandomBytes;
using quillmox::testing::TempDir;
using quillmox::testing::WriteFileBytes;

namespace {

// More files than the batch lets wait for their report, of sizes up to two long ones, with a
// directory and a missing file among them.
std::vector<std::string> MixedFiles(const TempDir& dir) {
  std::vector<std::string> paths;
  for (unsigned i = 0; i < 600; ++i) {
    const std::size_t size = i == 7 || i == 300 ? static_cast<std::size_t>(kThreadedHashFrom) + i : (i * 97) % 9000;
    const auto path = dir / ("f" + std::to_string(i));
    WriteFileBytes(path, RandomBytes(size, i));
    paths.push_back(path.string());
  }
  std::filesystem::create_directory(dir / "folder");
  paths.insert(paths.begin() + 5, (dir / "folder").string());
  paths.insert(paths.begin() + 400, (dir / "missing").string());
  return paths;
}

}  // namespace

TEST(FileHashBatch, EveryFileIsReportedInOrderAsItIsHashedAlone) {
  TempDir dir;
  const std::vector<std::string> paths = MixedFiles(dir);
  for (const unsigned threads : {1U, 4U}) {
    std::size_t expected = 0;
    HashFilesInOrder(paths, threads, [&](std::size_t index, const TBatchEntry& entry) {
      ASSERT_EQ(index, expected++) << threads << " threads";
      const std::string& path = paths[index];
      if (path.ends_with("folder")) {
        EXPECT_TRUE(entry.Directory) << path;
        return;
      }
      EXPECT_FALSE(entry.Directory) << path;
      if (path.ends_with("missing")) {
        EXPECT_TRUE(entry.Failure) << path;
        EXPECT_THROW(std::rethrow_exception(entry.Failure), app::EFOpenError);
        return;
      }
      ASSERT_FALSE(entry.Failure) << path;
      const TFileHashResult alone = HashFile(path);
      EXPECT_EQ(entry.Result.Digests.MD5, alone.Digests.MD5) << path << ", " << threads << " threads";
      EXPECT_EQ(entry.Result.Digests.SHA1, alone.Digests.SHA1) << path;
      EXPECT_EQ(entry.Result.Digests.CRC32, alone.Digests.CRC32) << path;
      EXPECT_EQ(entry.Result.Size, alone.Size) << path;
      EXPECT_EQ(entry.Result.ModifiedSeconds, alone.ModifiedSeconds) << path;
      EXPECT_EQ(entry.Result.ModifiedNanoseconds, alone.ModifiedNanoseconds) << path;
    });
    EXPECT_EQ(expected, paths.size()) << threads << " threads";
  }
}

TEST(FileHashBatch, AReportThatThrowsEndsTheBatch) {
  TempDir dir;
  const std::vector<std::string> paths = MixedFiles(dir);
  for (const unsigned threads : {1U, 4U}) {
    std::size_t reports = 0;
    EXPECT_THROW(HashFilesInOrder(paths, threads,
                                  [&](std::size_t index, const TBatchEntry&) {
                                    ++reports;
                                    if (index == 10) throw std::runtime_error("standard output closed");
                                  }),
                 std::runtime_error)
        << threads << " threads";
    EXPECT_EQ(reports, 11U) << threads << " threads";
  }
}
