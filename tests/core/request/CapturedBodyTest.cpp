/*
 * Writes bodies of sizes around the in-memory limit through a writer and checks that they read
 * back unchanged, whether kept in memory or in a file. Append adds bytes, Restart discards them,
 * and Finish hands over the body and leaves the writer empty for another.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/request/CapturedBody.h"

namespace quillmox::request {
namespace {

// i * 31 alone repeats every 256 bytes; i / 4099 shifts the sequence by one every 4099 bytes, so
// blocks put back in the wrong order can show up.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + i / 4099) & 0xff);
  return bytes;
}

TEST(CapturedBody, KeepsEveryByteInMemoryOrInItsFile) {
  struct Case {
    std::size_t Size;
    bool InMemory;
  };
  for (const Case& c :
       {Case{0, true}, Case{17, true}, Case{TCapturedBody::kInMemoryBytes, true},
        Case{TCapturedBody::kInMemoryBytes + 1, false}, Case{3 * TCapturedBody::kInMemoryBytes + 5, false}}) {
    const std::string bytes = Pattern(c.Size);
    TCapturedBody::TWriter writer;
    // Pieces of uneven size, as a transfer hands them.
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t n = std::min<std::size_t>(16411 + at % 7, bytes.size() - at);
      writer.Append(std::string_view(bytes).substr(at, n));
      at += n;
    }
    const auto body = writer.Finish();
    EXPECT_EQ(body->Size(), c.Size);
    EXPECT_EQ(body->InMemory(), c.InMemory) << c.Size;
    EXPECT_EQ(body->All(), bytes) << c.Size;
    EXPECT_EQ(body->Read(c.Size / 2, 100), bytes.substr(c.Size / 2, 100));
    // Reading from the very end gives an empty string, not an error.
    EXPECT_EQ(body->Read(c.Size, 10), "");
    EXPECT_EQ(writer.Size(), 0U) << "a finished writer starts again";
  }
}

TEST(CapturedBody, RestartDropsTheHopBefore) {
  TCapturedBody::TWriter writer;
  // Ten bytes past the limit, so Restart must also undo the move out of memory.
  writer.Append(Pattern(TCapturedBody::kInMemoryBytes + 10));
  writer.Restart();
  writer.Append("final");
  const auto body = writer.Finish();
  EXPECT_TRUE(body->InMemory());
  EXPECT_EQ(body->All(), "final");
}

TEST(CapturedBody, AllRefusesMoreThanItsLimit) {
  const auto body = TCapturedBody::FromBytes("0123456789");
  EXPECT_EQ(body->Prefix(4), "0123");
  // The limit is inclusive: ten bytes fail at 9 and pass at 10.
  EXPECT_THROW((void)body->All(9), std::length_error);
  EXPECT_EQ(body->All(10), "0123456789");
}

}  // namespace
}  // namespace quillmox::request
