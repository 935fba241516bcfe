// The 请求头 field's lines, the one header of --header, the values' check and the log's lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/request/ExtraHeaders.h"
#include "core/request/HeaderValue.h"
#include "core/text/AnsiText.h"
#include "support/GbkText.h"

using namespace quillmox;
using quillmox::testing::Gbk;
using request::EExtraHeaderError;
using request::TExtraHeader;

namespace {

// Turns the ANSI message back into UTF-8 so it can be compared with the literals here. Text that
// parses gives "accepted", which matches no wanted message; other exception types pass through and
// fail the test.
std::string RefusalOf(std::string_view text) {
  try {
    request::ParseExtraHeaders(text);
  } catch (const EExtraHeaderError& error) {
    return text::AnsiToUtf8(error.what());
  }
  return "accepted";
}

}  // namespace

TEST(ExtraHeaders, LinesOfNameAndValue) {
  const std::vector<TExtraHeader> expected = {
      {"Authorization", "Bearer #token#"}, {"X-Trace-Id", "a:b"}, {"X-Empty", ""}};
  EXPECT_EQ(request::ParseExtraHeaders("Authorization:  Bearer #token#\r\n\r\n  X-Trace-Id :a:b \t\nX-Empty:\r"),
            expected);
  EXPECT_TRUE(request::ParseExtraHeaders("").empty());
  EXPECT_TRUE(request::ParseExtraHeaders(" \r\n\t\n").empty());
  EXPECT_EQ(request::ParseExtraHeaders(Gbk("X-V: 中文")), (std::vector<TExtraHeader>{{"X-V", Gbk("中文")}}));
}

TEST(ExtraHeaders, RefusedLinesNameTheirNumberAndTheReason) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"X-A: 1\r\nno colon here", "请求头第 2 行“no colon here”缺少冒号：每行应为「名称: 值」"},
      {"\n\n: value", "请求头第 3 行的名称“”不是合法的请求头名称"},
      {"X A: 1", "请求头第 1 行的名称“X A”不是合法的请求头名称"},
      {Gbk("X-中文: 1"), "请求头第 1 行的名称“X-中文”不是合法的请求头名称"},
      {"host: other.test", "请求头第 1 行：Host 由程序按 URL 填写，不能自定"},
      {"X: 1\nContent-Length: 9", "请求头第 2 行：Content-Length 由程序按请求体计算，不能自定"},
      {"Transfer-Encoding: chunked",
       "请求头第 1 行：Transfer-Encoding 决定请求体的分段方式，由程序按请求体设定，不能自定"},
      {"X: 1\nte: trailers", "请求头第 2 行：TE 决定请求体的分段方式，由程序按请求体设定，不能自定"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(RefusalOf(text), message) << text;
}

TEST(ExtraHeaders, OneHeaderOfTheCommandLine) {
  EXPECT_EQ(request::ParseHeaderLine("X-A:  1 "), (TExtraHeader{"X-A", "1"}));
  // A second line is refused outright, not read as another header.
  EXPECT_THROW(request::ParseHeaderLine("X-A: 1\r\nX-B: 2"), EExtraHeaderError);
  EXPECT_THROW(request::ParseHeaderLine("X-A"), EExtraHeaderError);
  EXPECT_THROW(request::ParseHeaderLine("Host: h"), EExtraHeaderError);
}

TEST(ExtraHeaders, ExpandedValuesAreCheckedForLineBreaks) {
  EXPECT_NO_THROW(request::CheckExtraHeaderValues({{"X-A", "1"}}));
  try {
    request::CheckExtraHeaderValues({{"X-A", "1"}, {"X-B", "2\r\nX-Injected: 1"}});
    FAIL() << "accepted";
  } catch (const request::EHeaderValueError& error) {
    EXPECT_EQ(text::AnsiToUtf8(error.what()), "请求头 X-B的值含有换行符（CR 或 LF），不能作为请求头发送");
  }
  EXPECT_THROW(request::CheckHeaderValue("Referer", "a\nb"), request::EHeaderValueError);
  EXPECT_NO_THROW(request::CheckHeaderValue("Referer", "a b\t"));
  // Every other control byte too, and DEL; a tab and bytes of 0x80 and above may stand.
  for (const std::string& bad :
       {std::string("a\0b", 3), std::string("a\x01"), std::string("\x1F"), std::string("x\x7F")}) {
    try {
      request::CheckHeaderValue("Referer", bad);
      ADD_FAILURE() << "accepted a control byte";
    } catch (const request::EHeaderValueError& error) {
      EXPECT_EQ(text::AnsiToUtf8(error.what()), "Referer的值含有控制字符，不能作为请求头发送");
    }
  }
  EXPECT_NO_THROW(request::CheckHeaderValue("X", Gbk("值") + "\t\x80\xFF"));
}

TEST(ExtraHeaders, TheLogLeavesOutCredentials) {
  // The credential is 4 + 40 + 4 characters long. The log keeps the scheme word and four
  // characters at each end and counts the 40 between. The shorter ones, of 16 and 5 characters,
  // are hidden whole, because the ends would give away too much of them. The header name is
  // matched without regard to case.
  const std::string token(40, 'T');
  const std::vector<TExtraHeader> fields = {{"Authorization", "Bearer abcd" + token + "wxyz"},
                                            {"proxy-authorization", "Basic cXVpbGw6czNjcmV0"},
                                            {"Authorization", "short"},
                                            {"X-Trace", "visible"}};
  EXPECT_EQ(text::AnsiToUtf8(request::LoggedHeaderLines(fields)),
            "Authorization: Bearer abcd...wxyz（日志中已隐去 40 个字符）\r\n"
            "proxy-authorization: Basic （日志中已隐去 16 个字符）\r\n"
            "Authorization: （日志中已隐去 5 个字符）\r\n"
            "X-Trace: visible");
  EXPECT_EQ(request::ExtraHeaderText(fields).substr(0, 21), "Authorization: Bearer");
}
