// HAR files into saved records: entries of each kind as the browsers save them (Chrome over HTTP/2
// with pseudo-headers and split cookies, Firefox with its cookies array, form posts, JSON, multipart
// with a file part), the faults of a file that is no HAR, and the names the records get.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/app/IniFile.h"
#include "core/records/Records.h"
#include "core/request/HarImport.h"
#include "core/text/AnsiText.h"
#include "support/GbkText.h"
#include "support/TempDir.h"

using namespace quillmox;
using quillmox::testing::Gbk;
using request::THarEntry;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// A HAR holding the one entry's request object (JSON text).
std::string HarOf(const std::string& request) {
  // The request text is pasted in unescaped as the only element of entries, so it must itself be a
  // complete JSON object; the date and the response are fixed filler that no case varies.
  return R"({"log":{"version":"1.2","creator":{"name":"t","version":"1"},"entries":[{"startedDateTime":"2027-01-01T00:00:00Z","request":)" +
         request + R"(,"response":{"status":200}}]}})";
}

// Notices arrive in the ANSI code page while the expected parts are UTF-8 literals. Converting
// them first lets HasSubstr compare like with like and keeps failure messages readable.
std::vector<std::string> Utf8Notices(const THarEntry& entry) {
  std::vector<std::string> notices;
  for (const std::string& notice : entry.Notices) notices.push_back(text::AnsiToUtf8(notice));
  return notices;
}

// One row of the table. Headers, Parameters and File of the expected record are written in UTF-8,
// because the test converts those three from ANSI before comparing; the other fields are compared
// byte for byte, so they should stay ASCII. The name becomes part of the test's name, so it must
// be unique and made of letters and digits.
struct THarCase {
  std::string name;
  std::string request;  // the entry's request object
  records::RequestRecord expected;
  std::vector<std::string> noticeParts;  // UTF-8, one part of each notice in order
};

// Arguments are positional, so a row that sets the user agent must pass "" for the file before it.
// Name is left empty here and is not compared by the test, which checks only what was read from
// the request.
records::RequestRecord Record(std::string method, std::string url, std::string type, std::string headers,
                              std::string params, std::string file = {}, std::string ua = {},
                              std::string referer = {}) {
  records::RequestRecord record;
  record.Method = std::move(method);
  record.Url = std::move(url);
  record.ContentType = std::move(type);
  record.Headers = std::move(headers);
  record.Parameters = std::move(params);
  record.File = std::move(file);
  record.UserAgent = std::move(ua);
  record.Referer = std::move(referer);
  return record;
}

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as THarCase. Without it a failing row would be printed as raw bytes instead of by its
// name.
void PrintTo(const THarCase& c, std::ostream* os) { *os << c.name; }

class HarEntries : public ::testing::TestWithParam<THarCase> {};

// Wraps the row's request in a one-entry HAR, reads it, and compares the record field by field, so
// a failure names the field that differs. The notices are checked last, in order.
TEST_P(HarEntries, BecomeTheRecordTheRequestWas) {
  const THarCase& c = GetParam();
  const std::vector<THarEntry> entries = request::ReadHarText(HarOf(c.request));
  ASSERT_EQ(entries.size(), 1U);
  // A refused entry carries no record, and dereferencing the empty optional below would be
  // undefined. The assertion stops here and prints the notices, which tell why the entry was
  // refused.
  ASSERT_TRUE(entries[0].Record.has_value()) << ::testing::PrintToString(Utf8Notices(entries[0]));
  const records::RequestRecord& got = *entries[0].Record;
  const records::RequestRecord& want = c.expected;
  EXPECT_EQ(got.Method, want.Method);
  EXPECT_EQ(got.Url, want.Url);
  EXPECT_EQ(got.ContentType, want.ContentType);
  EXPECT_EQ(text::AnsiToUtf8(got.Headers), want.Headers);
  EXPECT_EQ(text::AnsiToUtf8(got.Parameters), want.Parameters);
  EXPECT_EQ(text::AnsiToUtf8(got.File), want.File);
  EXPECT_EQ(got.UserAgent, want.UserAgent);
  EXPECT_EQ(got.Referer, want.Referer);
  const std::vector<std::string> notices = Utf8Notices(entries[0]);
  // The counts must match before the loop indexes both lists. This also makes an empty noticeParts
  // mean something: the import has to be silent, so an extra notice fails the row.
  ASSERT_EQ(notices.size(), c.noticeParts.size()) << ::testing::PrintToString(notices);
  for (std::size_t i = 0; i < notices.size(); ++i) EXPECT_THAT(notices[i], HasSubstr(c.noticeParts[i]));
}

