// Token expansion, the loop-range reader and the shared replace-all, timestamp and random pieces.
// Local time is fixed per test through TZ; "now" through the clock seam.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/crypto/md5.h"
#include "core/records/Constants.h"
#include "core/request/Expansion.h"
#include "core/text/AnsiText.h"
#include "support/GbkText.h"

using namespace quillmox;
using quillmox::testing::Gbk;
using request::TRandomGenerator;

namespace {

// Sets the process-wide TZ for one scope and puts the former value back in the destructor. Two of
// these must not overlap on different threads, as the environment is shared by the whole process.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    // The value is copied at once, since the pointer from getenv may dangle after setenv changes
    // the same variable.
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    // The C library may cache the zone, so a changed TZ counts for certain only after tzset.
    tzset();
  }
  ~TimeZone() {
    // An empty old_ stands for a TZ that was unset and also for one that was set but empty; both
    // end up unset.
    if (old_.empty())
      unsetenv("TZ");
    else
      setenv("TZ", old_.c_str(), 1);
    tzset();
  }

 private:
  std::string old_;
};

// 2018-12-17 10:20:30.456 in Shanghai (UTC+8).
request::TTimePoint FixedMoment() { return request::TTimePoint(std::chrono::milliseconds(1545013230456LL)); }
// Every reading gives the same instant, so wanted values don't depend on how often the expansion
// asks for the time.
request::TClock FixedClock() {
  return [] { return FixedMoment(); };
}

struct ExpansionCase {
  const char* name;
  std::string url;
  std::string params;
  std::string wantUrl;
  std::string wantParams;
};

// The order matters. #chain# becomes <#later#>, and #later# stands after it in the list, so a
// later step still turns that into <L>. #raw# yields #ntime#, which stays as text because the time
// tokens were already replaced before the constants.
std::vector<records::Constant> Constants() {
  return {{"#TEL#", "123"}, {"#raw#", "#ntime#"}, {"#chain#", "<#later#>"}, {"#later#", "L"}};
}

TEST(ExpandRequest, TheTableOfTokens) {
  TimeZone zone("Asia/Shanghai");
  const std::string md5Empty = "d41d8cd98f00b204e9800998ecf8427e";
  const ExpansionCase cases[] = {
      {"time tokens in the URL", "http://h/?a=#ntime#&b=#ntime13#", "", "http://h/?a=1545013230&b=1545013230456", ""},
      {"time tokens without regard to case", "", "#NTIME#|#Ntime13#|#DTime#|#dtime13#|#DATE#", "",
       "1545013230|1545013230456|1544976000|1544976000000|2018-12-17"},
      {"capital markers stay", "#RD4#", "#RD4#|#URL" + Gbk("中") + "#", "#RD4#", "#RD4#|#URL" + Gbk("中") + "#"},
      {"only the first #rd", "a=#rd4#&b=#rd4#", "a=#rd4#&b=#rd4#", "a=1822&b=#rd4#", "a=6313&b=#rd4#"},
      {"#rd0# and #rd-2# vanish", "x#rd0#y", "x#rd-2#y", "xy", "xy"},
      {"url encoders", "", "#url" + Gbk("中 文") + "#&#aurl" + Gbk("中") + "#&#url(a)#", "",
       "%D6%D0+%CE%C4&%E4%B8%AD&(a)"},
      {"utf8 once", "", "#utf8" + Gbk("中") + "##utf8" + Gbk("中") + "#", "", "\xE4\xB8\xAD#utf8" + Gbk("中") + "#"},
      {"the URL gets no encoders", "#url" + Gbk("中") + "#|#aurl" + Gbk("中") + "#|#utf8a#", "",
       "#url" + Gbk("中") + "#|#aurl" + Gbk("中") + "#|#utf8a#", ""},
      {"md5", "#md5#|#md5abc#", "#md5abc#|#md5abc", md5Empty + "|900150983cd24fb0d6963f7d28e17f72",
       "900150983cd24fb0d6963f7d28e17f72|" + md5Empty + "abc"},
      {"md5 over a time token", "", "#md5abc#ntime##", "", crypto::MD5TextHex("abc1545013230")},
      {"md5 over the other markers", "", "#md5#urla##", "", crypto::MD5TextHex("a")},
      {"zdate", "#zdate2018-12-17#", "#zdate2018-12-17 00:00:00#|#zdate2018-12-17#", "1544976000",
       "1544976000|1544976000"},
      {"zdate of today at noon", "", "#zdate#date# 12:00#", "", "1545019200"},
      {"zdate before 2001 gives whole seconds", "", "#zdate1999-1-2 3:04:05#", "", "915217445"},
      {"constants last, in section order", "http://h/#tel#", "x=#tel#&r=#raw#&c=#chain#", "http://h/123",
       "x=123&r=#ntime#&c=<L>"},
      {"no closing sign on an encoder", "", "a#urlb", "", "ab"},
  };
  for (const ExpansionCase& c : cases) {
    TRandomGenerator fresh;
    const auto expanded = request::ExpandRequest(c.url, c.params, FixedClock(), Constants, fresh);
    EXPECT_EQ(expanded.Url, c.wantUrl) << c.name;
    EXPECT_EQ(expanded.Params, c.wantParams) << c.name;
  }
}

