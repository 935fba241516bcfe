// Pasted curl commands judged by the bytes on the wire: the real curl runs each command against one
// capture server, the program sends the form the import made of it to another, and both requests
// must be the same. They differ only where the program differs by design: its fixed header profile
// (Accept, Accept-Language, Accept-Encoding, Connection, its User-Agent) where curl sends its own
// defaults, a Content-Type on a request without a body (the form always names one), no
// "Expect: 100-continue", and the case of header names and the order of the header lines.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/records/Records.h"
#include "core/request/CookieJar.h"
#include "core/request/CurlImport.h"
#include "core/request/DveThread.h"
#include "core/request/MyQQ.h"
#include "core/text/AnsiText.h"
#include "support/CaptureServer.h"
#include "support/FixedRequestForm.h"
#include "support/TempDir.h"

using namespace quillmox;
using quillmox::testing::TCaptureServer;
using quillmox::testing::TempDir;
using ::testing::ElementsAre;
using ::testing::StartsWith;

namespace {

std::string Replaced(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The command with its placeholders filled: {URL} the server's origin, {DIR} the folder of the
// case's files.
std::string Filled(const std::string& text, const TCaptureServer& server, const TempDir& dir) {
  return Replaced(Replaced(text, "{URL}", server.Url("")), "{DIR}", dir.path().string());
}

// Runs curl with exactly these arguments, as the command prompt's C runtime hands them to curl.exe.
int RunCurlWithArguments(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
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
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the text with bash in the folder; curl's output goes nowhere.
int RunWithBash(const std::string& command, const TempDir& dir) {
  quillmox::testing::WriteFileBytes(dir / "command.sh", command);
  const std::string call =
      "cd '" + dir.path().string() + "' && LC_ALL=C.UTF-8 bash ./command.sh >/dev/null 2>/dev/null";
  return std::system(call.c_str());
}

// The header lines one side sends of its own and the other does not, or sends otherwise.
bool IsOwnDefault(const std::string& line) {
  const std::vector<std::string> program = {
      std::string("Accept: ") + request::TMyQQ::kAccept,
      std::string("Accept-Language: ") + request::TMyQQ::kAcceptLanguage,
      std::string("Accept-Encoding: ") + request::TMyQQ::kAcceptEncoding,
      std::string("Connection: ") + request::TMyQQ::kConnection,
      std::string("User-Agent: ") + request::TMyQQ::kDefaultUserAgent,
  };
  const std::vector<std::string> curl = {"Accept: */*", "Accept-Encoding: deflate, gzip, br, zstd",
                                         "Expect: 100-continue"};
  return std::find(program.begin(), program.end(), line) != program.end() ||
         std::find(curl.begin(), curl.end(), line) != curl.end() || line.starts_with("User-Agent: curl/");
}

// The request line, the header lines but the defaults with their names in lower case and sorted, and
// the body; the server's port written as PORT.
std::string Comparable(const std::string& raw, int port) {
  quillmox::testing::TRequestParts parts =
      quillmox::testing::SplitRequest(Replaced(raw, "127.0.0.1:" + std::to_string(port), "127.0.0.1:PORT"));
  std::erase_if(parts.HeaderLines, IsOwnDefault);
  const bool withBody = std::any_of(parts.HeaderLines.begin(), parts.HeaderLines.end(),
                                    [](const std::string& line) { return line.starts_with("Content-Length:"); });
  if (!withBody)
    std::erase_if(parts.HeaderLines, [](const std::string& line) { return line.starts_with("Content-Type:"); });
  for (std::string& line : parts.HeaderLines) {
    std::transform(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(std::min(line.find(':'), line.size())),
                   line.begin(), [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  }
  std::sort(parts.HeaderLines.begin(), parts.HeaderLines.end());
  std::string out = parts.RequestLine + "\n";
  for (const std::string& line : parts.HeaderLines) out += line + "\n";
  return out + "\n" + parts.Body;
}

std::vector<std::string> NoticesInUtf8(const request::TCurlImport& imported) {
  std::vector<std::string> notices;
  for (const std::string& notice : imported.Notices) notices.push_back(text::AnsiToUtf8(notice));
  return notices;
}

// The program's send of the imported form, as the window would make it.
void SendImported(const request::TCurlImport& imported) {
  const records::RequestRecord record = request::RecordOfImport(imported);
  request::TCookieJar jar;
  request::TRequestContext context;
  context.CookieJar = &jar;
  quillmox::testing::TFixedRequestForm form(record.Method, record.File);
  request::TDveThread::Run(request::StartOfRecord(record), form, form, context);
}

struct TWireCase {
  std::string name;
  std::string command;  // as pasted: bash, or the command prompt's when `arguments` is given
  // What the command prompt and the C runtime give curl.exe for the command, written out by hand.
  std::vector<std::string> arguments;
  std::vector<std::string> notices;  // the import's, UTF-8
};

class CurlImportWireTest : public ::testing::Test {
 protected:
  // The files the commands send. A body the form holds as curl sends it has CR LF line ends and no
  // line break at its end (the program writes a lone LF as CR LF and trims the parameter text).
  void SetUp() override {
    quillmox::testing::WriteFileBytes(dir_ / "form.txt", "name=zhang\r\n&city=bj\n&note=a\rlost\n");
    quillmox::testing::WriteFileBytes(dir_ / "order.json", "{\r\n  \"item\": \"tea\",\r\n  \"qty\": 2\r\n}");
    quillmox::testing::WriteFileBytes(dir_ / "report.txt", "title\r\n\xD6\xD0\xCE\xC4 report");
  }

  void ExpectTheSameSends(const std::vector<TWireCase>& cases) {
    for (const TWireCase& c : cases) {
      SCOPED_TRACE(c.name);
      TCaptureServer curlSide;
      TCaptureServer programSide;
      if (c.arguments.empty()) {
        EXPECT_EQ(RunWithBash(Filled(c.command, curlSide, dir_), dir_), 0);
      } else {
        std::vector<std::string> arguments;
        for (const std::string& argument : c.arguments) arguments.push_back(Filled(argument, curlSide, dir_));
        EXPECT_EQ(RunCurlWithArguments(arguments), 0);
      }
      const request::TCurlImport imported = request::ImportCurlCommand(Filled(c.command, programSide, dir_));
      std::vector<std::string> notices;
      for (const std::string& notice : c.notices) notices.push_back(Filled(notice, programSide, dir_));
      EXPECT_EQ(NoticesInUtf8(imported), notices);
      SendImported(imported);
      EXPECT_EQ(Comparable(programSide.OnlyRequest(), programSide.Port()),
                Comparable(curlSide.OnlyRequest(), curlSide.Port()));
    }
  }

  TempDir dir_;
};

const char* const kChromeUa =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 Safari/537.36";

}  // namespace

TEST_F(CurlImportWireTest, CommandsAsBrowsersAndPeopleWriteThem) {
  ExpectTheSameSends({
      {"chrome bash get",
       "curl '{URL}/v1/items?page=2&q=%E4%B8%AD' \\\n"
       "  -H 'accept: application/json, text/plain, */*' \\\n"
       "  -H 'accept-language: zh-CN,zh;q=0.9' \\\n"
       "  -b 'sid=abc123; theme=dark' \\\n"
       "  -H 'referer: http://127.0.0.1/list' \\\n"
       "  -H 'sec-fetch-mode: cors' \\\n"
       "  -H 'user-agent: " +
           std::string(kChromeUa) +
           "' \\\n"
           "  --compressed",
       {},
       {}},
      {"chrome bash json post",
       "curl '{URL}/v1/login' \\\n"
       "  -H 'content-type: application/json;charset=UTF-8' \\\n"
       "  -H 'origin: http://127.0.0.1' \\\n"
       "  --data-raw $'{\"user\":\"\\u5f20\\u4e09\",\"note\":\"it\\'s ok\"}' \\\n"
       "  --compressed",
       {},
       {}},
      // UTF-8 as curl sends it: a JSON body, a header's value and a cookie.
      {"utf-8 text of a json body and headers",
       "curl '{URL}/v1/users' -H 'content-type: application/json' -H 'X-Name: 张三' -b 'nick=小张' "
       "--data-raw '{\"user\":\"张三\",\"city\":\"北京\"}'",
       {},
       {}},
      {"chrome cmd form post",
       "curl ^\"{URL}/v1/login^\" ^\r\n"
       "  -H ^\"content-type: application/x-www-form-urlencoded^\" ^\r\n"
       "  --data-raw ^\"user=zhang^&pwd=123^%^21^\"",
       {"curl", "{URL}/v1/login", "-H", "content-type: application/x-www-form-urlencoded", "--data-raw",
        "user=zhang&pwd=123%21"},
       {}},
      {"the command prompt's doubled quotes",
       "curl -X POST \"{URL}/api\" -H \"Content-Type: application/json\" "
       "--data-raw \"{\"\"name\"\":\"\"x\"\",\"\"tag\"\":\"\"a b\"\"}\"",
       {"curl", "-X", "POST", "{URL}/api", "-H", "Content-Type: application/json", "--data-raw",
        "{\"name\":\"x\",\"tag\":\"a b\"}"},
       {}},
      {"firefox posix get with its cookie header",
       "curl '{URL}/v1/items?page=2' \\\n"
       "  --compressed \\\n"
       "  -H 'Accept: application/json' \\\n"
       "  -H 'Accept-Encoding: gzip, deflate, br, zstd' \\\n"
       "  -H 'Cookie: sid=abc123; theme=dark' \\\n"
       "  -H 'Sec-Fetch-Mode: cors'",
       {},
       {}},
      // curl sends the -H Cookie header and leaves out its own of -b.
      {"a cookie header beside -b",
       "curl {URL}/c -H 'Cookie: a=1' -b 'b=2'",
       {},
       {"-b b=2：命令另有 -H Cookie，curl 不发送 -b 的 Cookie，没有导入"}},
      {"-b twice", "curl {URL}/c -b 'a=1' -H 'X-A: 1' -b 'b=2; c=3'", {}, {}},
      {"json, basic credentials and a method", "curl -X PUT --json '{\"a\":1}' -u 'ann:pa:ss' {URL}/r/1", {}, {}},
      {"get with data", "curl -G {URL}/s -d 'q=1' --data-urlencode 'r=c&d'", {}, {}},
      {"-d reads a file without its line ends", "curl {URL}/form -d @{DIR}/form.txt -d 'x=1'", {}, {}},
      {"--data-binary sends a file as it is",
       "curl {URL}/orders -H 'Content-Type: application/json' --data-binary @{DIR}/order.json",
       {},
       {}},
      {"-T puts a file, named after a path ending in /", "curl -T {DIR}/report.txt {URL}/upload/", {}, {}},
      {"--data-urlencode of a file", "curl {URL}/q --data-urlencode 'text@{DIR}/order.json'", {}, {}},
      {"a file that is not there makes an empty part",
       "curl {URL}/form -d @{DIR}/missing.txt -d 'x=1'",
       {},
       {"-d @{DIR}/missing.txt：找不到这个文件，没有导入"}},
      {"a fragment",
       "curl '{URL}/docs/page?lang=zh#section-2'",
       {},
       {"URL 的片段 #section-2 已去掉：curl 不发送 # 及其后的部分"}},
      {"a fragment before -G data",
       "curl -G '{URL}/s#top' -d 'q=1'",
       {},
       {"URL 的片段 #top 已去掉：curl 不发送 # 及其后的部分"}},
      {"a request target of a path", "curl -X OPTIONS --request-target '/x?y=1' {URL}/", {}, {}},
  });
}

// curl sends "OPTIONS *"; the session's request line always holds a path, so the import says so and
// keeps the URL's own, rather than making a host of "127.0.0.1:PORT*".
TEST_F(CurlImportWireTest, ARequestTargetThatIsNoPathIsNamedNotSent) {
  TCaptureServer curlSide;
  TCaptureServer programSide;
  const std::string command = "curl -X OPTIONS --request-target '*' {URL}/";
  EXPECT_EQ(RunWithBash(Filled(command, curlSide, dir_), dir_), 0);
  EXPECT_THAT(curlSide.OnlyRequest(), StartsWith("OPTIONS * HTTP/1.1\r\n"));
  const request::TCurlImport imported = request::ImportCurlCommand(Filled(command, programSide, dir_));
  EXPECT_EQ(imported.Method, "OPTIONS");
  EXPECT_EQ(imported.Url, programSide.Url("/"));
  EXPECT_THAT(NoticesInUtf8(imported),
              ElementsAre("--request-target *：本程序的请求行总以 / 开头，发不出这个请求目标，按 URL 的路径发送"));
  SendImported(imported);
  EXPECT_THAT(programSide.OnlyRequest(), StartsWith("OPTIONS / HTTP/1.1\r\n"));
}