// Also what the rows without a body or Content-Type header expect, such as the plain GETs: the
// import fills in this type rather than leaving it empty.
const std::string kForm = "application/x-www-form-urlencoded";
// Spliced unescaped into the first row's JSON, so it must hold no quote or backslash. That row
// expects it in UserAgent and not among the Headers lines.
const std::string kUa = "Mozilla/5.0 (X11; Linux x86_64) Chrome/124.0.0.0 Safari/537.36";

// Some rows expect a header to vanish without a notice: accept-encoding, Connection,
// Content-Length, and a Host equal to the URL's own. A value with a line break is dropped with a
// notice, since kept it would add a header line of its own: cookie c, "1\r\nX: 2", goes while a
// and b stay. Params without text are form-encoded, so "a b&c" becomes "a+b%26c". A file part
// becomes the placeholder #files#, its name moves to File, and the boundary is cut from the
// content type. The lambda at the end names each test after its row.
INSTANTIATE_TEST_SUITE_P(
    Kinds, HarEntries,
    ::testing::Values(
        THarCase{
            "ChromeHttp2GetLeavesPseudoHeadersAndJoinsCookies",
            R"({"method":"GET","url":"https://api.example.com/api/users?page=2&q=a%20b","httpVersion":"h2",
                     "headers":[{"name":":authority","value":"api.example.com"},{"name":":method","value":"GET"},
                                {"name":":path","value":"/api/users?page=2&q=a%20b"},{"name":":scheme","value":"https"},
                                {"name":"accept","value":"application/json"},
                                {"name":"accept-encoding","value":"gzip, deflate, br, zstd"},
                                {"name":"cookie","value":"sid=abc"},{"name":"cookie","value":"lang=zh"},
                                {"name":"user-agent","value":")" +
                kUa + R"("},{"name":"referer","value":"https://app.example.com/"}],
                     "cookies":[{"name":"sid","value":"abc"},{"name":"lang","value":"zh"}],
                     "queryString":[{"name":"page","value":"2"}],"headersSize":-1,"bodySize":0})",
            Record("GET", "https://api.example.com/api/users?page=2&q=a%20b", kForm,
                   "accept: application/json\r\nCookie: sid=abc; lang=zh", "", "", kUa, "https://app.example.com/"),
            {}},
        THarCase{"FirefoxCookiesArrayMakesTheCookieLine",
                 R"({"method":"GET","url":"http://127.0.0.1:8080/page","httpVersion":"HTTP/1.1",
                     "headers":[{"name":"Host","value":"127.0.0.1:8080"},{"name":"Connection","value":"keep-alive"}],
                     "cookies":[{"name":"a","value":"1"},{"name":"b","value":"x y"},{"name":"c","value":"1\r\nX: 2"}]})",
                 Record("GET", "http://127.0.0.1:8080/page", kForm, "Cookie: a=1; b=x y", ""),
                 {"Cookie c 有换行"}},
        THarCase{"HostThatDiffersStays",
                 R"({"method":"GET","url":"http://127.0.0.1:8080/v","headers":[{"name":"Host","value":"api.test"}]})",
                 Record("GET", "http://127.0.0.1:8080/v", kForm, "Host: api.test", ""),
                 {}},
        THarCase{
            "FormPostTakesTheTextAndLeavesContentLength",
            R"({"method":"POST","url":"http://h.test/login","headers":[
                       {"name":"Content-Type","value":"application/x-www-form-urlencoded"},
                       {"name":"Content-Length","value":"21"}],
                     "postData":{"mimeType":"application/x-www-form-urlencoded","text":"user=li&pass=s%26cret",
                       "params":[{"name":"user","value":"li"},{"name":"pass","value":"s&cret"}]}})",
            Record("POST", "http://h.test/login", "application/x-www-form-urlencoded", "", "user=li&pass=s%26cret"),
            {}},
        THarCase{"FormParamsWithoutTextAreEncoded",
                 R"({"method":"POST","url":"http://h.test/f",
                     "postData":{"mimeType":"application/x-www-form-urlencoded",
                       "params":[{"name":"q","value":"a b&c"},{"name":"n","value":"1"}]}})",
                 Record("POST", "http://h.test/f", "application/x-www-form-urlencoded", "", "q=a+b%26c&n=1"),
                 {}},
        THarCase{"JsonBody",
                 R"({"method":"PUT","url":"http://h.test/api/items/7","headers":[
                       {"name":"Content-Type","value":"application/json"},{"name":"Authorization","value":"Bearer t0k"}],
                     "postData":{"mimeType":"application/json","text":"{\"name\":\"x\",\"n\":1}"}})",
                 Record("PUT", "http://h.test/api/items/7", "application/json", "Authorization: Bearer t0k",
                        R"({"name":"x","n":1})"),
                 {}},
        THarCase{"MimeTypeWithoutHeaderGivesTheContentType",
                 R"({"method":"POST","url":"http://h.test/x","postData":{"mimeType":"text/plain","text":"hello"}})",
                 Record("POST", "http://h.test/x", "text/plain", "", "hello"),
                 {}},
        THarCase{"MultipartParamsWithAFile",
                 R"({"method":"POST","url":"http://h.test/upload","headers":[
                       {"name":"Content-Type","value":"multipart/form-data; boundary=----WebKitFormBoundaryX"}],
                     "postData":{"mimeType":"multipart/form-data; boundary=----WebKitFormBoundaryX",
                       "params":[{"name":"title","value":"报告"},{"name":"doc","fileName":"a.pdf","contentType":"application/pdf"}]}})",
                 Record("POST", "http://h.test/upload", "multipart/form-data", "", "title=报告&doc=#files#", "a.pdf"),
                 {"请在「选择文件」中选择要上传的 a.pdf"}},
        THarCase{"MultipartTextWithAFilePartAsChromeSavesIt",
                 R"({"method":"POST","url":"http://h.test/up","headers":[
                       {"name":"content-type","value":"multipart/form-data; boundary=B"}],
                     "postData":{"mimeType":"multipart/form-data; boundary=B",
                       "text":"--B\r\nContent-Disposition: form-data; name=\"n\"\r\n\r\nv\r\n--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"x.png\"\r\nContent-Type: image/png\r\n\r\n\r\n--B--\r\n"}})",
                 Record("POST", "http://h.test/up", "multipart/form-data", "", "n=v&f=#files#", "x.png"),
                 {"请在「选择文件」中选择要上传的 x.png"}},
        THarCase{"HeaderWithLineBreakIsNamed",
                 R"({"method":"GET","url":"http://h.test/","headers":[{"name":"X-A","value":"1\r\nX-B: 2"},
                       {"name":"Host","value":"a.test\r\nX-C: 3"},{"name":"Cookie","value":"a=1\nX-D: 4"}]})",
                 Record("GET", "http://h.test/", kForm, "", ""),
                 {"请求头 X-A 的值有换行", "请求头 Host 的值有换行", "请求头 Cookie 的值有换行"}},
        THarCase{"MethodOutsideTheListIsNamedByTheCurlImport",
                 R"({"method":"PROPFIND","url":"http://h.test/dav/"})",
                 Record("GET", "http://h.test/dav/", kForm, "", ""),
                 {"PROPFIND"}}),
    [](const ::testing::TestParamInfo<THarCase>& param) { return param.param.name; });