// With 参数编码 UTF-8 the text goes out as UTF-8 and its tokens take it as such; the bytes on the
// wire (the expansion converted to UTF-8, as the send does) against those with GBK. #utf8 and
// #aurl give the same bytes either way, never converted twice; typed text, #url and #md5 follow the
// charset, and a token found behind typed Chinese is found as ever.
TEST(ExpandRequest, WithUtf8ParametersTheTokensTakeTheirUtf8Bytes) {
  TimeZone zone("Asia/Shanghai");
  const std::string zhongUtf8 = "\xE4\xB8\xAD";
  const std::string zhong = Gbk("中");
  struct TCase {
    const char* name;
    std::string params;
    std::string sentAsGbk;
    std::string sentAsUtf8;
  };
  const TCase cases[] = {
      {"typed text beside both tokens", zhong + "=#utf8" + zhong + "#&a=#aurl" + zhong + "#",
       zhong + "=" + zhongUtf8 + "&a=%E4%B8%AD", zhongUtf8 + "=" + zhongUtf8 + "&a=%E4%B8%AD"},
      {"url", "#url" + zhong + " a#", "%D6%D0+a", "%E4%B8%AD+a"},
      {"md5", "#md5" + zhong + "#", crypto::MD5TextHex(zhong), crypto::MD5TextHex(zhongUtf8)},
      {"md5 of a utf8 token", "#md5#utf8" + zhong + "##", crypto::MD5TextHex(zhongUtf8), crypto::MD5TextHex(zhongUtf8)},
      {"url of a utf8 token", "#url#utf8" + zhong + "##", "%E4%B8%AD", "%E4%B8%AD"},
      {"a second utf8 is typed text", "#utf8" + zhong + "##utf8" + zhong + "#", zhongUtf8 + "#utf8" + zhong + "#",
       zhongUtf8 + "#utf8" + zhongUtf8 + "#"},
      // The tokens are found in the GBK text: in its UTF-8 a GBK reading would take the last byte
      // of 啊 (E5 95 8A) and the '#' after it for one character.
      {"tokens behind typed characters", Gbk("中啊") + "#ntime#" + Gbk("啊") + "#rd2#",
       Gbk("中啊") + "1545013230" + Gbk("啊") + "18",
       "\xE4\xB8\xAD\xE5\x95\x8A"
       "1545013230\xE5\x95\x8A"
       "18"},
  };
  for (const TCase& c : cases) {
    TRandomGenerator gbkRandom;
    TRandomGenerator utf8Random;
    EXPECT_EQ(request::ExpandParamTokensFor(records::TParamCharset::Gbk, c.params, FixedClock(), gbkRandom, {}),
              c.sentAsGbk)
        << c.name;
    EXPECT_EQ(text::AnsiToUtf8(
                  request::ExpandParamTokensFor(records::TParamCharset::Utf8, c.params, FixedClock(), utf8Random, {})),
              c.sentAsUtf8)
        << c.name;
  }
  // The URL's (and the headers') #md5 likewise.
  TRandomGenerator fresh;
  EXPECT_EQ(
      request::ExpandUrlTokensFor(records::TParamCharset::Utf8, "/s?h=#md5" + zhong + "#", FixedClock(), fresh, {}),
      "/s?h=" + crypto::MD5TextHex(zhongUtf8));
  EXPECT_EQ(
      request::ExpandUrlTokensFor(records::TParamCharset::Gbk, "/s?h=#md5" + zhong + "#", FixedClock(), fresh, {}),
      "/s?h=" + crypto::MD5TextHex(zhong));
}

