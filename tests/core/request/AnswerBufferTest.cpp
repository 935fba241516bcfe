// The answer buffer joins exactly the bytes it was given, whatever the pieces, the blocks and the
// room reserved ahead; and the session's bodies (its own and a sink's) are the bytes the server
// sent, for every way an answer tells where it ends.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/request/AnswerBuffer.h"
#include "core/request/MyQQ.h"
#include "support/CaptureServer.h"
#include "support/LocalHttpServer.h"

using namespace quillmox;
namespace support = quillmox::testing;
using request::TAnswerBuffer;
using request::TAnswerBufferSizes;

namespace {

// Bytes of every value, with a counter now and then, so that a piece out of place or lost shows.
std::string Body(std::size_t size) {
  std::string body;
  body.reserve(size + 32);
  for (std::size_t i = 0; body.size() < size; ++i) {
    if (i % 1000 == 0) body += "[" + std::to_string(i) + "]";
    body += static_cast<char>(i * 7 % 256);
  }
  body.resize(size);
  return body;
}

// The body in pieces of random sizes from 1 to `largest`.
std::vector<std::string> Pieces(const std::string& body, std::size_t largest, std::mt19937& random) {
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < body.size();) {
    const std::size_t size = std::uniform_int_distribution<std::size_t>(1, largest)(random);
    pieces.push_back(body.substr(at, size));
    at += size;
  }
  return pieces;
}

}  // namespace

TEST(AnswerBuffer, JoinsTheBytesAppendedAcrossEveryBoundary) {
  struct Case {
    const char* name;
    std::string front;
    TAnswerBufferSizes sizes;
    std::size_t bodyBytes;
    std::optional<std::size_t> expected;  // what Expect is told, if anything
  };
  const Case cases[] = {
      {"empty", "", {16, 64}, 0, std::nullopt},
      {"within the string", "marks", {16, 64}, 16, std::nullopt},
      {"into blocks", "marks", {16, 64}, 1000, std::nullopt},
      {"blocks of one byte", "", {0, 1}, 300, std::nullopt},
      {"exact room", "marks", {16, 64}, 1000, 1000},
      {"room too small", "marks", {16, 64}, 1000, 100},
      {"room too large", "marks", {16, 64}, 1000, 5000},
      {"room for nothing", "", {16, 64}, 1000, 0},
      {"default sizes", "marks", {}, (std::size_t{9} << 20) + 77, std::nullopt},
  };
  std::mt19937 random(20240611);
  for (const Case& c : cases) {
    const std::string body = Body(c.bodyBytes);
    for (const std::size_t largest : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{1} << 17}) {
      if (largest == 1 && c.bodyBytes > 100000) continue;
      SCOPED_TRACE(std::string(c.name) + ", pieces up to " + std::to_string(largest));
      TAnswerBuffer buffer(c.front, c.sizes);
      if (c.expected) buffer.Expect(*c.expected);
      for (const std::string& piece : Pieces(body, largest, random)) EXPECT_TRUE(buffer.Append(piece));
      EXPECT_EQ(buffer.BodySize(), body.size());
      EXPECT_TRUE(buffer.Take() == c.front + body);
      EXPECT_EQ(buffer.Take(), "");  // the front went with the first
    }
  }
}

TEST(AnswerBuffer, RestartDropsTheBodyAndKeepsTheFront) {
  for (const std::size_t first : {std::size_t{10}, std::size_t{1000}}) {
    TAnswerBuffer buffer("marks", {16, 64});
    buffer.Append(std::string(first, 'r'));
    buffer.Restart();
    EXPECT_EQ(buffer.BodySize(), 0u);
    const std::string body = Body(500);
    buffer.Append(body);
    EXPECT_EQ(buffer.Take(), "marks" + body);
  }
}

// Known length, chunked, closed by the server and compressed: the first is received into room
// reserved once, the others through blocks. The body is larger than the string grows by itself
// and spans several blocks.
class LargeAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.SetBytes("big", body_);
    closing_.emplace("HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n" + body_);
  }
  std::vector<std::string> Urls() const {
    return {server_.Url("/bytes/big"), server_.Url("/chunked/big"), closing_->Url("/"),
            server_.Url("/encoded/gzip/big")};
  }

  const std::string body_ = Body((std::size_t{17} << 20) + 12345);
  support::TLocalHttpServer server_;
  std::optional<support::TCaptureServer> closing_;
};

TEST_F(LargeAnswers, TheSessionsBodyIsTheBytesSent) {
  request::TMyQQ session(nullptr, nullptr);
  for (const std::string& url : Urls()) {
    SCOPED_TRACE(url);
    std::string answer;
    ASSERT_TRUE(session.GetStream(url, answer)) << session.LastResult().Reason;
    EXPECT_EQ(answer.size(), body_.size());
    EXPECT_TRUE(answer == body_);
  }
}

TEST_F(LargeAnswers, ASinksBodyIsTheBytesSentAndKeptOnceMore) {
  request::TMyQQOptions keeping;
  keeping.KeepAnswerBody = true;
  request::TMyQQ session(nullptr, nullptr, keeping);
  for (const std::string& url : Urls()) {
    SCOPED_TRACE(url);
    TAnswerBuffer buffer("marks");
    ASSERT_TRUE(session.RequestStream("GET", url, {}, buffer)) << session.LastResult().Reason;
    const std::string joined = buffer.Take();
    EXPECT_EQ(joined.size(), 5 + body_.size());
    EXPECT_TRUE(joined == "marks" + body_);
    EXPECT_TRUE(session.LastBody() == body_);
  }
}

// A Content-Length that promises more than comes is still a failure, one past the limit fails at
// the limit, and a length beside chunked framing is not the body's.
TEST(AnswerLengths, ALengthIsTrustedOnlyAsFarAsTheBytesBearItOut) {
  using request::TSendFailure;
  struct Case {
    const char* name;
    std::string answer;
    TSendFailure failure;
    std::string body;
  };
  const Case cases[] = {
      {"short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nonly this",
       TSendFailure::ConnectionLost, ""},
      {"past the limit",
       "HTTP/1.1 200 OK\r\nContent-Length: 2000000\r\nConnection: close\r\n\r\n" + std::string(2000000, 'x'),
       TSendFailure::AnswerTooLarge, ""},
      {"chunked beside a length",
       "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n"
       "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n",
       TSendFailure::None, "hello world"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::TCaptureServer server(c.answer);
    request::TMyQQOptions options;
    options.MaxAnswerBytes = 1 << 20;
    request::TMyQQ session(nullptr, nullptr, options);
    std::string answer;
    EXPECT_EQ(session.GetStream(server.Url("/"), answer), c.failure == TSendFailure::None);
    EXPECT_EQ(session.LastResult().Failure, c.failure) << session.LastResult().Reason;
    EXPECT_EQ(answer, c.body);
  }
}