// A bad entry does not throw or disappear: it yields an element without a record, so the list
// still lines up with the file and the good fourth entry is read after three refused ones.
TEST(HarEntriesRefused, AreNamedAndKeepTheirPlace) {
  const std::string har = R"({"log":{"entries":[
      {"request":{"method":"GET","url":"wss://h.test/socket"}},
      {"response":{}},
      {"request":{"method":"GET"}},
      {"request":{"method":"GET","url":"http://h.test/ok"}}]}})";
  const std::vector<THarEntry> entries = request::ReadHarText(har);
  ASSERT_EQ(entries.size(), 4U);
  // Runs parallel to the entries above; an empty string marks the one that must be accepted.
  const std::vector<std::string> parts = {"URL 不是 http 或 https", "没有 request", "没有 request.url", ""};
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Number counts from 1 while the index counts from 0, so the entry at index 0 is reported as 第
    // 1 项.
    EXPECT_EQ(entries[i].Number, i + 1);
    EXPECT_EQ(entries[i].Record.has_value(), parts[i].empty()) << i;
    if (!parts[i].empty()) {
      // ElementsAre with a single matcher demands exactly one notice, so a refused entry must not
      // pile up follow-on complaints.
      EXPECT_THAT(Utf8Notices(entries[i]), ElementsAre(HasSubstr(parts[i]))) << i;
    }
  }
  // HarEntryNotices puts the number, method and URL before the notice, which requires the entry to
  // keep its Method and Url even when it has no record. Using at(0) makes an empty list throw
  // instead of reading past its end.
  EXPECT_THAT(text::AnsiToUtf8(request::HarEntryNotices(entries[0]).at(0)),
              ::testing::StartsWith("第 1 项 GET wss://h.test/socket：URL 不是"));
}

