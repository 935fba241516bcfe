// The Netscape cookie file: its lines read and written, the file on disk kept as the profile files
// are, and the real curl reading what the program writes and the program reading what curl writes.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <ostream>

#include "core/app/RegularFile.h"
#include "core/request/CookieFile.h"
#include "core/request/CookieFileStore.h"
#include "core/request/CookieJar.h"
#include "core/request/MyQQ.h"
#include "support/CaptureServer.h"
#include "support/TempDir.h"

using namespace quillmox;
using quillmox::testing::ReadFileBytes;
using quillmox::testing::TempDir;
using quillmox::testing::WriteFileBytes;
using request::TCookie;
using request::TCookieJar;
using request::TCookieLineProblem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

extern char** environ;

namespace quillmox::request {
// A cookie in a failure message as the fields of its file line.
void PrintTo(const TCookie& cookie, std::ostream* out) {
  *out << "{" << cookie.Name << "=" << cookie.Value << " " << (cookie.HostOnly ? "" : ".") << cookie.Domain << " "
       << cookie.Path << (cookie.Secure ? " Secure" : "") << (cookie.HttpOnly ? " HttpOnly" : "") << " "
       << cookie.Expiry << "}";
}
}  // namespace quillmox::request

namespace {

// 2018-12-17 10:00:00 in UTC+8.
constexpr std::int64_t kNow = 1545012000;
const std::string kHeader = "# Netscape HTTP Cookie File\n# Written by Quillmox; curl reads it with -b.\n\n";

class CookieFileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
  }
  TCookieJar jar{[] { return kNow; }};
};

std::vector<std::string> Problems(const std::vector<request::TSkippedCookieLine>& skipped) {
  std::vector<std::string> lines;
  lines.reserve(skipped.size());
  for (const auto& line : skipped)
    lines.push_back(std::to_string(line.Line) + ":" + std::to_string(static_cast<int>(line.Problem)));
  return lines;
}

}  // namespace

// Host-only cookies without the dot and FALSE, domain cookies with both, HttpOnly as curl marks it,
// a session cookie with expiry 0; what is expired or cannot stand on a line stays out. Read back,
// the file gives the jar's live cookies as they were.
TEST_F(CookieFileTest, TheJarsLiveCookiesMakeTheLinesCurlWritesAndReadBackAsTheyWere) {
  jar.AddLines("host=1", "http://www.h.test/");
  jar.AddLines("dom=2; Domain=H.test; Path=/app; Max-Age=3600", "http://www.h.test/app/x");
  jar.AddLines("sec=3; Secure; HttpOnly; Expires=Thu, 01-Jan-2037 00:00:00 GMT", "https://www.h.test/");
  jar.AddLines("spaced= two words \"quoted\" \nquotes=\"enclosed\"", "http://www.h.test/");
  jar.AddLines("tabbed=a\tb\ngone=1; Max-Age=0", "http://tab.test/");
  std::vector<std::string> leftOut;
  const std::string text = request::CookieFileText(jar.Cookies(), kNow, &leftOut);
  EXPECT_EQ(text, kHeader +
                      "www.h.test\tFALSE\t/\tFALSE\t0\thost\t1\n"
                      ".h.test\tTRUE\t/app\tFALSE\t1545015600\tdom\t2\n"
                      "#HttpOnly_www.h.test\tFALSE\t/\tTRUE\t2114380800\tsec\t3\n"
                      "www.h.test\tFALSE\t/\tFALSE\t0\tspaced\ttwo words \"quoted\"\n"
                      "www.h.test\tFALSE\t/\tFALSE\t0\tquotes\tenclosed\n");
  EXPECT_THAT(leftOut, ElementsAre("tabbed"));

  const request::TCookieFileContents read = request::ReadCookieFileText(text, kNow, "Cookies.txt");
  EXPECT_TRUE(read.Skipped.empty());
  std::vector<TCookie> live = jar.Cookies();
  live.erase(live.end() - 2, live.end());
  EXPECT_EQ(read.Cookies, live);
  TCookieJar again([] { return kNow; });
  again.Append(read.Cookies);
  for (const char* url : {"http://www.h.test/app/x", "https://www.h.test/", "http://a.h.test/app", "http://h.test/"}) {
    const auto target = *request::ParseUrl(url);
    EXPECT_EQ(again.CookieHeader(target), jar.CookieHeader(target)) << url;
  }
}

