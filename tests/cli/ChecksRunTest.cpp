// quillmox-cli as a test tool, run as a process against a real PHP application of this test's own
// (checks_site/: login.php, items.php, logout.php under php -S): three records with assertions
// over a three-row data file pass; a changed answer fails exactly the assertion it breaks; the
// JUnit report is read by Python's xml.etree; --json carries the assertions; a malformed
// assertion sends nothing; a bad data row is named and the others run; --fail-fast stops.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/app/IniFile.h"
#include "core/records/Records.h"
#include "support/GbkText.h"
#include "support/PhpServer.h"
#include "support/TempDir.h"

using namespace quillmox;
using quillmox::testing::Gbk;
using quillmox::testing::ReadFileBytes;
using quillmox::testing::WriteFileBytes;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// One finished run. status stays -1 when the shell did not start or did not exit normally, a value
// that no real exit code (0 to 255) can equal.
struct TCliRun {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < out.size();) {
      // On a last line without a newline find gives npos: substr cuts at the end of the text, and
      // start then jumps to out.size(), which ends the loop. A newline at the very end adds no
      // empty line, so "a\nb\n" gives a and b, while an empty line in the middle is kept.
      const std::size_t end = out.find('\n', start);
      lines.push_back(out.substr(start, end - start));
      start = end == std::string::npos ? out.size() : end + 1;
    }
    return lines;
  }
  // The lines that start with the prefix.
  std::vector<std::string> LinesStarting(const std::string& prefix) const {
    // Keeps the order of the output, so a comparison with a whole vector checks order and number
    // as well as text.
    std::vector<std::string> found;
    for (const std::string& line : Lines()) {
      if (line.starts_with(prefix)) found.push_back(line);
    }
    return found;
  }
};

