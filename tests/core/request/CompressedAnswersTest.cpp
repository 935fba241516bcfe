// A compressed answer is whole only when its stream ends: one cut short (by its Content-Length, by
// the connection closing, or a gzip stream without its trailer) is a failure that says so, where
// the decompressor alone would give a shorter answer without complaint.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/request/MyQQ.h"
#include "core/request/SendReport.h"
#include "core/text/AnsiText.h"
#include "support/CaptureServer.h"
#include "support/LocalHttpServer.h"

using namespace quillmox;
namespace support = quillmox::testing;
using request::TMyQQ;
using request::TSendFailure;
using ::testing::HasSubstr;

namespace {

std::string Text() {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + " of a compressed answer\n";
  return text;
}

struct TEncoded {
  std::string name;  // Content-Encoding
  std::string bytes;
};

std::vector<TEncoded> Encodings() {
  const std::string text = Text();
  return {{"gzip", support::Deflated(text, 15 + 16)},
          {"deflate", support::Deflated(text, 15)},
          {"deflate", support::Deflated(text, -15)},  // raw deflate, as some servers send it
          {"br", support::Brotli(text)},
          {"gzip, br", support::Brotli(support::Deflated(text, 15 + 16))}};
}

std::string WithLength(const std::string& encoding, const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Encoding: " + encoding + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

// Closed by the server after the body, with no length: the end of the connection ends the body.
std::string CloseDelimited(const std::string& encoding, const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-Encoding: " + encoding + "\r\n\r\n" + body;
}

}  // namespace

TEST(CompressedAnswers, AWholeStreamIsDecoded) {
  for (const TEncoded& e : Encodings()) {
    for (const std::string& answer : {WithLength(e.name, e.bytes), CloseDelimited(e.name, e.bytes)}) {
      support::TCaptureServer server(answer);
      TMyQQ session(nullptr, nullptr);
      EXPECT_EQ(session.Get(server.Url("/")), Text()) << e.name << " " << session.LastResult().Reason;
      EXPECT_TRUE(session.LastResult().Ok) << e.name;
      std::string streamed;
      EXPECT_TRUE(session.GetStream(server.Url("/"), streamed)) << e.name;
      EXPECT_EQ(streamed, Text()) << e.name;
    }
  }
}

TEST(CompressedAnswers, AStreamCutShortIsAFailure) {
  for (const TEncoded& e : Encodings()) {
    const std::string half = e.bytes.substr(0, e.bytes.size() / 2);
    std::vector<std::string> answers = {WithLength(e.name, half), CloseDelimited(e.name, half)};
    // A gzip stream whose data is all there but whose trailer (CRC and length) is not.
    if (e.name == "gzip") answers.push_back(WithLength(e.name, e.bytes.substr(0, e.bytes.size() - 8)));
    for (const std::string& answer : answers) {
      support::TCaptureServer server(answer);
      TMyQQ session(nullptr, nullptr);
      EXPECT_EQ(session.Get(server.Url("/")), "") << e.name;
      const request::TSendResult& result = session.LastResult();
      EXPECT_FALSE(result.Ok) << e.name;
      EXPECT_EQ(result.Failure, TSendFailure::CompressedCutShort) << e.name;
      EXPECT_EQ(result.Status, 200) << e.name;
      EXPECT_EQ(text::AnsiToUtf8(request::FailureCause(result)),
                "返回内容不完整：" + e.name + " 压缩数据在结尾之前中断");
      std::string streamed;
      EXPECT_FALSE(session.GetStream(server.Url("/"), streamed)) << e.name;
    }
  }
}

TEST(CompressedAnswers, CorruptDataIsABadEncoding) {
  for (const TEncoded& e : Encodings()) {
    std::string corrupt = e.bytes;
    for (std::size_t i = 16; i < corrupt.size(); i += 7) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
    support::TCaptureServer server(WithLength(e.name, corrupt));
    TMyQQ session(nullptr, nullptr);
    EXPECT_EQ(session.Get(server.Url("/")), "") << e.name;
    EXPECT_EQ(session.LastResult().Failure, TSendFailure::BadContentEncoding) << e.name;
  }
}

TEST(CompressedAnswers, AnUnknownCodingPassesAsItCame) {
  support::TCaptureServer server(WithLength("zstd", "\x28\xB5\x2F\xFD"));
  TMyQQ session(nullptr, nullptr);
  EXPECT_EQ(session.Get(server.Url("/")), "\x28\xB5\x2F\xFD");
  EXPECT_TRUE(session.LastResult().Ok);
}
