// Real servers read the request target as typed: PHP's query parser gets every field (a "#" in a
// value included, GBK bytes as GBK), and a strict parser accepts the request line.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/request/MyQQ.h"
#include "core/text/AnsiText.h"
#include "core/text/Hex.h"
#include "support/PhpServer.h"
#include "support/StrictHttpServer.h"

using namespace quillmox;
namespace support = quillmox::testing;
using request::TMyQQ;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Four bytes in GBK, D6 D0 CE C4, two for each character; the strict server's expected target
// spells them out.
const std::string kGbkChinese = text::Utf8ToAnsi("中文");
// Must stay below kGbkChinese, since globals of one source file are initialised in the order they
// are defined.
const std::string kQuery = "a=1822&b=5521&c=3&color=#fff&q=" + kGbkChinese + "&w=<x>|{y}";

// Hex keeps GBK bytes and marks such as "<" comparable as plain text: a=1822 becomes "get 61
// 31383232".
std::string GetLine(const std::string& name, const std::string& value) {
  return "get " + text::LowerHex(name) + " " + text::LowerHex(value);
}

// Only text ended by a newline counts as a line: "x\ny" gives just "x", and an empty answer gives
// no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
    lines.push_back(text.substr(from, end - from));
  }
  return lines;
}

}  // namespace

TEST(TargetPeers, PhpGetsEveryFieldOfTheQueryWithItsBytes) {
  support::TPhpServer php;
  TMyQQ session(nullptr, nullptr);
  const std::string answer = session.Get(php.Url("/t.php?" + kQuery));
  ASSERT_TRUE(session.LastResult().Ok) << session.LastResult().Reason << "\n" << php.Log();
  // ElementsAre fixes both the order and the number of fields, so a "#" that cut the query short
  // would show as missing q and w.
  EXPECT_THAT(Lines(answer), ElementsAre(GetLine("a", "1822"), GetLine("b", "5521"), GetLine("c", "3"),
                                         GetLine("color", "#fff"), GetLine("q", kGbkChinese), GetLine("w", "<x>|{y}")));
}

TEST(TargetPeers, AStrictParserAcceptsTheRequestLine) {
  support::TStrictHttpServer node;
  TMyQQ session(nullptr, nullptr);
  const std::string answer = session.Get(node.Url("/" + kGbkChinese + "?" + kQuery));
  EXPECT_TRUE(session.LastResult().Ok) << session.LastResult().Reason << "\n" << node.Log();
  EXPECT_THAT(node.Log(), Not(HasSubstr("refused")));
  // The separators "=" and "&" stay as they are, while "#" must arrive as %23 and each GBK byte as
  // its own escape.
  EXPECT_EQ(answer, "/%D6%D0%CE%C4?a=1822&b=5521&c=3&color=%23fff&q=%D6%D0%CE%C4&w=%3Cx%3E%7C%7By%7D");
}
