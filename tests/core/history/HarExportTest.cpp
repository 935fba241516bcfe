/*
 * Checks the HAR (HTTP Archive) JSON made from sends kept in the history. Each table case alters a
 * plain successful capture, Stored writes it to a temporary history file and reads it back, and
 * HarEntry turns what comes back into JSON whose named fields are compared. The export is thus
 * tested on what the history keeps, body limit included, and not on the capture in memory.
 * Separate tests cover the absent comment, the local start time and the document around the
 * entries.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "HistoryCaptures.h"
#include "core/history/HarExport.h"
#include "core/text/Codecs.h"
#include "support/GbkText.h"
#include "support/TempDir.h"

namespace quillmox::history {
namespace {

using nlohmann::json;
using testing::Gbk;
using testing::MadeCapture;

// A fixed moment, so that no result depends on the clock. It is 08:00 in UTC, which the time zone
// test shows as 16:00 at +08:00.
const std::chrono::system_clock::time_point kNoon =
    std::chrono::system_clock::time_point(std::chrono::seconds(1800000000));
// Small enough that a case can pass it with a short body: of 100 bytes the first 64 are kept as
// text, while the reported size stays 100.
constexpr std::uint64_t kBodyLimit = 64;

// A send as the history gives it back: stored with a small body limit, then read.
THistoryEntry Stored(const request::TSendCapture& capture) {
  // Declared before the store, so it is destroyed after it and the database is closed before its
  // directory goes. The entry is returned by value and needs neither.
  const testing::TempDir dir;
  THistoryStore store(dir / kHistoryFileName, THistoryLimits{kBodyLimit});
  const std::int64_t id = store.Insert(capture);
  return store.Get(id).value();
}

// The length is given because the bytes hold NULs; built from the bare literal, the string would
// end after the first 8 bytes.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

// One row of the table: make changes the capture before it is stored, and fields lists only the
// parts of the entry that the case is about. nlohmann::json reads a braced list as an object when
// each element is a pair starting with a string, which is how the nested expected values below
// become objects or arrays of objects.
struct THarCase {
  const char* name;
  std::function<void(request::TSendCapture&)> make;
  std::vector<std::pair<const char*, json>> fields;  // JSON pointer, expected value
};

const THarCase kHarCases[] = {
    {"GbkUrlQueryAndCookies",
     [](request::TSendCapture& c) {
       // The path is stored as GBK bytes but must come out as UTF-8, since JSON text is UTF-8.
       // Query values stay percent-encoded, and "flag", which has no equals sign, still gives a
       // parameter with an empty value.
       c.Url = Gbk("http://127.0.0.1:1/搜索?q=%E4%B8%AD&page=2&flag");
       c.RequestHeaders = {{"Host", "127.0.0.1:1"}, {"Cookie", "sid=abc; theme=dark"}};
     },
     {{"/request/method", "GET"},
      {"/request/url", "http://127.0.0.1:1/搜索?q=%E4%B8%AD&page=2&flag"},
      {"/request/httpVersion", "HTTP/1.1"},
      {"/request/headers/1", {{"name", "Cookie"}, {"value", "sid=abc; theme=dark"}}},
      {"/request/queryString",
       {{{"name", "q"}, {"value", "%E4%B8%AD"}},
        {{"name", "page"}, {"value", "2"}},
        {{"name", "flag"}, {"value", ""}}}},
      {"/request/cookies", {{{"name", "sid"}, {"value", "abc"}}, {{"name", "theme"}, {"value", "dark"}}}},
      {"/request/headersSize", -1},
      {"/request/bodySize", 0},
      {"/response/status", 200},
      {"/response/content/text", "{\"status\":200}"},
      {"/response/content/size", 14},
      {"/cache", json::object()}}},
    {"Utf8JsonBody",
     [](request::TSendCapture& c) {
       c.Method = "POST";
       c.Request.ParamCharset = records::TParamCharset::Utf8;
       c.RequestHeaders = {{"Content-Type", "application/json"}};
       // Each of the two Chinese characters takes three bytes in UTF-8, and with the seven ASCII
       // characters that makes the expected bodySize of 13.
       c.RequestBody = "{\"名\":\"值\"}";
     },
     {{"/request/method", "POST"},
      {"/request/bodySize", 13},
      {"/request/postData", {{"mimeType", "application/json"}, {"text", "{\"名\":\"值\"}"}}}}},
    {"GbkFormBodyAndAnswer",
     [](request::TSendCapture& c) {
       c.Method = "POST";
       // No request headers are recorded in this case, so the MIME type in postData has to come
       // from the request's own ContentType; the JSON case above gives it as a header instead.
       c.Request.ContentType = "application/x-www-form-urlencoded";
       c.RequestBody = Gbk("name=张三");
       c.ContentType = "text/plain; charset=gbk";
       // The size counts the bytes received, two for each character in GBK, so it is 4 although
       // the exported UTF-8 text takes 6.
       c.Body = request::TCapturedBody::FromBytes(Gbk("你好"));
     },
     {{"/request/postData/mimeType", "application/x-www-form-urlencoded"},
      {"/request/postData/text", "name=张三"},
      {"/response/content/mimeType", "text/plain; charset=gbk"},
      {"/response/content/text", "你好"},
      {"/response/content/size", 4}}},
    {"BodyThatIsNoText",
     [](request::TSendCapture& c) {
       c.ContentType = "image/png";
       // Bytes that cannot be shown as text go out in base64 with the encoding named. The size is
       // still the 16 raw bytes, not the 24 characters of base64.
       c.Body = request::TCapturedBody::FromBytes(kPng);
     },
     {{"/response/content/encoding", "base64"},
      {"/response/content/text", text::Base64Encode(kPng)},
      {"/response/content/size", 16}}},
    {"BodyCutAtTheLimit",
     [](request::TSendCapture& c) { c.Body = request::TCapturedBody::FromBytes(std::string(100, 'x')); },
     {{"/response/content/size", 100},
      {"/response/content/text", std::string(kBodyLimit, 'x')},
      {"/comment", "正文超过历史正文上限，只保存了前 64 字节，原大小 100 字节"}}},
    {"RedirectsAndCookiesSet",
     [](request::TSendCapture& c) {
       c.Url = "http://127.0.0.1:1/a";
       // Status and headers belong to the last answer, while the URL stays the first one asked
       // for. The hops and the final URL have no place in the entry's fields and are told in its
       // comment, in the order they were followed.
       c.Hops = {{"http://127.0.0.1:1/a", 301}, {"http://127.0.0.1:1/b", 302}};
       c.FinalUrl = "http://127.0.0.1:1/c";
       c.Result.Status = 303;
       c.Result.ReasonPhrase = "See Other";
       // The two cookie headers differ in case and both must be found. Attributes that a cookie
       // does not carry are left out of its object instead of being written as false or empty.
       c.AnswerHeaders = {{"Location", "/d"},
                          {"Set-Cookie", "sid=1; Path=/; HttpOnly"},
                          {"set-cookie", "lang=zh; Domain=example.com; Secure; Expires=Wed, 01 Jan 2031 00:00:00 GMT"}};
     },
     {{"/request/url", "http://127.0.0.1:1/a"},
      {"/response/status", 303},
      {"/response/statusText", "See Other"},
      {"/response/redirectURL", "/d"},
      {"/response/cookies",
       {{{"name", "sid"}, {"value", "1"}, {"path", "/"}, {"httpOnly", true}},
        {{"name", "lang"},
         {"value", "zh"},
         {"domain", "example.com"},
         {"secure", true},
         {"expires", "Wed, 01 Jan 2031 00:00:00 GMT"}}}},
      {"/comment", "重定向 301 http://127.0.0.1:1/a\n重定向 302 http://127.0.0.1:1/b\n最后到 http://127.0.0.1:1/c"}}},
    {"HttpsPhases",
     [](request::TSendCapture& c) {
       c.FinalUrl = "https://127.0.0.1:1/";
       // The values are name lookup, connect, TLS, first byte and total. HAR counts TLS inside
       // connect, so connect is 3 + 5 = 8 and ssl repeats the 5; receive is what remains, 20 - 2 -
       // 3 - 5 - 7 = 3.
       c.Result.Times = {2, 3, 5, 7, 20};
     },
     {{"/timings",
       {{"blocked", -1}, {"dns", 2.0}, {"connect", 8.0}, {"ssl", 5.0}, {"send", 0}, {"wait", 7.0}, {"receive", 3.0}}},
      {"/time", 20.0}}},
    {"HttpPhasesHaveNoTls",
     [](request::TSendCapture& c) {
       c.Result.Times = {1, 2, 0, 4, 10};
     },
     {{"/timings/ssl", -1.0}, {"/timings/connect", 2.0}, {"/timings/receive", 3.0}, {"/time", 10.0}}},
    {"ConnectionFoundOpen",
     [](request::TSendCapture& c) {
       // A reused connection has no lookup, connect or TLS phase, and these zeros must become -1,
       // HAR's mark for a phase that does not apply. The library compares numbers by value, so -1
       // and -1.0 are equal here.
       c.Result.Times = {0, 0, 0, 4, 5};
     },
     {{"/timings/dns", -1.0}, {"/timings/connect", -1.0}, {"/timings/ssl", -1.0}, {"/time", 5.0}}},
    {"NoAnswer",
     [](request::TSendCapture& c) {
       c.Result.Status = 0;
       // Without a body the content size is 0 but bodySize is -1, meaning not known, and the
       // status line takes the comment's place to tell why there was no answer.
       c.Body = nullptr;
       c.StatusLine = Gbk("连接被拒绝");
     },
     {{"/response/status", 0}, {"/response/bodySize", -1}, {"/response/content/size", 0}, {"/comment", "连接被拒绝"}}},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const THarCase& sent, std::ostream* out) { *out << sent.name; }

std::string Joined(const std::vector<std::string>& pieces) {
  std::string text;
  for (const std::string& piece : pieces) text += piece;
  return text;
}

class HarEntryTest : public ::testing::TestWithParam<THarCase> {};

TEST_P(HarEntryTest, GivesTheFieldsOfTheSend) {
  request::TSendCapture capture = MadeCapture("http://127.0.0.1:1/", 200, kNoon);
  GetParam().make(capture);
  const json entry = HarEntry(Stored(capture));
  // The presence check comes first because at() throws on a missing pointer; the assertion ends
  // the case with the whole entry printed.
  for (const auto& [pointer, expected] : GetParam().fields) {
    const json::json_pointer at(pointer);
    ASSERT_TRUE(entry.contains(at)) << pointer << " missing in " << entry.dump();
    EXPECT_EQ(entry.at(at), expected) << pointer;
  }
}

INSTANTIATE_TEST_SUITE_P(Sends, HarEntryTest, ::testing::ValuesIn(kHarCases),
                         [](const ::testing::TestParamInfo<THarCase>& sent) { return std::string(sent.param.name); });

TEST(HarEntry, WithoutRedirectsOrCutBodyHasNoComment) {
  EXPECT_FALSE(HarEntry(Stored(MadeCapture("http://127.0.0.1:1/", 200, kNoon))).contains("comment"));
}

// The local time with its offset, which HAR asks for; a zone east of UTC without daylight saving.
TEST(HarEntry, StartedDateTimeHasTheLocalOffset) {
  const char* before = std::getenv("TZ");
  // Copied before setenv, which may invalidate the pointer that getenv returned. POSIX zone
  // strings count hours west of UTC, so "CST-8" lies eight hours east.
  const std::string saved = before != nullptr ? before : "";
  ::setenv("TZ", "CST-8", 1);
  ::tzset();
  // The entry is made while the zone is in force, and the check waits until the old zone is back,
  // so a failure cannot leave later tests in the wrong zone.
  const json entry = HarEntry(Stored(MadeCapture("http://127.0.0.1:1/", 200, kNoon + std::chrono::milliseconds(45))));
  if (before != nullptr) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
  EXPECT_EQ(entry.at("startedDateTime"), "2027-01-15T16:00:00.045+08:00");
}

TEST(HarDocument, IsOneHar12LogWithTheEntriesInTheirOrder) {
  THarDocument empty("9.8.7");
  // Finish is called on an rvalue and the document is not used after it. With no entries added,
  // the log must still hold an empty array, not null or a missing key.
  const json none = json::parse(Joined(std::move(empty).Finish()));
  EXPECT_EQ(none.at("/log/entries"_json_pointer), json::array());

  THarDocument har("9.8.7");
  for (const char* path : {"/1", "/2", "/3"})
    har.Add(Stored(MadeCapture(std::string("http://127.0.0.1:1") + path, 200, kNoon)));
  EXPECT_EQ(har.Entries(), 3U);
  const json file = json::parse(Joined(std::move(har).Finish()));
  EXPECT_EQ(file.at("/log/version"_json_pointer), "1.2");
  EXPECT_EQ(file.at("/log/creator"_json_pointer), json({{"name", "Quillmox"}, {"version", "9.8.7"}}));
  ASSERT_EQ(file.at("/log/entries"_json_pointer).size(), 3U);
  EXPECT_EQ(file.at("/log/entries/2/request/url"_json_pointer), "http://127.0.0.1:1/3");
}

}  // namespace
}  // namespace quillmox::history