// Faults of the whole file throw, unlike those of a single entry. Lines and columns count from 1:
// in the first case the stray comma follows four blanks, "entries", a colon, a blank and the
// bracket, which makes it column 17. The second text is 21 characters long and lacks a brace, so
// the fault is at column 22, just past the end.
TEST(HarFaults, NameWhatIsWrong) {
  struct {
    std::string text;
    std::string message;  // UTF-8
  } const cases[] = {
      {"{\n  \"log\": {\n    \"entries\": [,]\n  }\n}", "HAR 文件不是有效的 JSON（第 3 行第 17 列）：syntax error"},
      {"{\"log\":{\"entries\":[]}", "HAR 文件不是有效的 JSON（第 1 行第 22 列）"},
      {"{\"lg\":{}}", "HAR 文件中没有 log 对象"},
      {"{\"log\":{\"pages\":[]}}", "HAR 文件中没有 log.entries"},
      {"{\"log\":{\"entries\":{}}}", "log.entries 不是数组"},
  };
  for (const auto& c : cases) {
    try {
      request::ReadHarText(c.text);
      // Reached only when nothing was thrown; without it a text that is wrongly accepted would
      // pass unnoticed.
      ADD_FAILURE() << c.text << ": read";
    } catch (const request::EHarImportError& error) {
      EXPECT_THAT(text::AnsiToUtf8(error.what()), HasSubstr(c.message)) << c.text;
    }
  }
}

// The size is 1 << 30, or 1,073,741,824 bytes, four times the 256 MiB limit. The file is no valid
// JSON either, since zeros follow the "{}", so getting the size message shows that this check
// comes before parsing.
TEST(HarFile, TooLargeIsRefusedUnreadWithItsSize) {
  const quillmox::testing::TempDir dir;
  const std::filesystem::path path = dir / "big.har";
  { std::ofstream(path) << "{}"; }
  // Sparse: the size is there, the disk holds nothing of it.
  std::filesystem::resize_file(path, std::uint64_t{1} << 30);
  try {
    request::ReadHarFile(path);
    ADD_FAILURE() << "read";
  } catch (const request::EHarImportError& error) {
    EXPECT_THAT(text::AnsiToUtf8(error.what()), HasSubstr("文件有 1,073,741,824 字节，超过 256 MiB，没有读取"));
  }
  // A file that cannot be opened raises the same exception type, so a caller needs only one
  // handler.
  EXPECT_THROW(request::ReadHarFile(dir / "missing.har"), request::EHarImportError);
}

