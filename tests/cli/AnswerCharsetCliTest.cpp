// quillmox-cli send --mode auto against the test HTTP server: each answer of the charset table in
// the log as its text with the charset in the status line, in --json as text with its charset, and
// with --bytes as ANSI text whose four-byte sequences carry what code page 936 lacks.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "support/CharsetAnswers.h"
#include "support/LocalHttpServer.h"

using namespace quillmox;

namespace {

struct TCliRun {
  int exitStatus = -1;
  std::string output;  // standard output
};

TCliRun RunCli(const std::string& arguments) {
  const std::string command = std::string("'") + QUILLMOX_CLI + "' " + arguments + " 2>/dev/null";
  TCliRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, n);
  const int status = pclose(pipe);
  if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  return run;
}

// The line of the output that starts so, empty when none does.
std::string LineStarting(const std::string& output, const std::string& start) {
  for (std::size_t at = 0; at < output.size();) {
    const std::size_t end = std::min(output.find('\n', at), output.size());
    if (output.compare(at, start.size(), start) == 0) return output.substr(at, end - at);
    at = end + 1;
  }
  return {};
}

std::string SourceName(const std::string& source) {
  if (source == "Content-Type") return "content-type";
  if (source == "BOM") return "bom";
  if (source == "meta") return "meta";
  if (source == "猜测") return "guess";
  return source;
}

class AnswerCharsetCli : public ::testing::Test {
 protected:
  AnswerCharsetCli() {
    for (const auto& answers : {quillmox::testing::SixCharsetAnswers(), quillmox::testing::MoreCharsetAnswers()}) {
      for (const quillmox::testing::TCharsetAnswer& answer : answers) {
        server_.SetBytes(answer.Name, answer.Body, answer.ContentType);
        answers_.push_back(answer);
      }
    }
  }
  std::string Url(const std::string& name) const { return "'" + server_.Url("/bytes/" + name) + "'"; }

  quillmox::testing::TLocalHttpServer server_;
  std::vector<quillmox::testing::TCharsetAnswer> answers_;
};

TEST_F(AnswerCharsetCli, TheLogShowsEachAnswersText) {
  for (const quillmox::testing::TCharsetAnswer& answer : answers_) {
    const TCliRun run = RunCli("send --mode auto --url " + Url(answer.Name));
    EXPECT_EQ(run.exitStatus, 0) << answer.What;
    EXPECT_EQ(LineStarting(run.output, "【返回】"), "【返回】" + answer.Utf8) << answer.What;
    EXPECT_TRUE(
        LineStarting(run.output, "【状态】").ends_with(" · 编码 " + answer.Charset + "（" + answer.Source + "）"))
        << answer.What << ": " << LineStarting(run.output, "【状态】");
  }
}

TEST_F(AnswerCharsetCli, JsonGivesTheBodyAsTextWithItsCharset) {
  for (const quillmox::testing::TCharsetAnswer& answer : answers_) {
    const TCliRun run = RunCli("send --mode auto --json --url " + Url(answer.Name));
    EXPECT_EQ(run.exitStatus, 0) << answer.What;
    const nlohmann::json send = nlohmann::json::parse(run.output.substr(0, run.output.find('\n')));
    EXPECT_EQ(send["body"], answer.Utf8) << answer.What;
    EXPECT_EQ(send["body_base64"], false) << answer.What;
    EXPECT_EQ(send["charset"], answer.Charset) << answer.What;
    EXPECT_EQ(send["charset_source"], SourceName(answer.Source)) << answer.What;
  }
}

// A body that is no text stays base64; without --mode auto the object is what it always was.
TEST_F(AnswerCharsetCli, JsonKeepsBase64ForBinaryBodiesAndTheOtherModesAsTheyWere) {
  server_.SetBytes("png", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), "image/png");
  server_.SetBytes("nul", std::string("a\0b", 3), "text/plain");
  for (const char* name : {"png", "nul"}) {
    const TCliRun run = RunCli("send --mode auto --json --url " + Url(name));
    const nlohmann::json send = nlohmann::json::parse(run.output.substr(0, run.output.find('\n')));
    EXPECT_EQ(send["body_base64"], true) << name;
    EXPECT_TRUE(send["charset"].is_null()) << name;
  }
  const TCliRun run = RunCli("send --json --url " + Url("gbk-header"));
  const nlohmann::json send = nlohmann::json::parse(run.output.substr(0, run.output.find('\n')));
  EXPECT_EQ(send["body_base64"], true);  // GBK is no UTF-8: base64, as before
  EXPECT_FALSE(send.contains("charset"));
  EXPECT_FALSE(send.contains("charset_source"));
}

// The log's own bytes: hangul, which code page 936 lacks, as GB18030 four-byte sequences.
TEST_F(AnswerCharsetCli, RawBytesCarryFourByteSequences) {
  const TCliRun run = RunCli("send --mode auto --bytes --url " + Url("euc-kr"));
  const std::string hangul =
      "\x83\x36\x84\x33\x82\x37\xF4\x30\x83\x32\xEB\x35\x20\x83\x35\x9A\x33\x83\x32\x9D\x31\x83\x35\xBE\x37";
  EXPECT_NE(run.output.find("\xA1\xBE\xB7\xB5\xBB\xD8\xA1\xBF" + hangul + "\r\n"), std::string::npos);
}

}  // namespace
