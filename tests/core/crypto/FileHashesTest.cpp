#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <random>
#include <string>

#include "core/app/Stream.h"
#include "core/crypto/FileHashes.h"
#include "core/crypto/MD5Hash.h"
#include "support/RandomBytes.h"
#include "support/TempDir.h"

using namespace quillmox;
using namespace quillmox::crypto;
using quillmox::testing::RandomBytes;
using quillmox::testing::TempDir;
using quillmox::testing::WriteFileBytes;

TEST(FileHashes, PublishedVectors) {
  const struct {
    std::string bytes;
    const char* md5;
    const char* sha1;
    const char* crc32;
  } cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709", "00000000"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72", "A9993E364706816ABA3E25717850C26C9CD0D89D", "352441C2"},
      {"123456789", "25F9E794323B453885F5181F1B624D0B", "F7C3BC1D808E04732ADF679965CCC34CA7AE3441", "CBF43926"},
      {std::string(1000000, 'a'), "7707D6AE4E027C70EEA2A935C2296F21", "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F",
       "DC25BFBC"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    const auto path = dir / "vector.bin";
    WriteFileBytes(path, c.bytes);
    const TFileHashResult result = HashFile(path.string());
    // A failure prints the size and not the bytes, since the last case is a million characters
    // long.
    EXPECT_EQ(result.Digests.MD5, c.md5) << c.bytes.size();
    EXPECT_EQ(result.Digests.SHA1, c.sha1) << c.bytes.size();
    EXPECT_EQ(result.Digests.CRC32, c.crc32) << c.bytes.size();
    EXPECT_EQ(result.Size, static_cast<std::int64_t>(c.bytes.size()));
    EXPECT_EQ(SHA1Hex(c.bytes), c.sha1);
    EXPECT_EQ(CRC32Hex(c.bytes), c.crc32);
  }
}

// Large enough for the threaded walk, with a last chunk that is not whole.
TEST(FileHashes, ThreadedPassAgreesWithDigestsOfTheBytesInMemory) {
  TempDir dir;
  const std::string bytes = RandomBytes(21 * 1024 * 1024 + 12345, 7);
  const auto path = dir / "large.bin";
  WriteFileBytes(path, bytes);
  // -1 lies below any byte count, so a first report of 0 is no step back, and a callback that
  // never ran fails the final comparison with the file size.
  std::atomic<std::int64_t> lastDone{-1};
  std::atomic<bool> backwards{false};
  TFileHashOptions options;
  options.Progress = [&](std::int64_t done, std::int64_t total) {
    EXPECT_EQ(total, static_cast<std::int64_t>(bytes.size()));
    // The comparison and the store are two steps, so the check relies on progress calls that do
    // not overlap. Reporting the same count twice is allowed.
    if (done < lastDone.load()) backwards = true;
    lastDone = done;
  };
  const TFileHashResult result = HashFile(path.string(), options);
  EXPECT_EQ(result.Digests.MD5, DigestToUpperHex(MD5String(bytes)));
  EXPECT_EQ(result.Digests.MD5, MD5FileHex(path.string(), maAuto));
  EXPECT_EQ(result.Digests.SHA1, SHA1Hex(bytes));
  EXPECT_EQ(result.Digests.CRC32, CRC32Hex(bytes));
  EXPECT_EQ(lastDone.load(), static_cast<std::int64_t>(bytes.size()));
  EXPECT_FALSE(backwards.load());
}

