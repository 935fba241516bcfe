/*
 * Checks the MD5 code that works on memory: the one-call functions for texts, and the sequence of
 * MD5Init, any number of MD5Update calls and MD5Final over a TMD5Context. The context carries the
 * state, the bit count and the unfinished block from one update to the next, so the tests cut the
 * same input at many sizes and also look into its fields.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/crypto/md5.h"

namespace quillmox::crypto {
namespace {

struct Vector {
  const char* text;
  const char* digest;
};

// RFC 1321, appendix A.5.
constexpr Vector kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

TEST(Md5, TextHexGivesTheRfc1321SuiteInLowerCase) {
  for (const auto& v : kRfc1321) EXPECT_EQ(MD5TextHex(v.text), v.digest) << '"' << v.text << '"';
}

TEST(Md5, HashesTheAnsiBytesOfChineseText) {
  EXPECT_EQ(MD5TextHex("\xD6\xD0\xCE\xC4"), "bcce109775e8e1972e9f5fcda3e12895");  // 中文 in GBK
  // The same two characters in UTF-8 hash differently: the bytes are taken as given, with no
  // conversion before.
  EXPECT_NE(MD5TextHex("\xE4\xB8\xAD\xE6\x96\x87"), MD5TextHex("\xD6\xD0\xCE\xC4"));
  EXPECT_EQ(MD5TextHex(std::string("a\0b", 3)), MD5TextHex(std::string("a\0b", 3)));
  // A function that stopped at the zero byte would hash "a" in both cases.
  EXPECT_NE(MD5TextHex(std::string("a\0b", 3)), MD5TextHex("a"));
}

TEST(Md5, UpdateInAnyPiecesGivesTheSameDigest) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text.push_back(static_cast<char>(i * 7));
  const TMD5Digest whole = MD5String(text);
  // Sizes below, at and above the 64-byte block, so that pieces end inside a block, on its edge
  // and past it.
  for (const std::size_t piece : {1u, 3u, 55u, 56u, 63u, 64u, 65u, 127u, 129u}) {
    TMD5Context context;
    MD5Init(context);
    for (std::size_t at = 0; at < text.size(); at += piece) {
      // The last piece may be shorter: in pieces of 129, seven take 903 of the 1000 bytes and the
      // eighth has 97.
      const std::size_t n = std::min(piece, text.size() - at);
      MD5Update(context, text.data() + at, static_cast<std::uint32_t>(n));
    }
    EXPECT_EQ(MD5Final(context), whole) << piece;
  }
}

TEST(Md5, ContextCountsBitsLowWordFirstAndFinalWipesIt) {
  TMD5Context context;
  MD5Init(context);
  EXPECT_EQ(context.state[0], 0x67452301u);
  EXPECT_EQ(context.state[3], 0x10325476u);
  const std::string bytes(100, 'x');
  MD5Update(context, bytes.data(), 100);
  EXPECT_EQ(context.count[0], 800u);
  EXPECT_EQ(context.count[1], 0u);
  EXPECT_EQ(std::memcmp(context.buffer, bytes.data(), 36), 0);  // 100 - 64 bytes wait in the buffer
  // A count that carries into the high word.
  context.count[0] = 0xFFFFFFF8u;
  MD5Update(context, "y", 1);
  // 0xFFFFFFF8 plus the 8 bits of one byte wraps to 0, and the carry goes into the high word.
  EXPECT_EQ(context.count[0], 0u);
  EXPECT_EQ(context.count[1], 1u);
  MD5Final(context);
  const TMD5Context zero{};
  EXPECT_EQ(std::memcmp(&context, &zero, sizeof context), 0);
  // 88 bytes means no padding, whose content could upset the memcmp above.
  static_assert(sizeof(TMD5Context) == 16 + 8 + 64);
}

TEST(Md5, DigestRendering) {
  const TMD5Digest digest = MD5String("abc");
  EXPECT_EQ(digest[0], 0x90);
  EXPECT_EQ(digest[15], 0x72);
  EXPECT_EQ(DigestToLowerHex(digest), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5, RunsOnManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  // Each thread writes to its own element and the vector does not grow, so no lock is needed. The
  // counts are checked after the joins.
  std::vector<int> failures(8, 0);
  for (std::size_t t = 0; t < failures.size(); ++t) {
    threads.emplace_back([&failures, t] {
      for (int i = 0; i < 2000; ++i) {
        // 7 is the number of rows in kRfc1321 and has to follow it; with fewer rows the index
        // would run past the end.
        const auto& v = kRfc1321[i % 7];
        if (MD5TextHex(v.text) != v.digest) ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const int f : failures) EXPECT_EQ(f, 0);
}

}  // namespace
}  // namespace quillmox::crypto
