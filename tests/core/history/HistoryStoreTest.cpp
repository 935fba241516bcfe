/*
 * Exercises the SQLite-backed history through its public calls, each test on a file in its own
 * temporary directory. Sends go in by Insert and come back whole through Get or as rows through
 * List, with Count and Totals checked against them. Several tests close a store and open the file
 * again, since what matters there is the state on disk. The rest cover the limits on size and
 * number, deletion, file permissions, and the setting aside of a file that cannot be read.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "HistoryCaptures.h"
#include "core/app/RegularFile.h"
#include "core/history/HistoryStore.h"
#include "support/GbkText.h"
#include "support/TempDir.h"

namespace quillmox::history {
namespace {

using std::chrono::hours;
using std::chrono::system_clock;
using testing::Gbk;
using testing::MadeCapture;

const system_clock::time_point kNoon = system_clock::time_point(std::chrono::seconds(1800000000));

// A capture whose fields mostly differ from the defaults, so that a column lost or swapped by the
// store shows up in the comparison. The Request part keeps the text with its placeholders, such as
// #token#, while Url holds the address as sent; both have to survive side by side.
request::TSendCapture WholeCapture() {
  request::TSendCapture capture = MadeCapture(Gbk("http://127.0.0.1:1/接口?q=1"), 201, kNoon, "POST");
  capture.Request.Url = Gbk("http://127.0.0.1:1/接口?t=#token#");
  capture.Request.Parameters = "a=#rd4#\r\nb=2";
  capture.Request.Headers = "Authorization: Bearer #token#";
  capture.Request.ParamCharset = records::TParamCharset::Utf8;
  capture.Request.Assertions = "status == 201";
  capture.Request.Repeat = "3";
  capture.Environment = Gbk("测试");
  capture.FinalUrl = "http://127.0.0.1:1/done";
  capture.Hops = {{"http://127.0.0.1:1/a", 302}, {"http://127.0.0.1:1/b", 301}};
  // The value holds a colon, a space and a tab, which would break a store that joined headers into
  // text and split them carelessly.
  capture.RequestHeaders = {{"Host", "127.0.0.1:1"}, {"X-Odd", "a: b\tc"}, {"Authorization", "Bearer ******"}};
  // Nine bytes with a NUL and a byte that is not valid UTF-8, so the body must be kept as bytes;
  // the explicit length keeps the literal from ending at the NUL.
  capture.RequestBody = std::string("a=1\r\nb=\0\xff", 9);
  capture.StatusLine = Gbk("POST 201 Created 12 ms");
  capture.StepFailure = "";
  // A line break inside a note and an empty last note must not change how many notes come back or
  // where each one ends.
  capture.StepNotes = {Gbk("√ status == 201"), "line\r\nbreak", ""};
  capture.Result.ReasonPhrase = "Created";
  capture.Result.Times = {1.5, 2.5, 3.5, 4.5, 12.25};
  capture.Result.ElapsedMs = 13.75;
  capture.Result.Redirects = 2;
  capture.Result.ReceivedBytes = 77;
  // The same header name twice: both values and their order have to be kept, so a map keyed by
  // name would not do.
  capture.AnswerHeaders = {{"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}, {"Content-Type", "text/html; charset=gbk"}};
  capture.Body = request::TCapturedBody::FromBytes(Gbk("<p>你好</p>"));
  capture.ContentType = "text/html; charset=gbk";
  capture.Charset = request::TAnswerCharset{{{"GBK", "GB18030"}, text::TCharsetSource::ContentType, 0}, 2};
  return capture;
}

TEST(HistoryStore, KeepsEveryFieldOfASend) {
  const testing::TempDir dir;
  const request::TSendCapture sent = WholeCapture();
  std::int64_t id = 0;
  {
    // This store is closed at the end of the block, so the read below goes through a fresh one and
    // can only see what reached the file.
    THistoryStore store(dir / kHistoryFileName);
    EXPECT_EQ(store.Notice(), "");
    id = store.Insert(sent);
  }
  THistoryStore store(dir / kHistoryFileName);
  const std::optional<THistoryEntry> entry = store.Get(id);
  ASSERT_TRUE(entry);
  const request::TSendCapture& got = entry->Capture;
  EXPECT_EQ(got.Time, sent.Time);
  EXPECT_EQ(got.Environment, sent.Environment);
  EXPECT_EQ(got.Method, "POST");
  EXPECT_EQ(got.Url, sent.Url);
  EXPECT_EQ(got.FinalUrl, sent.FinalUrl);
  EXPECT_EQ(got.Hops, sent.Hops);
  EXPECT_EQ(got.RequestHeaders, sent.RequestHeaders);
  EXPECT_EQ(got.RequestBody, sent.RequestBody);
  EXPECT_EQ(got.StatusLine, sent.StatusLine);
  EXPECT_EQ(got.StepNotes, sent.StepNotes);
  EXPECT_EQ(got.Ok, true);
  EXPECT_EQ(got.Result.Status, 201);
  EXPECT_EQ(got.Result.ReasonPhrase, "Created");
  EXPECT_EQ(got.Result.Failure, request::TSendFailure::None);
  EXPECT_EQ(got.Result.Times.FirstByte, 4.5);
  EXPECT_EQ(got.Result.Times.Total, 12.25);
  EXPECT_EQ(got.Result.ElapsedMs, 13.75);
  EXPECT_EQ(got.Result.Redirects, 2);
  EXPECT_EQ(got.Result.ReceivedBytes, 77);
  EXPECT_EQ(got.AnswerHeaders, sent.AnswerHeaders);
  ASSERT_TRUE(got.Body);
  EXPECT_EQ(got.Body->All(), sent.Body->All());
  EXPECT_EQ(entry->BodyBytes, sent.Body->Size());
  EXPECT_EQ(got.ContentType, sent.ContentType);
  EXPECT_EQ(got.Charset, sent.Charset);
  EXPECT_EQ(got.Request.Url, sent.Request.Url);
  EXPECT_EQ(got.Request.Parameters, sent.Request.Parameters);
  EXPECT_EQ(got.Request.Headers, sent.Request.Headers);
  EXPECT_EQ(got.Request.ParamCharset, records::TParamCharset::Utf8);
  EXPECT_EQ(got.Request.Assertions, sent.Request.Assertions);
  EXPECT_EQ(got.Request.Repeat, "3");
  EXPECT_EQ(got.Request.Method, "POST");
}

TEST(HistoryStore, KeepsTheFirstPartOfALongBodyAndItsSize) {
  const testing::TempDir dir;
  THistoryLimits limits;
  // The limit cuts what is stored, not what is reported: of 5000 bytes the first 1000 come back,
  // and both the entry and the list row still give 5000.
  limits.BodyBytes = 1000;
  THistoryStore store(dir / kHistoryFileName, limits);
  request::TSendCapture sent = MadeCapture("http://127.0.0.1:1/big", 200, kNoon);
  const std::string body(5000, 'x');
  sent.Body = request::TCapturedBody::FromBytes(body);
  const std::int64_t id = store.Insert(sent);
  const std::optional<THistoryEntry> entry = store.Get(id);
  ASSERT_TRUE(entry && entry->Capture.Body);
  EXPECT_EQ(entry->Capture.Body->All(), body.substr(0, 1000));
  EXPECT_EQ(entry->BodyBytes, 5000U);
  EXPECT_EQ(store.List({}, 0, 1).at(0).BodyBytes, 5000U);
}

TEST(HistoryStore, ListsNewestFirstByFilterInPages) {
  const testing::TempDir dir;
  THistoryStore store(dir / kHistoryFileName);
  // One send for each status class, at hours 0 to 5. Insertion order and time order agree, so
  // newest first is simply the table backwards.
  struct TSent {
    const char* url;
    long status;
    const char* method;
    int hour;
  };
  const TSent sends[] = {
      {"http://127.0.0.1:1/login", 200, "POST", 0},  {"http://127.0.0.1:1/items", 200, "GET", 1},
      {"http://127.0.0.1:1/items/7", 404, "GET", 2}, {"http://127.0.0.1:1/boom", 503, "GET", 3},
      {"http://127.0.0.1:9/none", 0, "GET", 4},      {"http://127.0.0.1:1/old", 301, "PUT", 5},
  };
  std::vector<std::int64_t> ids;
  for (const TSent& send : sends)
    ids.push_back(store.Insert(MadeCapture(send.url, send.status, kNoon + hours(send.hour), send.method)));
  struct TCase {
    const char* name;
    THistoryFilter filter;
    // Given as positions in the table because the ids are known only after the inserts; the loop
    // below turns them into ids.
    std::vector<int> expected;  // indexes of sends, newest first
  };
  // Lets a table row set just the fields it needs on an otherwise empty filter, which matches
  // everything.
  const auto filter = [](auto set) {
    THistoryFilter f;
    set(f);
    return f;
  };
  // The time range includes Since and excludes Until: from hour 4 gives sends 4 and 5, and until
  // hour 2 gives 0 and 1 but not 2.
  const TCase cases[] = {
      {"all", {}, {5, 4, 3, 2, 1, 0}},
      {"url text", filter([](THistoryFilter& f) { f.UrlText = "items"; }), {2, 1}},
      {"2xx", filter([](THistoryFilter& f) { f.Status = TStatusClass::Success; }), {1, 0}},
      {"3xx", filter([](THistoryFilter& f) { f.Status = TStatusClass::Redirect; }), {5}},
      {"4xx", filter([](THistoryFilter& f) { f.Status = TStatusClass::ClientError; }), {2}},
      {"5xx", filter([](THistoryFilter& f) { f.Status = TStatusClass::ServerError; }), {3}},
      {"failed", filter([](THistoryFilter& f) { f.Status = TStatusClass::Failed; }), {4}},
      {"method", filter([](THistoryFilter& f) { f.Method = "POST"; }), {0}},
      {"since", filter([](THistoryFilter& f) { f.Since = kNoon + hours(4); }), {5, 4}},
      {"until", filter([](THistoryFilter& f) { f.Until = kNoon + hours(2); }), {1, 0}},
      {"together",
       filter([](THistoryFilter& f) {
         // All conditions must hold at once. The URL text drops send 4, which is on port 9, the
         // method drops 0 and 5, and the hours from 1 up to but not including 5 leave 3, 2 and 1.
         f.UrlText = "127.0.0.1:1";
         f.Method = "GET";
         f.Since = kNoon + hours(1);
         f.Until = kNoon + hours(5);
       }),
       {3, 2, 1}},
  };
  for (const TCase& c : cases) {
    std::vector<std::int64_t> expected;
    for (const int i : c.expected) expected.push_back(ids[static_cast<std::size_t>(i)]);
    std::vector<std::int64_t> listed;
    for (const THistoryRow& row : store.List(c.filter, 0, 100)) listed.push_back(row.Id);
    EXPECT_EQ(listed, expected) << c.name;
    // Count must agree with List for the same filter, or paging would show a wrong total.
    EXPECT_EQ(store.Count(c.filter), expected.size()) << c.name;
  }
  THistoryFilter older;
  // The bound itself is excluded, so a reader can pass the last id it has seen and get the next
  // older sends without a repeat.
  older.BeforeId = ids[3];
  std::vector<std::int64_t> olderIds;
  for (const THistoryRow& row : store.List(older, 0, 100)) olderIds.push_back(row.Id);
  EXPECT_EQ(olderIds, (std::vector<std::int64_t>{ids[2], ids[1], ids[0]}));
  // Skips two rows and takes at most three: of 5, 4, 3, 2, 1, 0 this leaves 3, 2 and 1.
  const std::vector<THistoryRow> page = store.List({}, 2, 3);
  ASSERT_EQ(page.size(), 3U);
  EXPECT_EQ(page[0].Id, ids[3]);
  EXPECT_EQ(page[2].Id, ids[1]);
  EXPECT_EQ(page[0].Url, "http://127.0.0.1:1/boom");
  EXPECT_EQ(page[0].Status, 503);
  EXPECT_EQ(page[0].Time, kNoon + hours(3));
}

TEST(HistoryStore, FindsGbkUrlTextByItsBytes) {
  const testing::TempDir dir;
  THistoryStore store(dir / kHistoryFileName);
  store.Insert(MadeCapture(Gbk("http://127.0.0.1:1/订单"), 200, kNoon));
  store.Insert(MadeCapture(Gbk("http://127.0.0.1:1/用户"), 200, kNoon));
  THistoryFilter filter;
  // The filter text has to be in GBK like the stored URL, because the match is made on bytes; the
  // same characters in UTF-8 would find nothing.
  filter.UrlText = Gbk("订单");
  const std::vector<THistoryRow> rows = store.List(filter, 0, 10);
  ASSERT_EQ(rows.size(), 1U);
  EXPECT_EQ(rows[0].Url, Gbk("http://127.0.0.1:1/订单"));
}

TEST(HistoryStore, DropsTheOldestPastEitherLimit) {
  struct TCase {
    const char* name;
    THistoryLimits limits;
    std::size_t kept;
  };
  // Each capture below counts about 400 bytes.
  const TCase cases[] = {
      {"sends", {1 << 20, 5, 512 << 20}, 5},
      {"bytes", {1 << 20, 10000, 0}, 0},
  };
  for (const TCase& c : cases) {
    const testing::TempDir dir;
    THistoryLimits limits = c.limits;
    std::uint64_t rowBytes = 0;
    // A total of 0 in the table marks the case whose limit has to be measured. One send goes into
    // a separate probe file, and seven times its counted size becomes the limit, so the test does
    // not depend on the exact size of a row.
    if (limits.TotalBytes == 0) {
      THistoryStore probe(dir / "probe.db");
      probe.Insert(MadeCapture("http://127.0.0.1:1/0", 200, kNoon));
      rowBytes = probe.Totals().second;
      limits.TotalBytes = rowBytes * 7;
    }
    const std::size_t kept = c.kept != 0 ? c.kept : 7;
    THistoryStore store(dir / kHistoryFileName, limits);
    std::vector<std::int64_t> ids;
    ids.reserve(12);
    for (int i = 0; i < 12; ++i) {
      // The modulo keeps the number in the URL to one digit. Otherwise sends 10 and 11 would count
      // one byte more than the probe, and the exact totals below would not hold.
      ids.push_back(store.Insert(MadeCapture("http://127.0.0.1:1/" + std::to_string(i % 10), 200, kNoon + hours(i))));
    }
    ASSERT_EQ(store.Count({}), kept) << c.name;
    // The last row of the list is the oldest survivor. With 12 sent and 5 kept it is number 7, and
    // with 7 kept it is number 5.
    EXPECT_EQ(store.List({}, 0, 100).back().Id, ids[12 - kept]) << c.name;
    EXPECT_EQ(store.Totals().first, kept) << c.name;
    if (rowBytes != 0) {
      EXPECT_EQ(store.Totals().second, rowBytes * kept) << c.name;
    }
  }
}

TEST(HistoryStore, DeletesOneAndClearsAll) {
  const testing::TempDir dir;
  THistoryStore store(dir / kHistoryFileName);
  const std::int64_t first = store.Insert(MadeCapture("http://127.0.0.1:1/a", 200, kNoon));
  const std::int64_t second = store.Insert(MadeCapture("http://127.0.0.1:1/b", 200, kNoon));
  EXPECT_TRUE(store.Delete(first));
  // Deleting an id that is already gone is not an error; it returns false and leaves the other
  // send and the totals alone.
  EXPECT_FALSE(store.Delete(first));
  EXPECT_FALSE(store.Get(first));
  EXPECT_TRUE(store.Get(second));
  EXPECT_EQ(store.Totals().first, 1U);
  store.Clear();
  EXPECT_EQ(store.Count({}), 0U);
  // Both the number of sends and the byte total must return to zero, as the byte limit is applied
  // to that total.
  EXPECT_EQ(store.Totals(), std::make_pair(std::uint64_t{0}, std::uint64_t{0}));
}

TEST(HistoryStore, MakesAPrivateFileAndRefusesALink) {
  const testing::TempDir dir;
  { THistoryStore store(dir / kHistoryFileName); }
  struct stat info {};
  ASSERT_EQ(::stat((dir / kHistoryFileName).c_str(), &info), 0);
  // Only the owner may read or write the file, since it holds requests and answers in full. The
  // mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(info.st_mode & 0777, 0600U);
  std::filesystem::create_symlink(dir / kHistoryFileName, dir / "link.db");
  // The link points to a valid history file, so it is refused for being a link and not for its
  // content.
  EXPECT_THROW(THistoryStore(dir / "link.db"), app::EFileRefused);
}

// Page 2 onwards of a database with rows, overwritten: the header still reads, the pages do not.
void DamagePages(const std::filesystem::path& file) {
  {
    // The store is closed before the bytes are changed. SQLite then moves its write-ahead log into
    // the main file, so the rows lie in the pages that get overwritten.
    THistoryStore store(file);
    for (int i = 0; i < 50; ++i) store.Insert(MadeCapture("http://127.0.0.1:1/" + std::to_string(i), 200, kNoon));
  }
  // Opened for reading as well as writing, because writing alone would empty the file. The junk
  // starts at offset 4096, past the first page, and covers 8192 bytes.
  std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
  bytes.seekp(4096);
  const std::string junk(8192, '\x5a');
  bytes.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

TEST(HistoryStore, PutsADamagedFileAsideAndStartsAnew) {
  struct TCase {
    const char* name;
    void (*damage)(const std::filesystem::path&);
  };
  const TCase cases[] = {
      {"not a database",
       [](const std::filesystem::path& file) { testing::WriteFileBytes(file, std::string(3000, 'q')); }},
      {"damaged pages", DamagePages},
  };
  for (const TCase& c : cases) {
    const testing::TempDir dir;
    c.damage(dir / kHistoryFileName);
    THistoryStore store(dir / kHistoryFileName);
    // Opening does not throw on a damaged file: the store starts empty and usable, and tells of it
    // through Notice.
    EXPECT_NE(store.Notice(), "") << c.name;
    EXPECT_EQ(store.Count({}), 0U) << c.name;
    store.Insert(MadeCapture("http://127.0.0.1:1/after", 200, kNoon));
    std::vector<std::string> aside;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      // The search from position 0 is a prefix test. A write-ahead log moved along with the
      // database has the same prefix and is left out, so that exactly one name remains.
      if (name.rfind("History.db.damaged-", 0) == 0 && name.find("-wal") == std::string::npos) aside.push_back(name);
    }
    ASSERT_EQ(aside.size(), 1U) << c.name;
    // The time in the name depends on the clock, so only its length is compared, with a sample
    // name of the same form.
    EXPECT_EQ(aside[0].size(), std::string("History.db.damaged-20270103-145959").size()) << c.name;
    EXPECT_NE(store.Notice().find(aside[0]), std::string::npos) << c.name;
  }
}

TEST(HistoryStore, OpensAFileOfItsOwnVersionAgainWithoutChange) {
  const testing::TempDir dir;
  { THistoryStore(dir / kHistoryFileName).Insert(MadeCapture("http://127.0.0.1:1/a", 200, kNoon)); }
  // Stays open while a plain SQLite connection reads the same file below. The user version and WAL
  // mode are both recorded in the file itself, so that second connection can see them.
  THistoryStore store(dir / kHistoryFileName);
  EXPECT_EQ(store.Notice(), "");
  EXPECT_EQ(store.Count({}), 1U);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / kHistoryFileName).c_str(), &db), SQLITE_OK);
  sqlite3_stmt* version = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version, nullptr);
  ASSERT_EQ(sqlite3_step(version), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(version, 0), 1);
  sqlite3_finalize(version);
  sqlite3_stmt* mode = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &mode, nullptr);
  ASSERT_EQ(sqlite3_step(mode), SQLITE_ROW);
  // The text belongs to the statement and is valid only until it is finalized, so the comparison
  // comes first. Both statements are finalized before the close, which would otherwise fail as
  // busy.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal");
  sqlite3_finalize(mode);
  sqlite3_close(db);
}

TEST(HistoryStore, StatusClassesByName) {
  EXPECT_EQ(StatusClassNamed("2xx"), TStatusClass::Success);
  EXPECT_EQ(StatusClassNamed("failed"), TStatusClass::Failed);
  // An unknown class name gives no value instead of falling back to some class, so the caller can
  // tell a mistyped filter from a real one.
  EXPECT_EQ(StatusClassNamed("6xx"), std::nullopt);
  EXPECT_EQ(StatusClassOf(404, true), TStatusClass::ClientError);
  EXPECT_EQ(StatusClassOf(0, false), TStatusClass::Failed);
}

}  // namespace
}  // namespace quillmox::history