TEST_F(CookieFileTest, EachLineIsACookieOrSkippedWithItsReason) {
  const std::int64_t session = TCookieJar::NoExpiry();
  struct Case {
    std::string line;
    std::optional<TCookie> cookie;
    TCookieLineProblem problem = TCookieLineProblem::FieldCount;
  };
  const std::vector<Case> cases = {
      {"#HttpOnly_.Example.COM\tTRUE\t/\tTRUE\t2114380800\tn\tv\r",
       TCookie{"n", "v", "example.com", false, "/", true, true, 2114380800}},
      {"example.com\tfalse\t/p\tFALSE\t0\tn\t", TCookie{"n", "", "example.com", true, "/p", false, false, session}},
      {"example.com\tFALSE\t/p\tFALSE\t0\tn", TCookie{"n", "", "example.com", true, "/p", false, false, session}},
      {".example.com\tFALSE\t/\tFALSE\t0\tn\tv", TCookie{"n", "v", "example.com", true, "/", false, false, session}},
      {"example.com\tFALSE\t/\tFALSE\t999999999999999\tn\tv w \"x\"",
       TCookie{"n", "v w \"x\"", "example.com", true, "/", false, false, session}},
      // A suffix host's own cookie is no cookie of the whole suffix.
      {"github.io\tFALSE\t/\tFALSE\t0\tn\tv", TCookie{"n", "v", "github.io", true, "/", false, false, session}},
      {"example.com\tFALSE\t/\tFALSE\t0", std::nullopt, TCookieLineProblem::FieldCount},
      {"example.com\tFALSE\t/\tFALSE\t0\tn\tv\textra", std::nullopt, TCookieLineProblem::FieldCount},
      {"example.com FALSE / FALSE 0 n v", std::nullopt, TCookieLineProblem::FieldCount},
      {"example.com\tYES\t/\tFALSE\t0\tn\tv", std::nullopt, TCookieLineProblem::Flag},
      {"example.com\tFALSE\t/\tmaybe\t0\tn\tv", std::nullopt, TCookieLineProblem::Flag},
      {"example.com\tFALSE\trelative\tFALSE\t0\tn\tv", std::nullopt, TCookieLineProblem::Path},
      {"example.com\tFALSE\t/\tFALSE\tsoon\tn\tv", std::nullopt, TCookieLineProblem::Expiry},
      {"example.com\tFALSE\t/\tFALSE\t-5\tn\tv", std::nullopt, TCookieLineProblem::Expiry},
      {"example.com\tFALSE\t/\tFALSE\t99999999999999999999\tn\tv", std::nullopt, TCookieLineProblem::Expiry},
      {"example.com\tFALSE\t/\tFALSE\t0\t\tv", std::nullopt, TCookieLineProblem::Empty},
      {".\tTRUE\t/\tFALSE\t0\tn\tv", std::nullopt, TCookieLineProblem::Empty},
      {".#est\tFALSE\t/\tFALSE\t0\tn\tv", std::nullopt, TCookieLineProblem::Empty},
      {"example.com\tFALSE\t/\tFALSE\t0\tn\tv\x01", std::nullopt, TCookieLineProblem::ControlCharacter},
      {"example.com\tFALSE\t/\tFALSE\t0\tn\ta\rb", std::nullopt, TCookieLineProblem::ControlCharacter},
      {".org\tTRUE\t/\tFALSE\t0\tn\tv", std::nullopt, TCookieLineProblem::PublicSuffix},
      {"#HttpOnly_.com.cn\tTRUE\t/\tFALSE\t0\tn\tv", std::nullopt, TCookieLineProblem::PublicSuffix},
      {".github.io\tTRUE\t/\tFALSE\t0\tn\tv", std::nullopt, TCookieLineProblem::PublicSuffix},
  };
  for (const auto& c : cases) {
    const auto read = request::ReadCookieFileText(kHeader + c.line + "\n", kNow, "Cookies.txt");
    if (c.cookie) {
      EXPECT_THAT(read.Cookies, ElementsAre(*c.cookie)) << c.line;
      EXPECT_TRUE(read.Skipped.empty()) << c.line;
    } else {
      EXPECT_TRUE(read.Cookies.empty()) << c.line;
      EXPECT_THAT(Problems(read.Skipped), ElementsAre("4:" + std::to_string(static_cast<int>(c.problem)))) << c.line;
    }
  }
  // Expired when read: dropped, no fault of the line.
  const auto expired = request::ReadCookieFileText(kHeader + "example.com\tFALSE\t/\tFALSE\t1000\tn\tv\n", kNow, "f");
  EXPECT_TRUE(expired.Cookies.empty());
  EXPECT_TRUE(expired.Skipped.empty());
}