// Unlike an unclosed encoder such as #urlb, which just loses its marker, an unclosed #rd5 or an
// unreadable number or date stops the whole expansion. Either field alone is enough to do so.
TEST(ExpandRequest, UnreadableTokensFail) {
  TimeZone zone("Asia/Shanghai");
  const std::pair<std::string, std::string> cases[] = {
      {"#rdx#", ""},       {"#rd5", ""},    {"", "#rdx#"}, {"", "a#rd5"}, {"#zdate2018-13-01#", ""},
      {"", "#zdatesoon#"}, {"", "#zdate#"},
  };
  for (const auto& [url, params] : cases) {
    TRandomGenerator fresh;
    EXPECT_THROW(request::ExpandRequest(url, params, FixedClock(), nullptr, fresh), std::invalid_argument)
        << url << "|" << params;
  }
}

// Every year from 1 to 9999 is placed right, far beyond the nanoseconds of a time point (about
// 1678 to 2262); before, 3000-01-01 came out as -4389808147.
TEST(ExpandRequest, ZdateForEveryYearFromOneTo9999) {
  // Each stamp is the local time less the zone's offset: midnight of 3000-01-01 is 32503680000 in
  // UTC and 28800 seconds less in Shanghai, eight hours ahead.
  const struct {
    const char* zone;
    const char* date;
    const char* stamp;
  } cases[] = {
      {"Asia/Shanghai", "3000-01-01", "32503651200"}, {"UTC", "3000-01-01", "32503680000"},
      {"UTC", "0001-01-01", "-62135596800"},          {"UTC", "1600-01-01 0:0:1", "-11676095999"},
      {"UTC", "2262-04-12 0:0", "9223372800"},  // just past the reach of a time point
      {"UTC", "9999-12-31 23:59:59", "253402300799"}, {"Asia/Shanghai", "9999-12-31 23:59:59", "253402271999"},
  };
  for (const auto& c : cases) {
    // Built and destroyed in each round, so the zone from before the test is back before the next
    // row sets its own.
    TimeZone zone(c.zone);
    TRandomGenerator fresh;
    const auto expanded =
        request::ExpandRequest("", std::string("#zdate") + c.date + "#", FixedClock(), nullptr, fresh);
    EXPECT_EQ(expanded.Params, c.stamp) << c.zone << " " << c.date;
  }
  TimeZone zone("UTC");
  TRandomGenerator fresh;
  EXPECT_THROW(request::ExpandRequest("", "#zdate0000-01-01#", FixedClock(), nullptr, fresh), std::invalid_argument);
  // The milliseconds follow the whole seconds, 253402300799 and 999. Stamps reach year 9999
  // although a time point can't hold that date, which is why FromLocalTime throws for it below.
  EXPECT_EQ(request::StampMillis(request::TLocalTime{9999, 12, 31, 23, 59, 59, 999}), "253402300799999");
  EXPECT_THROW(request::FromLocalTime(request::TLocalTime{9999, 12, 31}), std::out_of_range);
}

TEST(ExpandRequest, TheClockIsReadForEveryTimeToken) {
  TimeZone zone("Asia/Shanghai");
  std::int64_t ms = 1545013230000LL;
  // Each call moves ms on by a second before returning it, so a result tells which reading it came
  // from: 1545013231 is the first and 1545013236 the sixth. The lambda holds ms by reference, so
  // ms must outlive it.
  const request::TClock ticking = [&] { return request::TTimePoint(std::chrono::milliseconds(ms += 1000)); };
  TRandomGenerator fresh;
  const auto expanded = request::ExpandRequest("#ntime#", "#ntime#,#ntime13#", ticking, nullptr, fresh);
  // The URL holds one time token, yet four more readings pass before the parameters get theirs.
  // Skipping the clock for absent tokens would change these numbers.
  EXPECT_EQ(expanded.Url, "1545013231");                   // first reading
  EXPECT_EQ(expanded.Params, "1545013236,1545013237000");  // five readings later
}

