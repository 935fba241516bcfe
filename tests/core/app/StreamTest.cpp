/*
 * Exercises the memory and file streams through the same calls: Read and Write return how many
 * bytes they moved, while ReadBuffer and WriteBuffer turn a shortfall into an exception. The seek
 * checks follow one position through a series of calls, so an expected number depends on the lines
 * before it.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/app/Stream.h"
#include "support/TempDir.h"

namespace quillmox::app {
namespace {

using testing::TempDir;

TEST(MemoryStream, ReadWriteSeekWithTheThreeOrigins) {
  TMemoryStream stream;
  EXPECT_EQ(stream.Write("hello world", 11), 11);
  EXPECT_EQ(stream.Position(), 11);
  EXPECT_EQ(stream.Size(), 11);
  EXPECT_EQ(stream.Seek(0, soFromBeginning), 0);
  char buffer[32] = {};
  EXPECT_EQ(stream.Read(buffer, 5), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  // The position goes from 5 to 6, past the space, so the request for 32 bytes gets the 5 that
  // remain.
  EXPECT_EQ(stream.Seek(1, soFromCurrent), 6);
  EXPECT_EQ(stream.Read(buffer, 32), 5);
  EXPECT_EQ(std::string(buffer, 5), "world");
  EXPECT_EQ(stream.Read(buffer, 32), 0);
  EXPECT_EQ(stream.Seek(-5, soFromEnd), 6);
  // Writing past the end fills the gap with zero bytes.
  stream.Seek(13, soFromBeginning);
  stream.WriteBuffer("!", 1);
  EXPECT_EQ(stream.Bytes(), std::string("hello world\0\0!", 14));
  // Cutting to 5 bytes also pulls the position back from 14 to the new end.
  stream.SetSize(5);
  EXPECT_EQ(stream.Bytes(), "hello");
  EXPECT_EQ(stream.Position(), 5);
  stream.Seek(-1, soFromBeginning);
  EXPECT_EQ(stream.Read(buffer, 1), 0);
}

TEST(MemoryStream, ReadBufferDemandsTheWholeCount) {
  TMemoryStream stream(std::string("abc"));
  char buffer[8];
  try {
    stream.ReadBuffer(buffer, 4);
    ADD_FAILURE();
  } catch (const EReadError& error) {
    EXPECT_STREQ(error.what(), "Stream read error");
  }
  // The failed read may have moved the position, so the stream is rewound before the exact count
  // is tried.
  stream.Seek(0, soFromBeginning);
  EXPECT_NO_THROW(stream.ReadBuffer(buffer, 3));
}

TEST(FileStream, WritesReadsAndSeeksARealFile) {
  TempDir dir;
  const std::string file = (dir / "f.bin").string();
  {
    TFileStream out(file, TFileStream::Mode::Create);
    out.WriteBuffer("0123456789", 10);
    EXPECT_EQ(out.Size(), 10);
    EXPECT_EQ(out.Position(), 10);  // Size() leaves the position alone
  }
  TFileStream in(file, TFileStream::Mode::OpenRead);
  char buffer[16] = {};
  EXPECT_EQ(in.Seek(-4, soFromEnd), 6);
  EXPECT_EQ(in.Read(buffer, 16), 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(in.Seek(-2, soFromCurrent), 8);
  EXPECT_EQ(in.Write("x", 1), 0);  // opened for reading only
  EXPECT_THROW(in.WriteBuffer("x", 1), EWriteError);
}

TEST(FileStream, OpenErrorsNameTheFile) {
  TempDir dir;
  const std::string file = (dir / "missing.txt").string();
  try {
    TFileStream in(file, TFileStream::Mode::OpenRead);
    ADD_FAILURE();
  } catch (const EFOpenError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("Cannot open file \"" + file + "\". ", 0), 0u) << error.what();
  }
  // A plain read-only open of a directory succeeds on Linux, so the stream has to refuse it
  // itself.
  EXPECT_THROW(TFileStream(dir.path().string(), TFileStream::Mode::OpenRead), EFOpenError);
}

}  // namespace
}  // namespace quillmox::app