// Within single quotes the shell takes $, #, & and blanks literally. A single quote itself has to
// close the string, stand escaped and open it again: it's becomes 'it'\''s'.
std::string Quoted(const std::string& word) {
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The output of a command line run by the shell.
std::string Output(const std::string& command, int& status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  // Reads to the end of the output before pclose, which closes the pipe first and then waits; a
  // command still writing at that point would be ended by SIGPIPE.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int ended = pclose(pipe);
  // pclose returns a wait status, not an exit code; WEXITSTATUS has a meaning only after a normal
  // exit.
  status = WIFEXITED(ended) ? WEXITSTATUS(ended) : -1;
  return out;
}

// GoogleTest builds a new fixture for each test, so each has its own copy of the site, its own
// server and its own records. What one test writes into site_ or Dve.ini does not reach the next.
class ChecksRunTest : public ::testing::Test {
 protected:
  ChecksRunTest() {
    for (const char* script : {"login.php", "items.php", "logout.php"}) {
      std::filesystem::copy_file(std::filesystem::path(QUILLMOX_TEST_CHECKS_SITE) / script, site_ / script);
    }
    // Has to come before the records below, since php_->Url gives the address that each of them
    // stores.
    php_ = std::make_unique<quillmox::testing::TPhpServer>(site_.path());
    std::filesystem::create_directory(work_ / "dir");
    const app::TIniFile dve(work_ / "dir/Dve.ini");
    // Only the assertions go through Gbk, as they are the one field here with text beyond ASCII:
    // records are stored in GBK, while this source is UTF-8.
    const auto record = [&](const char* name, const char* method, const std::string& target, const char* params,
                            const char* assertions) {
      records::RequestRecord r;
      r.Name = name;
      r.Method = method;
      r.Url = php_->Url(target);
      r.Parameters = params;
      r.Assertions = Gbk(assertions);
      records::WriteRecord(dve, r);
    };
    // The assertion counts matter to the tests: 5 here, 4 for items and 2 for logout make 11 for
    // one data row and 33 for the three rows of users.csv.
    record("login", "POST", "/login.php", "user=#user#&pass=#pass#",
           "status == 200\r\njson $.code == 0\r\njson $.msg == 登录成功\r\njson $.data.user == #user#\r\n"
           "cookie PHPSESSID exists");
    record("items", "GET", "/items.php", "",
           "status == 200\r\nheader Content-Type contains json\r\njson $.data.items length > 0\r\n"
           "json $.data.owner == #user#");
    record("logout", "GET", "/logout.php", "", "status == 204\r\nsize == 0");
    WriteFileBytes(work_ / "users.csv", "user,pass\r\nalice,a1\r\nbob,b2\r\n\"carol\",c3\r\n");
  }

  // The site answers UTF-8: each run reads answers as 提交请求(转) does, so texts compare as written.
  TCliRun Run(const std::vector<std::string>& arguments) {
    // --dir belongs to the program and stands before the subcommand, which is the first of the
    // arguments; --mode belongs to the subcommand and is added at the end.
    std::string command = Quoted(QUILLMOX_CLI) + " --dir " + Quoted((work_ / "dir").string());
    for (const std::string& argument : arguments) command += " " + Quoted(argument);
    command += " --mode utf8";
    TCliRun run;
    // popen hands over standard output alone, so standard error goes to a file. The file is read
    // after Output has waited for the process, when it is complete.
    run.out = Output(command + " 2>" + Quoted((work_ / "err").string()), run.status);
    run.err = ReadFileBytes(work_ / "err");
    return run;
  }

  // The report as Python's xml.etree read it.
  nlohmann::json JUnit() {
    int status = -1;
    // Standard error is merged in so that a failing script's message shows up in the expectation
    // below.
    const std::string json = Output(Quoted(QUILLMOX_TEST_PYTHON) + " " + Quoted(QUILLMOX_TEST_CHECK_JUNIT) + " " +
                                        Quoted((work_ / "report.xml").string()) + " 2>&1",
                                    status);
    EXPECT_EQ(status, 0) << json;
    // With exceptions off, text that is not JSON gives a discarded value; callers find it with
    // is_object() before they index into it.
    return nlohmann::json::parse(json, nullptr, false);
  }

  // The path of the report, as given to --junit. It differs from JUnit(), which reads that file,
  // in one letter's case only.
  std::string Junit() const { return (work_ / "report.xml").string(); }
  std::string Users() const { return (work_ / "users.csv").string(); }

  quillmox::testing::TempDir site_;
  quillmox::testing::TempDir work_;
  std::unique_ptr<quillmox::testing::TPhpServer> php_;
};

const std::vector<std::string> kRows = {"第 2 行", "第 3 行", "第 4 行"};

TEST_F(ChecksRunTest, ThreeRecordsOverThreeRowsPassAndTheReportSaysSo) {
  const TCliRun run = Run({"run", "login", "items", "logout", "--data", Users(), "--junit", Junit(), "--delay", "1"});
  EXPECT_EQ(run.status, 0) << run.err << run.out;
  // Counts sends, not assertions: 3 records times 3 rows.
  EXPECT_EQ(run.err, "quillmox-cli: 9 passed, 0 failed\n");
  std::vector<std::string> passes;
  for (const std::string& row : kRows) {
    for (const char* record : {"login", "items", "logout"})
      passes.push_back("【记录】" + std::string(record) + " · " + row);
  }
  EXPECT_EQ(run.LinesStarting("【记录】"), passes);
  // 11 assertions for each of 3 rows.
  EXPECT_EQ(run.LinesStarting("✔ ").size(), 33u);
  EXPECT_TRUE(run.LinesStarting("✘ ").empty());
  // The row's values reached the request and the assertions alike.
  EXPECT_THAT(run.Lines(), ::testing::Contains("【参数】user=bob&pass=b2"));
  EXPECT_THAT(run.Lines(), ::testing::Contains("✔ json $.data.owner == carol"));
  EXPECT_THAT(run.Lines(), ::testing::Contains("✔ json $.msg == 登录成功"));

  const nlohmann::json report = JUnit();
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(report["name"], "quillmox-cli");
  ASSERT_EQ(report["suites"].size(), 3u);
  // The report is grouped the other way round from the output: one suite for a record, with one
  // case in it for each row.
  for (std::size_t s = 0; s < 3; ++s) {
    const std::string record = std::vector<std::string>{"login", "items", "logout"}[s];
    const nlohmann::json& suite = report["suites"][s];
    EXPECT_EQ(suite["name"], record);
    ASSERT_EQ(suite["cases"].size(), 3u);
    for (std::size_t c = 0; c < 3; ++c) {
      // Compares the whole object, so a failure or error member in a passing case would break the
      // equality too.
      EXPECT_EQ(suite["cases"][c], (nlohmann::json{{"name", record + " · " + kRows[c]}, {"classname", record}}));
    }
  }
}

// The site's answer changes: the items of every user are gone, and only the assertion on them fails,
// once per row; then the log-in's code changes, and only its assertion on the code fails.
TEST_F(ChecksRunTest, AChangedAnswerFailsExactlyTheAssertionItBreaks) {
  // An empty list makes the length 0, while status, content type and owner stay as they were, so
  // one of the four items assertions breaks.
  WriteFileBytes(site_ / "items.json", "[]");
  TCliRun run = Run({"run", "login", "items", "logout", "--data", Users(), "--junit", Junit()});
  EXPECT_EQ(run.status, 1);
  const std::string broken = "✘ json $.data.items length > 0（实际 0）";
  EXPECT_EQ(run.LinesStarting("✘ "), std::vector<std::string>(3, broken)) << run.out;
  // 33 assertions less the 3 broken ones: those around a failed assertion are still evaluated and
  // shown.
  EXPECT_EQ(run.LinesStarting("✔ ").size(), 30u);
  EXPECT_THAT(run.err, HasSubstr("quillmox-cli: items · 第 3 行: send 1: GET 200 OK · "));
  EXPECT_THAT(run.err, HasSubstr(" · 断言失败：json $.data.items length > 0（实际 0）\n"));
  // The three log-ins and three log-outs pass; a send with one failed assertion counts as failed
  // as a whole.
  EXPECT_THAT(run.err, ::testing::EndsWith("quillmox-cli: 6 passed, 3 failed\n"));
  const nlohmann::json report = JUnit();
  ASSERT_TRUE(report.is_object());
  const nlohmann::json& items = report["suites"][1];
  EXPECT_EQ(items["name"], "items");
  for (const nlohmann::json& c : items["cases"]) {
    EXPECT_EQ(c["failure"]["message"], "断言失败：json $.data.items length > 0（实际 0）");
    EXPECT_EQ(c["failure"]["type"], "assertion");
    // The message names the broken assertion alone, while the text lists the assertions in record
    // order, with the passed ones before it.
    EXPECT_THAT(c["failure"]["text"].get<std::string>(),
                HasSubstr("✔ status == 200\n✔ header Content-Type contains json\n" + broken));
  }
  // Suites 0 and 2 are login and logout, which the changed items must not touch.
  for (const std::size_t s : {0u, 2u}) {
    for (const nlohmann::json& c : report["suites"][s]["cases"]) EXPECT_FALSE(c.contains("failure")) << c;
  }

  // Brings the items back first; otherwise their assertion would fail again and hide that the code
  // breaks only its own.
  std::filesystem::remove(site_ / "items.json");
  WriteFileBytes(site_ / "code.txt", "7");
  run = Run({"run", "login", "items", "logout", "--data", Users()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.LinesStarting("✘ "), std::vector<std::string>(3, "✘ json $.code == 0（实际 7）")) << run.out;
  // A failed log-in does not keep items and logout from running: without --fail-fast the other 6
  // sends still go out and pass.
  EXPECT_THAT(run.err, ::testing::EndsWith("quillmox-cli: 6 passed, 3 failed\n"));
}

TEST_F(ChecksRunTest, JsonLinesCarryTheAssertionsAndTheRow) {
  const TCliRun run = Run({"run", "login", "--data", Users(), "--json", "--expect", "time < 60s"});
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<nlohmann::json> sends;
  for (const std::string& line : run.Lines()) {
    const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
    // Each line has to be a JSON value by itself. The assertion stops the test before a discarded
    // value is indexed.
    ASSERT_FALSE(object.is_discarded()) << line;
    if (object["type"] == "send") sends.push_back(object);
  }
  ASSERT_EQ(sends.size(), 3u);
  EXPECT_EQ(sends[1]["row"], "第 3 行");
  EXPECT_EQ(sends[1]["record"], "login");
  // The record's own 5 assertions and then the one of --expect, which therefore stands at index 5.
  ASSERT_EQ(sends[1]["assertions"].size(), 6u);
  // actual holds the value as JSON text, so a string keeps its quotes, while the text has #user#
  // already replaced by bob.
  EXPECT_EQ(sends[1]["assertions"][3],
            (nlohmann::json{{"text", "json $.data.user == bob"}, {"ok", true}, {"actual", "\"bob\""}}));
  EXPECT_EQ(sends[1]["assertions"][5]["text"], "time < 60s");
  EXPECT_EQ(sends[1]["ok"], true);
}

// Before anything is sent: a record's malformed assertion (exit 2), a bad --expect (exit 2), a data
// file that gives no rows (exit 2). A bad row is named and left out, the others run (exit 1).
TEST_F(ChecksRunTest, WhatCannotBeReadIsRefusedOrLeftOut) {
  const app::TIniFile dve(work_ / "dir/Dve.ini");
  // A copy of the good items record under a new name, so the unfinished second assertion is the
  // one thing wrong with it.
  records::RequestRecord bad = records::ReadRecord(dve, "items");
  bad.Name = "bad";
  bad.Assertions = "status == 200\r\njson $.data.items length >";
  records::WriteRecord(dve, bad);
  // Compared again after the three refused runs: an unchanged server log shows that none of them
  // reached the site.
  const std::string before = php_->Log();
  // login is valid and stands first, yet it must not be sent either: the assertions of all chosen
  // records are read before the first send.
  TCliRun run = Run({"run", "login", "bad"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "quillmox-cli: run: the record bad: 断言第 2 行“json $.data.items length >”：> 之后应为要比较的值; "
            "nothing was sent\n");
  run = Run({"run", "login", "--expect", "body has x"});
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.err, HasSubstr("--expect “body has x”：应为 ==、!=、<、<=、>、>=、contains、matches、exists 或 in"));
  WriteFileBytes(work_ / "empty.csv", "user,user\r\n");
  run = Run({"run", "login", "--data", (work_ / "empty.csv").string()});
  EXPECT_EQ(run.status, 2);
  EXPECT_THAT(run.err, HasSubstr("the header row names user twice"));
  EXPECT_EQ(php_->Log(), before);

  WriteFileBytes(work_ / "rows.csv", "user,pass\nalice,a1\nbob,\"b2\nnobody\n");
  run = Run({"run", "login", "--data", (work_ / "rows.csv").string(), "--junit", Junit()});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.LinesStarting("【记录】"), ElementsAre("【记录】login · 第 2 行")) << run.out;
  EXPECT_EQ(run.err,
            "quillmox-cli: --data: 第 3 行: a quoted field does not end; the row was left out\n"
            "quillmox-cli: 1 passed, 1 failed\n");
  const nlohmann::json report = JUnit();
  ASSERT_TRUE(report.is_object());
  // The bad row belongs to no record, so it gets a suite of its own after login's, and it is an
  // error, not a failure, because no assertion was evaluated.
  EXPECT_EQ(report["suites"][1], nlohmann::json::parse(R"({"name": "data", "cases": [{"name": "第 3 行",
      "classname": "data", "error": {"message": "a quoted field does not end", "type": "data-row", "text": ""}}]})"));
}