// Unix time in every zone: the same instant gives the same stamps, dates follow the local zone.
TEST(ExpandRequest, StampsAreUnixTimeInAnotherZone) {
  TimeZone zone("America/New_York");  // 2018-12-16 21:20:30 local, UTC-5
  TRandomGenerator fresh;
  const auto expanded = request::ExpandRequest(
      "#ntime#", "#ntime13#|#date#|#dtime#|#zdate2018-12-17#|#zdate2018-7-1 12:00#", FixedClock(), nullptr, fresh);
  EXPECT_EQ(expanded.Url, "1545013230");
  // The offset belongs to the date written, not to now. Noon on 2018-7-1 is in summer time, UTC-4,
  // so it is 16:00 UTC or 1530460800; with December's UTC-5 it would be 3600 more.
  EXPECT_EQ(expanded.Params, "1545013230456|2018-12-16|1544936400|1545022800|1530460800");
}

TEST(ReplaceAllNoCase, Cases) {
  const std::string gbkWithLetterTrail = "\x81\x41";  // a GBK character whose trail byte is 'A'
  const struct {
    std::string text, from, to, want;
  } cases[] = {
      {"aXbxc", "x", "YY", "aYYbYYc"},
      {"aaaa", "aa", "b", "bb"},
      {"aaa", "aa", "b", "ba"},
      {"ab", "a", "aa", "aab"},
      {"abc", "", "z", "abc"},
      {"#NTime#x#ntime#", "#ntime#", "1", "1x1"},
      {gbkWithLetterTrail + "a", "a", "Z", gbkWithLetterTrail + "Z"},
      {"\xB0\xA1\xB0\xA1", "\xA1\xB0", "!", "\xB0\xA1\xB0\xA1"},
      {"x" + Gbk("中文") + "X", Gbk("文x"), "-", "x" + Gbk("中") + "-"},
      {"abababc", "ababc", "!", "ab!"},
  };
  for (const auto& c : cases) EXPECT_EQ(request::ReplaceAllNoCase(c.text, c.from, c.to), c.want) << c.text;
  // A limit on the result: reached exactly is fine, one byte more is refused.
  EXPECT_EQ(request::ReplaceAllNoCase("a-a-a", "a", "bb", 8), "bb-bb-bb");
  EXPECT_THROW(request::ReplaceAllNoCase("a-a-a", "a", "bb", 7), std::length_error);
  EXPECT_THROW(request::ReplaceAllNoCase("abc", "x", "y", 2), std::length_error);
}

// The default cap of what constants make of a text, 64 MiB: reached exactly is fine, one byte more
// is refused, naming the constant.
TEST(SubstituteConstants, TheDefaultCapHoldsToTheByte) {
  const request::TExpansionLimits limits;
  const std::vector<records::Constant> constants = {{"#small#", "s"},
                                                    {"#big#", std::string(std::size_t{1} << 20, 'v')}};
  std::string names;
  for (int i = 0; i < 64; ++i) names += i % 2 == 0 ? "#big#" : "#BIG#";
  std::string url = "#small#";
  std::string params = names;
  request::SubstituteConstants(url, params, constants, limits);
  EXPECT_EQ(url, "s");
  EXPECT_EQ(params.size(), limits.MaxExpandedBytes);
  EXPECT_EQ(params.find_first_not_of('v'), std::string::npos);
  for (std::string longer : {"x" + names, names + "#small#"}) {
    std::string shortUrl;
    try {
      request::SubstituteConstants(shortUrl, longer, constants, limits);
      ADD_FAILURE() << "no error past the cap";
    } catch (const request::EExpansionTooLarge& error) {
      EXPECT_STREQ(error.what(), "the constant #big# makes the parameter string longer than 67108864 bytes");
    }
  }
}