TEST(HarNames, MethodAndPathTellRepeatsApart) {
  // Record stays unset: the name is built from Method and Url alone.
  THarEntry entry;
  entry.Method = "GET";
  entry.Url = "https://h.test/api/users?id=1#x";
  // Scheme, host, query and fragment are all left out of the name.
  EXPECT_EQ(request::HarRecordName(entry), "GET /api/users");
  entry.Url = "http://h.test/a]b";
  // The name becomes an INI section header, where "]" would end it early; WriteRecords refuses
  // such a name, so it is replaced here.
  EXPECT_EQ(request::HarRecordName(entry), "GET /a_b");

  // Names are compared without regard to case but keep their own spelling: "get /A" meets "GET /a"
  // and "GET /a (2)" and becomes "get /A (3)". Existing names count as taken too, so with "get /a"
  // and "GET /a (2)" in the file the next is (3). When replace is true the existing ones no longer
  // count, yet repeats within the wanted list are still numbered.
  struct {
    std::vector<std::string> wanted, existing;
    bool replace;
    std::vector<std::string> names;
  } const cases[] = {
      {{"GET /a", "GET /a", "get /A", "POST /a"}, {}, false, {"GET /a", "GET /a (2)", "get /A (3)", "POST /a"}},
      {{"GET /a", "GET /b"}, {"get /a", "GET /a (2)"}, false, {"GET /a (3)", "GET /b"}},
      {{"GET /a", "GET /a"}, {"GET /a"}, true, {"GET /a", "GET /a (2)"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(request::DistinctRecordNames(c.wanted, c.existing, c.replace), c.names)
        << ::testing::PrintToString(c.wanted);
  }
}

TEST(RecordsWrittenTogether, AllOrNone) {
  const quillmox::testing::TempDir dir;
  const app::TIniFile dve(dir / "Dve.ini");
  records::RequestRecord first;
  first.Name = "one";
  first.Url = "http://h.test/1";
  records::RequestRecord refused = first;
  refused.Name = "bad]name";
  // The same name twice in one call ends as a single section, as the list of names below shows.
  records::WriteRecords(dve, {first, first});
  // The valid record "two" stands before the refused one on purpose: a writer that stored records
  // one by one would leave "two" behind when it throws on "bad]name".
  EXPECT_THROW(records::WriteRecords(dve, {[&] {
                                             records::RequestRecord second = first;
                                             second.Name = "two";
                                             return second;
                                           }(),
                                           refused}),
               std::invalid_argument);
  EXPECT_THAT(records::ReadRecordNames(dve), ElementsAre("one"));
  // The text a dry run shows is what the file holds for the record.
  EXPECT_EQ(records::RecordIniText(first), quillmox::testing::ReadFileBytes(dve.FileName()));
}

// Without the third argument, writing merges into an existing section; with true, it replaces the
// section whole. Both are tried on a record named "old" against a section spelled "Old", so
// matching must ignore case.
TEST(RecordsWrittenTogether, OverExistingOnesOrInPlaceOfThem) {
  const quillmox::testing::TempDir dir;
  const app::TIniFile dve(dir / "Dve.ini");
  // A hand-written key, and a last line without its line end.
  quillmox::testing::WriteFileBytes(dir / "Dve.ini", "[keep]\r\nURL=http://h.test/k\r\n[Old]\r\nURL=x\r\nnote=by hand");
  records::RequestRecord old;
  old.Name = "old";
  old.Url = "http://h.test/new";
  records::RequestRecord added = old;
  added.Name = "added";
  records::WriteRecords(dve, {old, added});
  // The merged section keeps its place and its spelling "Old", and the new record goes to the end.
  EXPECT_THAT(records::ReadRecordNames(dve), ElementsAre("keep", "Old", "added"));
  // The hand-written key survives the merge. It was also the last line and had no line end, so a
  // section header appended straight after it would have become part of this value.
  EXPECT_EQ(dve.ReadString("old", "note"), "by hand");
  EXPECT_EQ(records::ReadRecord(dve, "old").Url, "http://h.test/new");
  EXPECT_EQ(records::ReadRecord(dve, "added").Url, "http://h.test/new");

  records::WriteRecords(dve, {old}, true);
  // Replaced, the section is dropped and written anew at the end under the record's own spelling,
  // so "added" now comes before it.
  EXPECT_THAT(records::ReadRecordNames(dve), ElementsAre("keep", "added", "old"));
  // The hand-written key goes with the old section, which sets replacing apart from merging.
  EXPECT_FALSE(dve.ValueExists("old", "note"));
  EXPECT_EQ(records::ReadRecord(dve, "old").Url, "http://h.test/new");
}

}  // namespace