// --fail-fast ends the whole run at the first failure: no later record, no later row. --all and
// --match choose the records in file order.
TEST_F(ChecksRunTest, FailFastStopsAtTheFirstFailureAndTheRecordsCanBeChosenByName) {
  // alice passes all three records, then bob's log-in fails: 4 sends, 3 passed and 1 failed. bob's
  // other two records and the whole of carol's row are left out.
  WriteFileBytes(work_ / "rows.csv", "user,pass\nalice,a1\nbob,wrong\ncarol,c3\n");
  TCliRun run = Run({"run", "--all", "--data", (work_ / "rows.csv").string(), "--fail-fast"});
  EXPECT_EQ(run.status, 1);
  EXPECT_THAT(run.LinesStarting("【记录】"), ElementsAre("【记录】login · 第 2 行", "【记录】items · 第 2 行",
                                                         "【记录】logout · 第 2 行", "【记录】login · 第 3 行"));
  EXPECT_THAT(run.err, HasSubstr("quillmox-cli: --fail-fast: stopped at the first failure\n"));
  EXPECT_THAT(run.err, ::testing::EndsWith("quillmox-cli: 3 passed, 1 failed\n"));

  run = Run({"run", "--match", "LOG*", "--data", Users()});
  EXPECT_EQ(run.status, 0) << run.err;
  // LOG* matches login and logout whatever the letter case: 2 records times 3 rows.
  EXPECT_EQ(run.LinesStarting("【记录】").size(), 6u);
  EXPECT_THAT(run.LinesStarting("【记录】"), Not(::testing::Contains(HasSubstr("items"))));
  run = Run({"run", "--match", "x*"});
  // A pattern that matches nothing gives exit 1, while naming a record together with --all below
  // is a wrong command line and gives 2.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "quillmox-cli: run: No saved record matches x*\n");
  run = Run({"run", "login", "--all"});
  EXPECT_EQ(run.status, 2);
}