// A text that is no cookie file at all is refused, naming the line; one with the header or any
// cookie line is one, its other lines skipped as curl skips them.
TEST_F(CookieFileTest, ATextThatIsNoCookieFileIsRefusedNamingTheLine) {
  const std::string good = "example.com\tFALSE\t/\tFALSE\t0\tn\tv\n";
  struct Case {
    std::string text;
    std::string refusal;  // empty: taken
    std::size_t cookies = 0;
    std::vector<std::string> skipped = {};
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"\n \r\n\t\n", ""},
      {kHeader, ""},
      {"# HTTP Cookie File\r\n", ""},
      {"[选项]\r\n代理服务器IP=1.2.3.4\r\n",
       "\"jar\" is not a cookie file: line 1 is neither the header "
       "\"# Netscape HTTP Cookie File\" nor a cookie line"},
      {"\n# notes\n", "\"jar\" is not a cookie file: line 2 is neither"},
      {std::string("PK\x03\x04\0\0binary", 12), "\"jar\" is not a cookie file: line 1 holds a NUL byte"},
      {kHeader + good + std::string("\0", 1), "\"jar\" is not a cookie file: line 5 holds a NUL byte"},
      {"garbage\n" + good, "", 1, {"1:0"}},
      {kHeader + "garbage\nexample.com\tYES\t/\tFALSE\t0\tn\tv\n", "", 0, {"4:0", "5:1"}},
  };
  for (const auto& c : cases) {
    if (c.refusal.empty()) {
      const auto read = request::ReadCookieFileText(c.text, kNow, "jar");
      EXPECT_EQ(read.Cookies.size(), c.cookies) << c.text;
      EXPECT_EQ(Problems(read.Skipped), c.skipped) << c.text;
      continue;
    }
    try {
      request::ReadCookieFileText(c.text, kNow, "jar");
      ADD_FAILURE() << "taken: " << c.text;
    } catch (const request::ECookieFileError& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.refusal)) << c.text;
    }
  }
}

// The generation a kept file compares with moves at every change of the cookies and at nothing else.
TEST_F(CookieFileTest, TheJarsGenerationMovesWithEveryChangeAlone) {
  const auto origin = *request::ParseUrl("http://h.test/");
  struct Step {
    const char* what;
    std::function<void()> step;
    bool changes;
  };
  const std::vector<Step> steps = {
      {"a refused answer", [&] { jar.StoreFromResponse(origin, "=nameless"); }, false},
      {"a stored answer", [&] { jar.StoreFromResponse(origin, "a=1"); }, true},
      {"a replacing answer", [&] { jar.StoreFromResponse(origin, "a=2"); }, true},
      {"a deleting answer", [&] { jar.StoreFromResponse(origin, "a=; Max-Age=0"); }, true},
      {"deleting what is not there", [&] { jar.StoreFromResponse(origin, "b=; Max-Age=0"); }, false},
      {"adding blank lines", [&] { jar.AddLines("\n \n", "http://h.test/"); }, false},
      {"adding a line", [&] { jar.AddLines("c=1", "http://h.test/"); }, true},
      {"appending nothing", [&] { jar.Append({}); }, false},
      {"appending a cookie",
       [&] {
         jar.Append({TCookie{"d", "1", "h.test", true, "/", false, false, kNow + 9}});
       },
       true},
      {"clearing", [&] { jar.Clear(); }, true},
      {"clearing an empty jar", [&] { jar.Clear(); }, false},
  };
  for (const Step& s : steps) {
    const std::uint64_t before = jar.Generation();
    s.step();
    EXPECT_EQ(jar.Generation() != before, s.changes) << s.what;
  }
}