// Without #xhs everything stays empty and zero, even if #xhe is there. With #xhs alone the prefix
// and start are kept, the end is 0 and the text behind is dropped, as is text between the two
// markers. A start above the end is kept as written.
TEST(ParseLoopRange, Cases) {
  const struct {
    std::string params, prefix;
    int start, end;
    std::string suffix;
  } cases[] = {
      {"id=#xhs1##xhe3#&t=5", "id=", 1, 3, "&t=5"},
      {"n=#xhs3##xhe1#", "n=", 3, 1, ""},
      {"n=#xhs-1#abc#xhe1#z", "n=", -1, 1, "z"},
      {"a=#xh", "", 0, 0, ""},
      {"a=#xhs5#tail", "a=", 5, 0, ""},
      {"a=#xhe5#", "", 0, 0, ""},
  };
  for (const auto& c : cases) {
    const request::TLoopRange range = request::ParseLoopRange(c.params);
    EXPECT_EQ(range.Prefix, c.prefix) << c.params;
    EXPECT_EQ(range.Start, c.start) << c.params;
    EXPECT_EQ(range.End, c.end) << c.params;
    EXPECT_EQ(range.Suffix, c.suffix) << c.params;
  }
  for (const char* bad : {"#xhsq#", "#xhs1", "#xhs1##xhe", "#xhs1##xhez#"}) {
    EXPECT_THROW(request::ParseLoopRange(bad), std::invalid_argument) << bad;
  }
}

// Month, day and hour may have one digit, but the year needs four. Exactly one space parts date
// and time, seconds may be left out, and the day is checked against the month and leap year.
TEST(ParseDateTime, AcceptsTheDocumentedFormsOnly) {
  const request::TLocalTime t = request::ParseDateTime("2018-1-7 9:05");
  EXPECT_EQ(t.Year, 2018);
  EXPECT_EQ(t.Month, 1);
  EXPECT_EQ(t.Day, 7);
  EXPECT_EQ(t.Hour, 9);
  EXPECT_EQ(t.Minute, 5);
  EXPECT_EQ(t.Second, 0);
  EXPECT_EQ(request::ParseDateTime("2020-02-29 23:59:59").Second, 59);
  for (const char* bad :
       {"", "2018", "18-1-1", "2018-1-1 ", "2018-1-1  1:00", "2018-02-30", "2019-02-29", "2018-1-1 24:00",
        "2018-1-1 1:60", "2018-1-1 1:00:", "2018/1/1", "2018-001-1", "2018-1-1 1:00:00x"}) {
    EXPECT_THROW(request::ParseDateTime(bad), std::invalid_argument) << bad;
  }
  try {
    request::ParseDateTime("soon");
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "'soon' is not a valid date and time");
  }
}

TEST(RandomDigits, TheSequenceFromAFreshState) {
  TRandomGenerator fresh;
  EXPECT_EQ(request::RandomDigits(6, fresh), "182263");
  // Calls continue one sequence, so the digits depend on all earlier draws from the same
  // generator.
  EXPECT_EQ(request::RandomDigits(4, fresh), "1340");
  EXPECT_EQ(request::RandomDigits(10, fresh), "4080293736");
  EXPECT_EQ(request::RandomDigits(0, fresh), "");
  EXPECT_EQ(request::RandomDigits(-3, fresh), "");
}

// Draws from many threads at once take every state of the sequence exactly once.
TEST(RandomDigits, ConcurrentDrawsAreIndivisible) {
  TRandomGenerator shared;
  constexpr int kThreads = 8, kDraws = 20000;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      for (int j = 0; j < kDraws; ++j) shared.Draw(10);
    });
  }
  // All threads must be joined before the state is read and before shared, which they hold by
  // reference, goes away.
  for (auto& thread : threads) thread.join();
  std::uint32_t state = 0;
  // Replays the 160000 steps on one thread, with unsigned arithmetic wrapping at 32 bits. Which
  // thread drew when doesn't matter, but one lost update would leave the shared state a step
  // behind.
  for (int i = 0; i < kThreads * kDraws; ++i) state = state * 134775813u + 1u;
  EXPECT_EQ(shared.State(), state);
}

}  // namespace