// A signal ends the pause of --delay at once: the run stops after the send before it.
TEST_F(ChecksRunTest, ASignalEndsTheDelayAtOnce) {
  const std::string out = (work_ / "out").string();
  // Run() waits for the end of the program, so the shell does the work here: it starts the program
  // in the background, waits until the first status line is in the output, sends SIGINT and prints
  // the exit code that wait reports. The delay is long enough that the test ends soon only if the
  // signal cuts it short.
  const std::string command = Quoted(QUILLMOX_CLI) + " --dir " + Quoted((work_ / "dir").string()) +
                              " run login items --mode utf8 --delay 3600000 --data " + Quoted(Users()) + " >" +
                              Quoted(out) + " 2>" + Quoted((work_ / "err").string()) + " & pid=$!; until grep -q " +
                              Quoted("^【状态】") + " " + Quoted(out) +
                              "; do sleep 0.02; done; kill -INT $pid; wait $pid; echo $?";
  int status = -1;
  const std::string ended = Output(command, status);
  // 130 is 128 + 2, the number of SIGINT. It is read from the printed text because status holds
  // the exit code of the shell, whose last command is echo.
  EXPECT_EQ(ended, "130\n");
  EXPECT_THAT(ReadFileBytes(work_ / "err"), HasSubstr("stopped by SIGINT after 1 of 1 sends (0 failed)"));
  EXPECT_THAT(ReadFileBytes(out), Not(HasSubstr("【记录】items")));
}

}  // namespace