// On disk: a missing file is an empty jar, a write is made only when the jar changed, a new file
// is private, a link is written through; a file that is no cookie file, or no regular file, or too
// large is refused and left as it was.
TEST_F(CookieFileTest, TheStoreKeepsTheFileAsTheProfileFilesAreKept) {
  TempDir dir;
  const auto file = dir / "Cookies.txt";
  request::TCookieFileStore store(file, jar);
  EXPECT_TRUE(store.Load().empty());
  EXPECT_EQ(jar.Size(), 0u);
  EXPECT_FALSE(store.WriteIfChanged());
  EXPECT_FALSE(std::filesystem::exists(file));

  jar.AddLines("a=1", "http://h.test/");
  EXPECT_TRUE(store.WriteIfChanged());
  EXPECT_FALSE(store.WriteIfChanged());
  EXPECT_EQ(ReadFileBytes(file), kHeader + "h.test\tFALSE\t/\tFALSE\t0\ta\t1\n");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Read into another jar; no change, no write.
  TCookieJar other([] { return kNow; });
  request::TCookieFileStore reader(file, other);
  EXPECT_TRUE(reader.Load().empty());
  EXPECT_EQ(other.CookieHeader(*request::ParseUrl("http://h.test/")), "a=1");
  EXPECT_FALSE(reader.WriteIfChanged());
  other.Clear();
  EXPECT_TRUE(reader.WriteIfChanged());
  EXPECT_EQ(ReadFileBytes(file), kHeader);

  // Through a link, which stays one.
  std::filesystem::create_directory(dir / "real");
  std::filesystem::create_symlink("real/jar.txt", dir / "link.txt");
  request::TCookieFileStore linked(dir / "link.txt", jar);
  linked.Write();
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.txt"));
  EXPECT_EQ(ReadFileBytes(dir / "real/jar.txt"), kHeader + "h.test\tFALSE\t/\tFALSE\t0\ta\t1\n");

  const std::string config = "[选项]\r\n代理服务器IP=1.2.3.4\r\n";
  WriteFileBytes(dir / "Config.ini", config);
  TCookieJar empty([] { return kNow; });
  request::TCookieFileStore notCookies(dir / "Config.ini", empty);
  EXPECT_THROW(notCookies.Load(), request::ECookieFileError);
  EXPECT_EQ(empty.Size(), 0u);
  EXPECT_FALSE(notCookies.WriteIfChanged());
  EXPECT_EQ(ReadFileBytes(dir / "Config.ini"), config);

  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder");
  {
    const int fd = ::open((dir / "huge").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(app::kMaxProfileFileBytes + 1)), 0);
    ::close(fd);
  }
  for (const char* name : {"fifo", "folder", "huge"}) {
    request::TCookieFileStore refused(dir / name, empty);
    EXPECT_THROW(refused.Load(), app::EFileRefused) << name;
  }
  request::TCookieFileStore intoFolder(dir / "folder", jar);
  EXPECT_THROW(intoFolder.Write(), app::EFileRefused);
}