// One hasher's buffer holds what the file before left in it: every file must be hashed from its own
// bytes only, a short file after a long one, an empty one, one of two pieces, one past the size
// from which the digests get threads of their own, a file that reports no size.
TEST(FileHashes, OneHasherForManyFilesGivesWhatEachFileGivesAlone) {
  TempDir dir;
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const std::size_t sizes[] = {4096, 0, 1, kMiB + 3, 4096, 9 * kMiB + 1, 10, kMiB, 7};
  TFileHasher hasher;
  unsigned seed = 0;
  for (const std::size_t size : sizes) {
    const std::string bytes = RandomBytes(size, ++seed);
    const auto path = dir / ("file" + std::to_string(seed) + ".bin");
    WriteFileBytes(path, bytes);
    const TFileHashResult many = hasher.Hash(path.string());
    const TFileHashResult alone = HashFile(path.string());
    EXPECT_EQ(many.Digests.MD5, DigestToUpperHex(MD5String(bytes))) << size;
    EXPECT_EQ(many.Digests.SHA1, SHA1Hex(bytes)) << size;
    EXPECT_EQ(many.Digests.CRC32, CRC32Hex(bytes)) << size;
    EXPECT_EQ(many.Size, static_cast<std::int64_t>(size));
    EXPECT_EQ(many.Digests.MD5, alone.Digests.MD5) << size;
    EXPECT_EQ(many.Digests.SHA1, alone.Digests.SHA1) << size;
    EXPECT_EQ(many.Digests.CRC32, alone.Digests.CRC32) << size;
    EXPECT_EQ(many.ModifiedSeconds, alone.ModifiedSeconds) << size;
    EXPECT_EQ(many.ModifiedNanoseconds, alone.ModifiedNanoseconds) << size;
  }
  const std::string version = quillmox::testing::ReadFileBytes("/proc/version");
  EXPECT_EQ(hasher.Hash("/proc/version").Digests.SHA1, SHA1Hex(version));
  EXPECT_THROW(hasher.Hash((dir / "missing").string()), app::EFOpenError);
  // A failure leaves the hasher as good as before.
  WriteFileBytes(dir / "abc", "abc");
  EXPECT_EQ(hasher.Hash((dir / "abc").string()).Digests.SHA1, "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

// The file is cut short by another hand after the first piece has been hashed: the hash ends
// with a read error instead of SIGBUS, which would end the window with the user's log.
TEST(FileHashes, AFileCutShortWhileItIsHashedIsAReadErrorNotACrash) {
  TempDir dir;
  const auto path = dir / "shrinking.bin";
  WriteFileBytes(path, RandomBytes(std::size_t{64} * 1024 * 1024, 5));
  std::atomic<bool> cut{false};
  TFileHashOptions options;
  options.Progress = [&](std::int64_t, std::int64_t) {
    // exchange returns the old value, so the cut happens once even if calls come from several
    // threads. The new length is 5 * 1048576 + 17 = 5242897, the first number in the message
    // expected below.
    if (!cut.exchange(true)) {
      EXPECT_EQ(::truncate(path.c_str(), 5 * 1024 * 1024 + 17), 0);
    }
  };
  try {
    HashFile(path.string(), options);
    FAIL() << "the cut file was hashed";
  } catch (const app::EReadError& error) {
    EXPECT_EQ(std::string(error.what()), "Stream read error: \"" + path.string() +
                                             "\" became shorter while it was read (5242897 of 67108864 bytes)");
  }
  EXPECT_TRUE(cut.load());
}

// Files of /proc report a size of 0 and have content all the same.
// The kernel's files report no size (procfs) or a size larger than what they hold (sysfs: 4096 for
// a line of text); read to their end, they are hashed as md5sum hashes them, not taken for files cut
// while they were read.
TEST(FileHashes, FilesThatReportNoSizeOrAnEstimateAreReadToTheirEnd) {
  for (const char* path : {"/proc/version", "/sys/kernel/mm/transparent_hugepage/enabled"}) {
    struct stat info {};
    if (::stat(path, &info) != 0) continue;
    const std::string content = quillmox::testing::ReadFileBytes(path);
    ASSERT_FALSE(content.empty()) << path;
    ASSERT_NE(info.st_size, static_cast<off_t>(content.size())) << path << " reports its true size";
    std::int64_t lastDone = -1;
    std::int64_t lastTotal = -1;
    TFileHashOptions options;
    options.Progress = [&](std::int64_t done, std::int64_t total) {
      lastDone = done;
      lastTotal = total;
    };
    const TFileHashResult result = HashFile(path, options);
    EXPECT_EQ(result.Digests.SHA1, SHA1Hex(content)) << path;
    EXPECT_EQ(result.Digests.CRC32, CRC32Hex(content)) << path;
    EXPECT_EQ(result.Digests.MD5, DigestToUpperHex(MD5String(content))) << path;
    EXPECT_EQ(result.Size, static_cast<std::int64_t>(content.size())) << path;
    // The progress ends complete.
    EXPECT_EQ(lastDone, result.Size) << path;
    EXPECT_EQ(lastTotal, result.Size) << path;
  }
}

TEST(FileHashes, CancelStopsTheHashing) {
  TempDir dir;
  const auto path = dir / "large.bin";
  WriteFileBytes(path, RandomBytes(std::size_t{16} * 1024 * 1024, 3));
  // Set before the call, so the result does not depend on timing: the hashing has to look at the
  // flag at least once before it returns.
  std::atomic<bool> cancel{true};
  TFileHashOptions options;
  options.Cancel = &cancel;
  EXPECT_THROW(HashFile(path.string(), options), EFileHashCanceled);
}

TEST(FileHashes, RefusesWhatIsNoRegularFileAndKnowsDirectories) {
  TempDir dir;
  EXPECT_THROW(HashFile((dir / "missing").string()), app::EFOpenError);
  EXPECT_THROW(HashFile(dir.path().string()), app::EFOpenError);
  const auto fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A blocking open of a pipe for reading waits for a writer, and there is none here, so a mistake
  // would show as a hanging test.
  EXPECT_THROW(HashFile(fifo.string()), app::EFOpenError);  // and does not wait for a writer
  EXPECT_EQ(KindOfPath(dir.path().string()), TPathKind::Directory);
  EXPECT_EQ(KindOfPath(fifo.string()), TPathKind::Other);
  EXPECT_EQ(KindOfPath((dir / "missing").string()), TPathKind::Unreadable);
  WriteFileBytes(dir / "f", "x");
  EXPECT_EQ(KindOfPath((dir / "f").string()), TPathKind::RegularFile);
}

// A path far beyond 259 characters is used whole.
TEST(FileHashes, LongPathsAreUsedWhole) {
  TempDir dir;
  std::filesystem::path deep = dir.path();
  // Each name has 60 letters, within the usual limit for one component, and the six add 6 * 61 =
  // 366 characters with their separators. The file name brings 11 bytes more, so the temporary
  // directory must supply about 24 for the assertion below to hold.
  for (int i = 0; i < 6; ++i) deep /= std::string(60, static_cast<char>('a' + i));
  std::filesystem::create_directories(deep);
  const auto path = deep / "文件.txt";
  ASSERT_GT(path.string().size(), 400u);
  WriteFileBytes(path, "abc");
  EXPECT_EQ(HashFile(path.string()).Digests.SHA1, "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

TEST(FileHashes, ReportsTheModificationTime) {
  TempDir dir;
  const auto path = dir / "dated.bin";
  WriteFileBytes(path, "x");
  // The first entry is the access time, the second the modification time. They differ by 500
  // nanoseconds alone, so a result taken from the wrong one fails the last check.
  const struct timespec times[2] = {{1545024000, 0}, {1545024000, 500}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  const TFileHashResult result = HashFile(path.string());
  EXPECT_EQ(result.ModifiedSeconds, 1545024000);
  EXPECT_EQ(result.ModifiedNanoseconds, 500);
}
