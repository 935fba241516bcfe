/*
 * Checks the MD5 of files through a memory mapping, through a stream and through the automatic
 * choice between them. The paths agree on the files with content that both accept, but differ on
 * an empty file and at 2 GiB, where the mapping refuses and the stream takes over. Below that,
 * MD5Stream is tested on streams in memory for the position it has to restore, and the mapped
 * stream for its seeking, its refusal of writes and its errors when the file shrinks.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "core/app/FileDescriptor.h"
#include "core/app/Stream.h"
#include "core/crypto/MD5Hash.h"
#include "core/crypto/MemoryMappedFileStream.h"
#include "support/TempDir.h"

namespace quillmox::crypto {
namespace {

using testing::TempDir;
using testing::WriteFileBytes;

TEST(MD5FileHex, GivesTheRfc1321DigestsInUpperCaseThroughBothPaths) {
  TempDir dir;
  const struct {
    const char* text;
    const char* digest;
  } vectors[] = {
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const auto& v : vectors) {
    const std::string file = (dir / "vector.txt").string();
    WriteFileBytes(file, v.text);
    EXPECT_EQ(MD5FileHex(file), v.digest) << v.text;
    EXPECT_EQ(MD5FileHex(file, maMapped), v.digest) << v.text;
    EXPECT_EQ(MD5FileHex(file, maStream), v.digest) << v.text;
  }
}

TEST(MD5FileHex, ChunkBoundariesDoNotMatter) {
  TempDir dir;
  // Sizes around the 4096-byte mapped chunk and a streamed file of more than one 4 MiB chunk.
  for (const std::size_t size : {4095u, 4096u, 4097u, 3u * 4096u + 1u, 4u * 1024u * 1024u + 17u}) {
    std::string bytes(size, '\0');
    // i * 31 alone repeats every 256 bytes once cut to a byte, so the higher bits of the index are
    // mixed in: byte 0 is 0, byte 256 is 1 and byte 4096 is 16. Neighbouring 4096-byte chunks
    // therefore differ, and a chunk hashed twice or out of turn changes the digest.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31) ^ (i >> 8));
    const std::string file = (dir / "chunks.bin").string();
    WriteFileBytes(file, bytes);
    const std::string expected = DigestToUpperHex(MD5String(bytes));
    EXPECT_EQ(MD5FileHex(file, maMapped), expected) << size;
    EXPECT_EQ(MD5FileHex(file, maStream), expected) << size;
  }
}

TEST(MD5File, EmptyFileFailsToMapWithTheMappingName) {
  TempDir dir;
  const std::string file = (dir / "x.txt").string();
  WriteFileBytes(file, "");
  // The automatic choice does not fall back to the stream for an empty file: it fails with the
  // same mapping error.
  for (const auto access : {maAuto, maMapped}) {
    try {
      MD5FileHex(file, access);
      // Records the failure without leaving the test, so the loop still reaches the second access
      // mode.
      ADD_FAILURE() << "no error";
    } catch (const app::EFOpenError& error) {
      EXPECT_STREQ(error.what(), "Error creating file mapping object x.txt_MAPPED_FOR_MD5");
    }
  }
  // Streamed, an empty file gives no digest and no error.
  TMD5Digest digest{};
  // MD5File reports the lack of bytes by returning false, and MD5FileHex turns that into an empty
  // string. A file too large for maMapped gives an empty string as well, so the text form alone
  // does not tell the two apart.
  EXPECT_FALSE(MD5File(file, digest, maStream));
  EXPECT_EQ(MD5FileHex(file, maStream), "");
}

TEST(MD5File, MissingFileRaisesTheOpenErrorsOfEachPath) {
  TempDir dir;
  const std::string file = (dir / "missing.bin").string();
  try {
    MD5FileHex(file);
    ADD_FAILURE() << "no error";
  } catch (const app::EFOpenError& error) {
    EXPECT_EQ(std::string(error.what()), "Error opening " + file);
  }
  // For the stream only the exception type is pinned, not its wording.
  EXPECT_THROW(MD5FileHex(file, maStream), app::EFOpenError);
}

TEST(MD5File, MappingNameDropsTheDirectoryOnly) {
  EXPECT_EQ(MappingNameFor("/some/dir/x.txt"), "x.txt_MAPPED_FOR_MD5");
  EXPECT_EQ(MappingNameFor("plain.bin"), "plain.bin_MAPPED_FOR_MD5");
  // Nothing follows the last slash, so the suffix stands alone.
  EXPECT_EQ(MappingNameFor("dir/"), "_MAPPED_FOR_MD5");
}

TEST(MD5Stream, HashesTheWholeStreamAndKeepsItsPosition) {
  app::TMemoryStream stream(std::string("message digest"));
  // Starting at 5 must not shorten the input: the digest is that of all 14 bytes, which a chunk
  // size of 3 splits into four whole chunks and one of 2.
  stream.Seek(5, app::soFromBeginning);
  TMD5Digest digest{};
  ASSERT_TRUE(MD5Stream(stream, 3, digest));
  EXPECT_EQ(DigestToUpperHex(digest), "F96B697D7CB7938D525A2F31AAF161D0");
  EXPECT_EQ(stream.Position(), 5);
  // A position past the end is kept as well.
  stream.Seek(100, app::soFromBeginning);
  ASSERT_TRUE(MD5Stream(stream, 4096, digest));
  EXPECT_EQ(stream.Position(), 100);
}

TEST(MD5Stream, EmptyStreamLeavesDigestAndPositionAlone) {
  app::TMemoryStream stream;
  stream.Seek(7, app::soFromBeginning);
  TMD5Digest digest{};
  // Tells an untouched digest from a zeroed one and from the MD5 of no input, which begins with
  // D4.
  digest.fill(0xAB);
  EXPECT_FALSE(MD5Stream(stream, 4096, digest));
  EXPECT_EQ(digest[0], 0xAB);
  EXPECT_EQ(stream.Position(), 7);
}

// A stream whose reads fail after some bytes.
class FailingStream : public app::TMemoryStream {
 public:
  using TMemoryStream::TMemoryStream;
  // Fails by position: with chunks of 4 the read at 0 delivers four bytes, and the next one starts
  // at 4 and throws.
  std::int64_t Read(void* buffer, std::int64_t count) override {
    if (Position() >= 4) throw app::EReadError("Stream read error");
    return TMemoryStream::Read(buffer, count);
  }
};

TEST(MD5Stream, PutsThePositionBackWhenAReadFails) {
  FailingStream stream(std::string(10, 'z'));
  // 2 is neither the start of the stream nor the place of the failure, so only a real restore
  // brings it back.
  stream.Seek(2, app::soFromBeginning);
  TMD5Digest digest{};
  EXPECT_THROW(MD5Stream(stream, 4, digest), app::EReadError);
  EXPECT_EQ(stream.Position(), 2);
}

TEST(MemoryMappedStream, ReadsSeeksAndRefusesChanges) {
  TempDir dir;
  const std::string file = (dir / "m.bin").string();
  WriteFileBytes(file, "0123456789");
  TMemoryMappedReadOnlyFileStream stream(file, "m.bin_MAPPED_FOR_MD5");
  EXPECT_EQ(stream.Size(), 10);
  char buffer[16] = {};
  EXPECT_EQ(stream.Read(buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(stream.Seek(-3, app::soFromEnd), 7);
  // Asks for 16 bytes with 3 left: a short read is no error and returns what there was.
  EXPECT_EQ(stream.Read(buffer, 16), 3);
  EXPECT_EQ(std::string(buffer, 3), "789");
  EXPECT_EQ(stream.Seek(5, app::soFromCurrent), 15);  // never clamped
  EXPECT_EQ(stream.Read(buffer, 1), 0);
  // 15 - 20 = -5: a position before the start is accepted too, and reading there gives 0 bytes.
  EXPECT_EQ(stream.Seek(-20, app::soFromCurrent), -5);
  EXPECT_EQ(stream.Read(buffer, 1), 0);
  EXPECT_EQ(stream.Seek(3, 7), -5);  // an unknown origin leaves the position
  // Back to a valid position first, so that the 0 below comes from the negative count and not from
  // where the stream stands.
  stream.Seek(0, app::soFromBeginning);
  EXPECT_EQ(stream.Read(buffer, -1), 0);
  try {
    stream.Write("x", 1);
    ADD_FAILURE();
  } catch (const app::EWriteError& error) {
    EXPECT_STREQ(error.what(), "Could not write read only MapOfFile");
  }
  try {
    stream.SetSize(3);
    ADD_FAILURE();
  } catch (const EFSizeUnChangable& error) {
    EXPECT_STREQ(error.what(), "Could not change the read only MapOfFile's size.");
  }
}

// Another process cutting the file short under the stream: the read fails; a copy out of the view
// would have ended the process with SIGBUS.
TEST(MemoryMappedStream, AFileCutShortUnderItIsAReadErrorNotACrash) {
  TempDir dir;
  const std::string file = (dir / "cut.bin").string();
  WriteFileBytes(file, std::string(1 << 20, 'c'));
  TMemoryMappedReadOnlyFileStream stream(file, "cut.bin_MAPPED_FOR_MD5");
  std::string buffer(8192, '\0');
  EXPECT_EQ(stream.Read(buffer.data(), 4096), 4096);
  ASSERT_EQ(::truncate(file.c_str(), 5000), 0);
  try {
    // The stream stands at 4096 and the file now ends at 5000, so 904 of the 8192 bytes are still
    // there. They are not handed out as a short read, because the mapping was made for 1 MiB and
    // the missing rest has to be noticed.
    stream.Read(buffer.data(), 8192);
    ADD_FAILURE() << "a read past the new end succeeded";
  } catch (const app::EReadError& error) {
    EXPECT_EQ(std::string(error.what()), "Stream read error: \"" + file + "\" became shorter while it was read");
  }
  ASSERT_EQ(::truncate(file.c_str(), 0), 0);
  TMD5Digest digest;
  // With the file cut to nothing, MD5Stream has to pass the read error on and not return false as
  // it does for an empty stream.
  EXPECT_THROW(MD5Stream(stream, 4096, digest), app::EReadError);
}

// Files at the 2 GiB boundary, sparse (they take no disk space), ending in one "x" so a lost last
// byte shows. The expected digests were made by another program from the same bytes.
constexpr std::int64_t kLargestMappable = 2147483647;
constexpr const char* kDigestOfLargestMappable = "0D83A60C01D9DF343A70CF2127F697C1";
constexpr const char* kDigestOfSmallestStreamed = "7DD5D11431901DE78E5C7F742977CE84";

// The size must be at least 1: the single write goes to offset size - 1, which sets the length,
// and the gap before it reads as zeros.
std::string SparseFile(const TempDir& dir, std::int64_t size) {
  std::string file = (dir / ("sparse" + std::to_string(size))).string();
  const app::FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  // EXPECT and not ASSERT, since a fatal assertion needs a function that returns void.
  EXPECT_TRUE(fd);
  EXPECT_EQ(::pwrite(fd.get(), "x", 1, size - 1), 1);
  return file;
}

TEST(MD5FileBoundary, LargestMappableFileIsMapped) {
  TempDir dir;
  const std::string file = SparseFile(dir, kLargestMappable);
  // The limit is inclusive: 2147483647 bytes still map, one more does not.
  EXPECT_FALSE(FileTooLargeToBeMapped(file));
  EXPECT_EQ(MD5FileHex(file, maAuto), kDigestOfLargestMappable);
}

TEST(MD5FileBoundary, LargestMappableFileStreamedGivesTheSameDigest) {
  TempDir dir;
  EXPECT_EQ(MD5FileHex(SparseFile(dir, kLargestMappable), maStream), kDigestOfLargestMappable);
}

TEST(MD5FileBoundary, FileOf2GiBIsStreamedAndRefusedByTheMapping) {
  TempDir dir;
  const std::string file = SparseFile(dir, kLargestMappable + 1);
  EXPECT_TRUE(FileTooLargeToBeMapped(file));
  try {
    TMD5Digest digest{};
    MD5File(file, digest, maMapped);
    ADD_FAILURE() << "mapped";
  } catch (const EMD5HashFileSizeIsTooLargeToBeMapped& error) {
    EXPECT_EQ(std::string(error.what()),
              "The file is large than 2 GBytes, so that could not be mapped in memory.\r\n" + file);
  }
  EXPECT_EQ(MD5FileHex(file, maMapped), "");  // the hash error is caught there
  // The mapping refuses this size, so a digest here shows that the automatic choice went to the
  // stream.
  EXPECT_EQ(MD5FileHex(file, maAuto), kDigestOfSmallestStreamed);
}

}  // namespace
}  // namespace quillmox::crypto