namespace {

// Runs the real curl with these arguments after its name, its output nowhere; its exit status.
int RunCurl(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"curl", "-q", "-s", "--noproxy", "*", "-o", "/dev/null"});
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int started = posix_spawnp(&child, "curl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The cookies of each recorded request's Cookie line, sorted: curl and the jar order them
// differently where paths are alike.
std::vector<std::string> SentCookies(const std::string& request) {
  std::vector<std::string> cookies;
  for (const std::string& line : quillmox::testing::SplitRequest(request).HeaderLines) {
    if (!line.starts_with("Cookie: ")) continue;
    std::string_view rest = std::string_view(line).substr(8);
    for (std::size_t end; (end = rest.find("; ")) != std::string_view::npos; rest.remove_prefix(end + 2))
      cookies.emplace_back(rest.substr(0, end));
    cookies.emplace_back(rest);
  }
  std::sort(cookies.begin(), cookies.end());
  return cookies;
}

// The cookie lines of a file, sorted, with the expiry of a cookie that has one left out: the two
// programs work it out from Max-Age at their own moments.
std::vector<std::string> CookieLines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  const std::string text = ReadFileBytes(file);
  for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
    end = std::min(text.find('\n', start), text.size());
    std::string line = text.substr(start, end - start);
    if (line.empty() || (line.starts_with('#') && !line.starts_with("#HttpOnly_"))) continue;
    std::vector<std::string> fields;
    for (std::size_t from = 0, tab;; from = tab + 1) {
      tab = line.find('\t', from);
      fields.push_back(line.substr(from, tab - from));
      if (tab == std::string::npos) break;
    }
    if (fields.size() == 7 && fields[4] != "0") fields[4] = "later";
    std::string joined;
    for (const std::string& field : fields) joined += (joined.empty() ? "" : "|") + field;
    lines.push_back(joined);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// One answer setting the cookies the two programs should keep alike: one of the host, one of the
// domain, an HttpOnly one, one with an age, and one for "localhost", a public suffix, that neither
// keeps.
const std::string kCookieAnswer =
    "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n"
    "Set-Cookie: host=1; Path=/\r\n"
    "Set-Cookie: dom=2; Domain=app.localhost; Path=/\r\n"
    "Set-Cookie: ho=3; HttpOnly; Path=/\r\n"
    "Set-Cookie: keep=4; Max-Age=3600; Path=/\r\n"
    "Set-Cookie: sfx=5; Domain=localhost; Path=/\r\n"
    "\r\nok";

std::string Origin(const quillmox::testing::TCaptureServer& server, const std::string& host,
                   const std::string& target) {
  return "http://" + host + ":" + std::to_string(server.Port()) + target;
}

}  // namespace

// The program's file given to curl -b, and curl's -c file given to the program: each sends the
// other's cookies where they belong, and both write the same lines for the same answer.
TEST(CookieFileWithCurl, EachProgramSendsTheCookiesTheOtherWrote) {
  TempDir dir;
  const std::vector<std::string> www = {"dom=2", "ho=3", "host=1", "keep=4"};
  const std::vector<std::string> api = {"dom=2"};

  quillmox::testing::TCaptureServer setting(kCookieAnswer);
  TCookieJar ours;
  {
    request::TMyQQ session(&ours, nullptr);
    EXPECT_EQ(session.Get(Origin(setting, "www.app.localhost", "/")), "ok");
  }
  request::TCookieFileStore(dir / "ours.txt", ours).Write();
  quillmox::testing::TCaptureServer curlSends;
  EXPECT_EQ(RunCurl({"-b", (dir / "ours.txt").string(), Origin(curlSends, "www.app.localhost", "/page")}), 0);
  EXPECT_EQ(RunCurl({"-b", (dir / "ours.txt").string(), Origin(curlSends, "api.app.localhost", "/")}), 0);
  ASSERT_EQ(curlSends.Requests().size(), 2u);
  EXPECT_EQ(SentCookies(curlSends.Requests()[0]), www);
  EXPECT_EQ(SentCookies(curlSends.Requests()[1]), api);

  EXPECT_EQ(RunCurl({"-c", (dir / "curls.txt").string(), Origin(setting, "www.app.localhost", "/")}), 0);
  TCookieJar fromCurl;
  EXPECT_TRUE(request::TCookieFileStore(dir / "curls.txt", fromCurl).Load().empty());
  quillmox::testing::TCaptureServer weSend;
  {
    request::TMyQQ session(&fromCurl, nullptr);
    EXPECT_EQ(session.Get(Origin(weSend, "www.app.localhost", "/page")), "ok");
    EXPECT_EQ(session.Get(Origin(weSend, "api.app.localhost", "/")), "ok");
  }
  ASSERT_EQ(weSend.Requests().size(), 2u);
  EXPECT_EQ(SentCookies(weSend.Requests()[0]), www);
  EXPECT_EQ(SentCookies(weSend.Requests()[1]), api);

  EXPECT_EQ(CookieLines(dir / "ours.txt"), CookieLines(dir / "curls.txt"));
  EXPECT_THAT(CookieLines(dir / "ours.txt"),
              ElementsAre("#HttpOnly_www.app.localhost|FALSE|/|FALSE|0|ho|3", ".app.localhost|TRUE|/|FALSE|0|dom|2",
                          "www.app.localhost|FALSE|/|FALSE|0|host|1", "www.app.localhost|FALSE|/|FALSE|later|keep|4"));
}
