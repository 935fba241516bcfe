// quillmox-cli send, run, list, expand and curl: the request worker, the token expansion and the
// curl command of the window for scripts. The log goes to standard output entry by entry, exactly as the window's log
// pane shows it (or, with --json, one JSON object per send); each failed send is named on standard error.
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "cli/Command.h"
#include "cli/ConnectionOptions.h"
#include "cli/CookieJarOption.h"
#include "cli/DataDirectory.h"
#include "cli/EnvironmentOption.h"
#include "cli/HistoryOption.h"
#include "cli/NetworkOptions.h"
#include "cli/OptionFiles.h"
#include "cli/RecordGlob.h"
#include "cli/RunChain.h"
#include "cli/RunChecks.h"
#include "cli/SendJson.h"
#include "cli/SignalStop.h"
#include "core/app/IniFile.h"
#include "core/app/ProgramDirectory.h"
#include "core/app/StartupFiles.h"
#include "core/records/Constants.h"
#include "core/records/ParamCharset.h"
#include "core/records/Records.h"
#include "core/request/CookieJar.h"
#include "core/request/CurlCommand.h"
#include "core/request/DveThread.h"
#include "core/request/Expansion.h"
#include "core/request/ExtraHeaders.h"
#include "core/request/ExtractionRules.h"
#include "core/request/FormValues.h"
#include "core/request/Methods.h"
#include "core/request/ProxySettings.h"
#include "core/request/RecordSequence.h"
#include "core/request/SecretMask.h"
#include "core/request/SessionValues.h"
#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"
#include "core/text/GbkBytes.h"
#include "core/text/LineEnds.h"
#include "core/text/ParseInteger.h"
#include "core/text/Trim.h"

namespace quillmox::cli {

// Declared ahead because the two sides need each other: each table holds a pointer to its handler,
// and each handler passes its own table to ParseOptions. The extern also gives these const objects
// external linkage.
extern const Command kSendCommand, kRunCommand, kListCommand, kExpandCommand, kCurlCommand;

namespace {

int RunSend(std::span<const std::string> args);
int RunRun(std::span<const std::string> args);
int RunList(std::span<const std::string> args);
int RunExpand(std::span<const std::string> args);
int RunCurl(std::span<const std::string> args);

// The rows of the method table (core/request/Methods.h) with their help lines, in its order.
constexpr auto kMethods = [] {
  std::array<TChoice, request::kRequestMethods.size()> choices{};
  for (std::size_t i = 0; i < choices.size(); ++i) {
    choices[i] = {request::kRequestMethods[i].Name, request::kRequestMethods[i].Help};
  }
  return choices;
}();

constexpr TChoice kModes[] = {
    {"raw", "the answer as received"},
    {"utf8", "converted from UTF-8 to GBK"},
    {"stream", "gunzipped when the body is gzip data, cut at a NUL, lines ending CR LF"},
    {"auto", "read in its own charset: BOM, Content-Type, meta, XML declaration, JSON, UTF-8, a guess"},
};

constexpr TChoice kCharsets[] = {
    {"gbk", "the program's own GBK bytes"},
    {"utf-8", "UTF-8, as most servers of today expect (a form body's as %XX)"},
};

constexpr TOption kSendOptions[] = {
    {"--url", "URL", "request URL (required)"},
    {"--method", "M", "request method (default GET):", TCompletion::Choice, kMethods},
    {"--params", "TEXT", "parameter string"},
    {"--params-file", "F",
     "the parameter string from the file F, or from standard input when F is -\n"
     "(for a text past the 128 KiB the system allows one argument); a pipe such\n"
     "as <(cmd) is taken; at most 64 MiB; not with --params",
     TCompletion::File},
    {"--referer", "R", "Referer header"},
    {"--ua", "UA", "User-Agent (the session's own when not given)"},
    {"--content-type", "CT", "Content-Type (default application/x-www-form-urlencoded)"},
    {"--file", "PATH", "file that a POST with #files# in its parameters uploads", TCompletion::File},
    {"--print-curl", "",
     "print the first send as a curl command for bash (tokens expanded once, the\n"
     "proxy of --proxy or of the variables with its user name, the HTTP version\n"
     "of --http2) instead of sending anything; not with --json"},
};

// Shared by send, run and curl. HeaderLines checks the values, and for a saved record they are put
// after the record's own lines.
constexpr TOption kHeaderOptions[] = {
    {"--header", "HEADER",
     "'Name: value', a request header after the fixed ones (repeatable); one of\n"
     "the name of a fixed header takes its place, a Cookie joins the jar's cookies;\n"
     "tokens and constants are expanded in the value as in the URL; Host and\n"
     "Content-Length are refused"},
};

constexpr TOption kExtractOptions[] = {
    {"--extract", "RULE",
     "NAME=json:$.data.token, or NAME=header:X-Token, NAME=cookie:sid,\n"
     "NAME=regex:PATTERN (its first group, the whole match without groups) or\n"
     "NAME=status: after every answer the value goes into the constant #NAME# for\n"
     "the sends that follow, winning over Config.ini; a rule that finds nothing\n"
     "fails the send (repeatable; for run after each record's own rules)"},
};

constexpr TOption kCheckOptions[] = {
    {"--expect", "ASSERTION",
     "a check on every answer, written as a line of the record's 断言 field\n"
     "(repeatable; for run after the record's own), e.g. 'status == 200' or\n"
     "'json $.code == 0'; a send whose check fails fails (see ASSERTIONS below)"},
    {"--data", "FILE",
     "run once per row of FILE, the row's values as the constants #name# of that\n"
     "pass: CSV with a header row naming them (RFC 4180 quoting), or a JSON array\n"
     "of objects; UTF-8 when the file is valid UTF-8, else GBK; - is standard input",
     TCompletion::File},
    {"--junit", "FILE", "write every send as a test case of a JUnit XML report into FILE", TCompletion::File},
    {"--fail-fast", "", "stop at the first send that fails, an assertion's failure included"},
    {"--delay", "MS", "wait MS milliseconds after each send that another follows"},
};

constexpr TOption kRecordSelection[] = {
    {"--all", "", "every record of Dve.ini, in file order, in place of NAME..."},
    {"--match", "GLOB",
     "the records whose names match GLOB (* ? [a-z] [!x], ASCII letters in either\n"
     "case), in file order, in place of NAME..."},
};

constexpr TOption kRunOptions[] = {
    {"--repeat", "N", "repeat count, read as the form reads it (below 1 counts as 1)"},
    {"--mode", "M",
     "how answers are logged (default raw); a body the server compressed is\n"
     "decoded before any mode reads it:",
     TCompletion::Choice, kModes},
    {"--charset", "CS",
     "how the non-ASCII text of the URL, the parameters and the extra headers\n"
     "goes out, the form's 参数编码 (default gbk; run: the record's):",
     TCompletion::Choice, kCharsets},
    {"--show-response", "", "add the last answer's status line, headers and phase times at the end"},
    {"--history", "",
     "keep every send in History.db of the directory (see history), also when\n"
     "Config.ini's 命令行保存历史 is off"},
    {"--json", "",
     "instead of the log, one JSON object per send and a last one with the\n"
     "run's totals, one per line (JSON Lines, UTF-8; the fields are in the README)"},
    {"--proxy", "ADDRESS",
     "send every target through this proxy: HOST:PORT or http://HOST:PORT for an\n"
     "HTTP proxy (https through a CONNECT tunnel), socks5h://HOST:PORT for a\n"
     "SOCKS5 proxy that resolves the names, socks5://HOST:PORT for one given\n"
     "addresses resolved here. Without --proxy the variables http_proxy (lower\n"
     "case only), https_proxy or HTTPS_PROXY and no_proxy or NO_PROXY are read as\n"
     "curl reads them; with it none is read"},
    {"--noproxy", "LIST",
     "hosts that go straight to their server, in place of no_proxy: names (each\n"
     "with the hosts below it) and addresses or networks (10.0.0.0/8) between\n"
     "commas, or * for every host"},
    {"--proxy-user", "U", "the proxy's user name (basic authentication)"},
    {"--proxy-password-file", "F",
     "the proxy's password: the first line of the file F (there is no option\n"
     "that takes it on the command line, where any process list shows it); a pipe\n"
     "such as <(pass show proxy) is taken; at most 64 KiB, read within 10 s",
     TCompletion::File},
    {"--http2", "",
     "ask for HTTP/2 over https (agreed on in the TLS handshake; HTTP/1.1 where\n"
     "the server has no HTTP/2); plain http stays HTTP/1.1. The status line names\n"
     "the version that answered"},
    {"--http2-prior-knowledge", "",
     "as --http2, and plain http in HTTP/2 from the first byte (h2c; the server\n"
     "must speak it)"},
    {"--reuse-connections", "",
     "keep each connection open for the run's later sends to the same server,\n"
     "instead of a new connection for every send that is closed after its answer;\n"
     "the status line says whether a send found its connection open"},
    {"--cookie-jar", "FILE",
     "the run's cookies from FILE, a Netscape cookie file as curl's -b and -c\n"
     "read and write it (a missing file is an empty jar), written back to it\n"
     "after the run (atomically; a new file gets mode 0600); --print-curl only\n"
     "reads it",
     TCompletion::File},
};

constexpr TOption kEnvironmentOptions[] = {
    {"--env", "NAME",
     "the constants of environment NAME of Config.ini over its base table, and\n"
     "its hosts map (default: the environment the window made active; '' for\n"
     "none); a secret constant's value is the environment variable named after\n"
     "it (#token# reads TOKEN, see the README)"},
};

constexpr TOption kConnectionOptions[] = {
    {"--cacert", "FILE", "a PEM file of CA certificates trusted beside the system's", TCompletion::File},
    {"--insecure", "", "verify neither the server's certificate nor its name; every status\nline says 未验证证书"},
    {"--cert", "FILE",
     "a client certificate for servers that ask for one: PEM (its key in the\nfile or in --key) or PKCS#12 "
     "(.p12, .pfx)",
     TCompletion::File},
    {"--key", "FILE", "the PEM key of --cert when that file does not hold it", TCompletion::File},
    {"--cert-password-file", "F",
     "the password of a PKCS#12 --cert or of an encrypted key: the first line\nof the file F; a pipe is taken",
     TCompletion::File},
    {"--connect-timeout", "MS", "how long connecting and the TLS handshake may take (default 6000)"},
    {"--read-timeout", "MS", "how long the connection may stay silent once it stands (default 4000)"},
    {"--max-time", "MS", "how long the whole send may take, redirects included (default 0: no\nlimit)"},
};

constexpr TOption kDir = {"--dir", "DIR",
                          "the directory of Config.ini (constants) and Dve.ini (records); the default\n"
                          "is the program's directory, as for the window",
                          TCompletion::Directory};
constexpr TOption kDirAndBytes[] = {
    kDir,
    {"--bytes", "", "write the raw GBK bytes with CR LF line ends instead of UTF-8 with LF"},
};
// For curl, which has no --bytes because its output is UTF-8 text in any case.
constexpr TOption kDirOnly[] = {kDir};

constexpr TOption kExpandOptions[] = {
    {"--url", "URL", "the URL text to expand"},
    {"--params", "TEXT", "the parameter string to expand"},
    {"--params-file", "F",
     "the parameter string from the file F, or from standard input when F is -;\n"
     "a pipe is taken; at most 64 MiB; not with --params",
     TCompletion::File},
};

constexpr TOptionGroup kSendGroups[] = {{"", kSendOptions},       {"", kHeaderOptions}, {"", kExtractOptions},
                                        {"", kCheckOptions},      {"", kRunOptions},    {"", kEnvironmentOptions},
                                        {"", kConnectionOptions}, {"", kDirAndBytes}};
constexpr TOptionGroup kRunGroups[] = {{"", kRecordSelection},   {"", kHeaderOptions}, {"", kExtractOptions},
                                       {"", kCheckOptions},      {"", kRunOptions},    {"", kEnvironmentOptions},
                                       {"", kConnectionOptions}, {"", kDirAndBytes}};
constexpr TOptionGroup kCurlGroups[] = {{"", kHeaderOptions}, {"", kEnvironmentOptions}, {"", kDirOnly}};
constexpr TOptionGroup kListGroups[] = {{"", kDirAndBytes}};
constexpr TOptionGroup kExpandGroups[] = {{"", kExpandOptions}, {"", kEnvironmentOptions}, {"", kDirAndBytes}};

constexpr TOperand kRecordName[] = {{"NAME", TCompletion::RecordName}};
constexpr TOperand kRecordNames[] = {{"NAME", TCompletion::RecordName, {}, true}};

constexpr std::string_view kRunNotes =
    "Arguments are UTF-8 and are turned into GBK before use; one that is not UTF-8 is refused.\n"
    "Tokens and constants are expanded as in the window, and a parameter text on several lines goes\n"
    "out with CR LF line ends, as the window sends it. A User-Agent, Referer or Content-Type holding\n"
    "a CR or LF is refused before anything is sent.\n"
    "\n"
    "After each answer the log has a status line: the method, the final status and reason phrase,\n"
    "the redirects followed, the time and the body's size, or the cause of a failure in plain words.\n"
    "An answer whose status is not 2xx is followed by the body the server sent. The status line of\n"
    "every failed send also goes to standard error, and so does the cause of the error entry.\n"
    "\n"
    "ASSERTIONS (--expect, a record's 断言 field, one a line) are SUBJECT TEST, checked after every\n"
    "answer. SUBJECT: status; time (the whole send); size (the body's bytes, decoded); body (the\n"
    "answer as the log shows it); header NAME (its values joined with \", \"); cookie NAME (the value\n"
    "the jar sends to the send's URL); json PATH ($.a.b, [n], ['key']) and json PATH length. TEST:\n"
    "== != < <= > >= VALUE, contains VALUE, matches REGEX (PCRE2, the rest of the line), exists,\n"
    "in LOW..HIGH. A VALUE is a number (time with ms or s, size with KB, MB or GB), \"quoted\" or bare\n"
    "text, or for json true, false or null; #name# constants get the run's values. Each one is\n"
    "logged as √ or × with the actual value; the first that fails fails the send. When a\n"
    "status assertion holds, a status outside 2xx is no failure. With checks (assertions, --data,\n"
    "--junit, --all, --match) a last line on standard error counts the sends: 12 passed, 1 failed.\n"
    "\n"
    "HTTPS servers are verified against the system's certificates and those of --cacert. A\n"
    "certificate that the trust command kept in KnownCerts.txt of the directory is accepted for its\n"
    "host and port, and no other certificate there. Each setting that is not the default is named\n"
    "at the end of the status line.";
constexpr std::string_view kRunExit =
    "0 when every send got an answer whose final status (after redirects) is\n"
    "2xx and the run ended without the error entry.\n"
    "1 when a send failed: the name was not resolved, the connection was refused or timed out,\n"
    "nothing came for the read time-out, the send took longer than --max-time, TLS or the\n"
    "certificate failed (or a file of --cacert or --cert cannot be used), more than 15 redirects,\n"
    "an answer over the size limit or that cannot be decoded, the upload file cannot be opened,\n"
    "the proxy refused or cannot be reached, a URL that is not http or https, or an answer whose\n"
    "final status is not 2xx (unless a status assertion held) or in which an extraction rule\n"
    "found nothing or an assertion failed; and when the run ended with the error entry (a repeat\n"
    "count, token or loop range that cannot be read, a gzip body that is corrupt). With several\n"
    "records or --data: when any of them failed, or a data row was left out.\n"
    "2 for a usage error or a refused value (an extraction rule or an assertion that cannot be\n"
    "read, a data file that gives no rows).\n"
    "130 or 143 when SIGINT or SIGTERM stopped the run after its current send (a send in\n"
    "flight is cut off); the stopped entry and the totals are written first. A second signal\n"
    "ends the program at once.";

constexpr TExample kSendExamples[] = {
    {"send --url 'http://127.0.0.1:8080/api/user?' --params 'id=#rd6#&t=#ntime#'",
     "one GET with six random digits and the current timestamp joined to the URL"},
    {"send --url http://127.0.0.1:8080/login --method POST --params 'u=me&s=#md5me#' --mode utf8",
     "a form POST whose answer is UTF-8 text, shown converted"},
    {"send --url http://127.0.0.1:8080/upload --method POST --file report.pdf \\\n"
     "    --params 'id=9527&filename=#fname#&file=#files#'",
     "a multipart upload of report.pdf beside two text fields"},
    {"send --url 'http://127.0.0.1:8080/item?' --params 'id=#xhs1##xhe20#' --show-response",
     "twenty sends, id=1 to id=20, with the last answer's headers at the end"},
    {"send --url 'http://127.0.0.1:8080/item?' --params 'id=#xhs1##xhe3#' --json | jq .status",
     "three sends as JSON Lines, of which jq prints each status (and 0 for no answer)"},
    {"send --url https://api.example.com/ --proxy 127.0.0.1:3128 --proxy-user me \\\n"
     "    --proxy-password-file ~/.proxy-password",
     "one GET through a proxy with basic authentication"},
    {"send --url https://api.example.com/ --proxy socks5h://127.0.0.1:1080 --http2",
     "one GET in HTTP/2 through a SOCKS5 proxy that resolves the name"},
    {"send --url 'http://127.0.0.1:8080/item?' --params 'id=#xhs1##xhe2000#' --reuse-connections",
     "2,000 sends on one connection"},
    {"send --url http://127.0.0.1:8080/api/item/7 --method PUT --content-type application/json \\\n"
     "    --params '{\"n\":1}' --header 'Authorization: Bearer #token#'",
     "a JSON PUT with a bearer token from the constant #token#"},
    {"send --url http://127.0.0.1:8080/api/import --method POST --content-type application/json \\\n"
     "    --params-file - < export.json",
     "a JSON body of any length up to 64 MiB, read from standard input"},
    {"send --url 'http://127.0.0.1:8080/api?' --params 'q=1' --print-curl",
     "prints that GET as a curl command instead of sending it"},
    {"send --url http://127.0.0.1:8080/api/user/7 --expect 'status == 200' \\\n"
     "    --expect 'json $.data.id == 7' --expect 'time < 500ms'",
     "one GET that fails (exit 1) unless the answer passes all three checks"},
    {"send --url https://staging.intranet:8443/api --cacert intranet-ca.pem --cert me.p12 \\\n"
     "    --cert-password-file ~/.p12-password",
     "a GET to a server of the company's own CA that wants a client certificate"},
    {"send --url https://127.0.0.1:8443/report --read-timeout 30000 --max-time 120000",
     "a slow report: 30 s of silence allowed, two minutes in all"},
};
constexpr TExample kRunExamples[] = {
    {"run 7.https示例 --repeat 3", "sends the saved record named 7.https示例 three times"},
    {"--dir ~/project/requests run login --mode stream",
     "sends the record login of ~/project/requests/Dve.ini in stream mode"},
    {"run login profile --extract 'token=json:$.data.token'",
     "logs in, then sends profile with the token of the log-in's answer as #token#\n"
     "(its header X-Token: #token#) and the log-in's cookies"},
    {"run login items logout --data users.csv --junit report.xml",
     "the three records once per row of users.csv (user,pass: #user# and #pass#),\n"
     "each pass on a cookie jar of its own, every send a test case of report.xml"},
    {"run --match 'api.*' --expect 'status in 200..299' --fail-fast",
     "every record named api.something in file order, stopping at the first failure"},
};
constexpr TExample kCurlExamples[] = {
    {"curl login > login.sh", "the saved record login as a curl command, to run with bash login.sh"},
    {"curl login --header 'Authorization: Bearer #token#'",
     "the same with one more header, its constant #token# of Config.ini expanded"},
};
constexpr TExample kListExamples[] = {{"list", "the names of the saved records, one per line"}};
constexpr TExample kExpandExamples[] = {
    {"expand --url 'http://127.0.0.1:8080/?t=#ntime#' --params 'tel=#tel#&code=#rd4#'",
     "the two texts as a send would use them, with the constant #tel# of Config.ini"},
};

}  // namespace

// constinit makes the compiler reject a table that would need code to run at start-up, so the
// commands are complete before any dynamic initialiser could look at them. The spans point to the
// constexpr arrays above, which live as long as the program.
extern constinit const Command kSendCommand = {"send",
                                               "send one request as the request form would",
                                               "[--dir DIR] send --url URL [OPTIONS]",
                                               "One submission of the request form.",
                                               kSendGroups,
                                               {},
                                               kRunNotes,
                                               kRunExit,
                                               kSendExamples,
                                               RunSend};

extern constinit const Command kRunCommand = {
    "run",
    "send a saved record of Dve.ini",
    "[--dir DIR] run NAME... | --all | --match GLOB [--header HEADER]... [--extract RULE]...\n"
    "    [--expect ASSERTION]... [--data FILE] [--junit FILE] [--fail-fast] [--delay MS]\n"
    "    [--repeat N] [--mode M] [--charset CS] [--show-response] [--json] [--proxy ADDRESS]\n"
    "    [--http2] [--reuse-connections] [--bytes]",
    "Sends the saved record NAME of Dve.ini as the window would after loading it. NAME matches\n"
    "regardless of the case of ASCII letters, as the file's section names do.\n"
    "\n"
    "Several names are sent one after the other, each record whole, in one invocation: they share\n"
    "one cookie jar and the values that the records' extraction rules (their 提取 field) and\n"
    "--extract take from the answers, so a log-in's token reaches the next record. Every record\n"
    "is found and its rules read before anything is sent. The options hold for each record.\n"
    "--all sends every record of Dve.ini, --match those whose names match, in file order.\n"
    "\n"
    "With --data the records run once per row, each pass on a cookie jar and values of its own that\n"
    "start with the row's; the log names the pass before each record (【记录】login · 第 2 行), and\n"
    "so do the reports. A row that cannot be read is named on standard error and left out.",
    kRunGroups,
    kRecordNames,
    kRunNotes,
    kRunExit,
    kRunExamples,
    RunRun};

extern constinit const Command kCurlCommand = {
    "curl",
    "print a saved record of Dve.ini as a curl command",
    "[--dir DIR] curl NAME [--header HEADER]...",
    "Prints the saved record NAME of Dve.ini as a curl command for bash: what its first send\n"
    "would send, tokens and constants of Config.ini expanded once, the fixed request headers\n"
    "included, the body with --data-binary or the multipart parts with -F. NAME matches regardless\n"
    "of the case of ASCII letters. The command is UTF-8 text: well-formed UTF-8 stands as it is,\n"
    "other bytes that are not printable ASCII are written as \\xHH, so curl sends the very bytes\n"
    "the program sends. Sends nothing.",
    kCurlGroups,
    kRecordName,
    {},
    "0 on success, 1 when the record is missing or cannot be sent, 2 for a usage error\n"
    "or a refused value.",
    kCurlExamples,
    RunCurl};

extern constinit const Command kListCommand = {
    "list",
    "list the saved records of Dve.ini",
    "[--dir DIR] list [--bytes]",
    "The names of the saved records of Dve.ini, one per line, in file order.",
    kListGroups,
    {},
    {},
    "0 on success, 2 for a usage error.",
    kListExamples,
    RunList};

extern constinit const Command kExpandCommand = {
    "expand",
    "print the expanded URL and parameter string",
    "[--dir DIR] expand [--url URL] [--params TEXT | --params-file F] [--bytes]",
    "Prints the expanded URL and parameter string (built-in tokens, then the constants of\n"
    "Config.ini) on two lines. Sends nothing.",
    kExpandGroups,
    {},
    {},
    "0 on success, 1 when a token cannot be read, 2 for a usage error.",
    kExpandExamples,
    RunExpand};

namespace {

struct Options {
  std::optional<std::string> dir;
  bool bytes = false;
  std::optional<std::string> url, method, params, paramsFile, referer, ua, contentType, file, repeat, mode, charset;
  TNetworkArguments network;
  std::optional<std::string> cookieJar;
  std::optional<std::string> env;
  bool showResponse = false;
  bool history = false;
  bool json = false;
  bool printCurl = false;
  std::vector<std::string> headers;
  std::vector<std::string> extracts;
  TCheckOptions checks;
  bool all = false;
  std::optional<std::string> match;
  std::vector<std::string> positional;
  TConnectionArguments connection;
};

Options ParseOptions(std::span<const std::string> args, const Command& command) {
  Options o;
  for (TArgumentReader reader(args, command); reader.Next();) {
    const std::string& arg = reader.Name();
    const auto value = [&] { return reader.Value(); };
    if (arg == "--bytes")
      o.bytes = true;
    else if (arg == "--show-response")
      o.showResponse = true;
    else if (arg == "--json")
      o.json = true;
    else if (arg == "--history")
      o.history = true;
    else if (arg == "--print-curl")
      o.printCurl = true;
    else if (arg == "--header")
      o.headers.push_back(value());
    else if (arg == "--extract")
      o.extracts.push_back(value());
    else if (arg == "--expect")
      o.checks.Expect.push_back(value());
    else if (arg == "--data")
      o.checks.Data = value();
    else if (arg == "--junit")
      o.checks.Junit = value();
    else if (arg == "--fail-fast")
      o.checks.FailFast = true;
    else if (arg == "--delay")
      o.checks.Delay = value();
    else if (arg == "--all")
      o.all = true;
    else if (arg == "--match")
      o.match = value();
    else if (arg == "--dir")
      o.dir = value();
    else if (arg == "--url")
      o.url = value();
    else if (arg == "--method")
      o.method = reader.Choice();
    else if (arg == "--params")
      o.params = value();
    else if (arg == "--params-file")
      o.paramsFile = value();
    else if (arg == "--referer")
      o.referer = value();
    else if (arg == "--ua")
      o.ua = value();
    else if (arg == "--content-type")
      o.contentType = value();
    else if (arg == "--file")
      o.file = value();
    else if (arg == "--repeat")
      o.repeat = value();
    else if (arg == "--mode")
      o.mode = reader.Choice();
    else if (arg == "--charset")
      o.charset = reader.Choice();
    else if (arg == "--proxy")
      o.network.Proxy = value();
    else if (arg == "--proxy-user")
      o.network.ProxyUser = value();
    else if (arg == "--proxy-password-file")
      o.network.ProxyPasswordFile = value();
    else if (arg == "--noproxy")
      o.network.NoProxy = value();
    else if (arg == "--http2")
      o.network.Http2 = true;
    else if (arg == "--http2-prior-knowledge")
      o.network.Http2PriorKnowledge = true;
    else if (arg == "--reuse-connections")
      o.network.ReuseConnections = true;
    else if (arg == "--cookie-jar")
      o.cookieJar = value();
    else if (arg == "--env")
      o.env = value();
    else if (ReadConnectionOption(reader, o.connection))
      continue;
    else if (reader.IsOption())
      throw std::logic_error("option " + arg + " is in the table but not read");
    else
      o.positional.push_back(arg);
  }
  return o;
}

// The directory of the profile files, cleared of what interrupted writes left there.
std::filesystem::path Directory(const Options& o) { return DataDirectory(o.dir); }

// Output as the log pane shows it: UTF-8 with LF, or the GBK bytes with CR LF.
std::string ForOutput(std::string_view ansi, bool bytes) {
  std::string out;
  if (bytes) {
    // The bytes are passed on unchanged; just the line end of the entry is added.
    out.assign(ansi);
    out += "\r\n";
    return out;
  }
  const std::string utf8 = text::AnsiToUtf8(ansi);
  out.reserve(utf8.size() + 1);
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    // Only a CR directly before an LF is dropped, and a lone one stays: "a\r\nb\rc" becomes
    // "a\nb\rc" plus the final LF. The test runs on the converted UTF-8 text, where a byte below
    // 0x80 is always a character of its own.
    if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
    out += utf8[i];
  }
  out += '\n';
  return out;
}

// One log entry as ForOutput gives it, written in slices: an entry may hold an answer of up to
// the answer limit, and a whole converted copy of it would hold that much again and more.
void WriteEntry(std::string_view ansi, bool bytes) {
  if (bytes) {
    WriteStandardOutput(ansi);
    WriteStandardOutput("\r\n");
    return;
  }
  constexpr std::size_t kSlice = 1 << 20;
  std::size_t start = 0;
  while (start < ansi.size()) {
    std::size_t end = ansi.size();
    if (end - start > kSlice) {
      // After a line feed, which is never the trail byte of a double-byte character; else at the
      // last character boundary of the slice, and never between a CR and its LF.
      // Looked for in the slice alone: in a text without line feeds a search back from its end
      // would read the whole text before it again for every slice.
      const std::size_t lineEnd = ansi.substr(start, kSlice).rfind('\n');
      if (lineEnd != std::string_view::npos) {
        end = start + lineEnd + 1;
      } else {
        end = text::GbkBoundaryAtOrAfter(ansi, start, start + kSlice);
        if (ansi[end - 1] == '\r') --end;
      }
    }
    std::string out = ForOutput(ansi.substr(start, end - start), false);
    out.pop_back();  // the line end of a whole entry comes once, at its end
    WriteStandardOutput(out);
    start = end;
  }
  WriteStandardOutput("\n");
}

// --mode auto: the raw mode with every answer read in its own charset.
bool AutoCharsetOf(const Options& o) { return o.mode && *o.mode == "auto"; }

class TCliFront : public request::IRequestForm, public request::IRequestLog {
 public:
  TCliFront(request::TResultMode mode, std::string method, std::string upload, const Options& o,
            const TSignalStop& signals, std::string label = {}, TRunChecks* checks = nullptr)
      : mode_(mode),
        method_(std::move(method)),
        upload_(std::move(upload)),
        label_(std::move(label)),
        show_(o.showResponse),
        bytes_(o.bytes),
        json_(o.json),
        autoCharset_(AutoCharsetOf(o)),
        signals_(signals),
        checks_(checks) {}
  request::TResultMode ResultMode() override { return mode_; }
  std::string Method() override { return method_; }
  std::string UploadPath() override { return upload_; }
  bool ShowResponse() override { return show_ && !json_; }
  void RunEnded() noexcept override {}
  void Append(std::string_view entry) override {
    if (!json_) WriteEntry(entry, bytes_);
  }
  void Sent(const request::TSendRecord& send) override {
    const TSendChecks sendChecks = checks_ != nullptr ? checks_->Checked(send) : TSendChecks{};
    if (!send.Ok()) {
      WriteErrorLine("", Named("send " + std::to_string(send.Index) + ": " + text::AnsiToUtf8(send.Status)));
    }
    if (json_) WriteStandardOutput(SendJsonLine(send, autoCharset_, sendChecks));
    if (history_ != nullptr) history_->Sent(send, form_);
    if (checks_ != nullptr) checks_->BeforeNext(send);
  }
  void Finished(const request::TRunSummary& summary) override {
    if (summary.ErrorEntry) {
      std::string line = text::AnsiToUtf8(request::TDveThread::ErrorEntry());
      if (!summary.ErrorCause.empty()) line += ": " + text::AnsiToUtf8(summary.ErrorCause);
      WriteErrorLine("", Named(line));
    }
    if (checks_ != nullptr) checks_->AfterRun(summary);
    if (json_) WriteStandardOutput(TotalsJsonLine(summary, ExitStatusOf(summary)));
  }

  // Every send goes to the history too, with the form the run began from.
  void KeepIn(THistoryOption& history, records::RequestRecord form) {
    if (!history.On()) return;
    history_ = &history;
    form_ = std::move(form);
  }

  // 128 + the signal's number when SIGINT or SIGTERM stopped the run.
  int ExitStatusOf(const request::TRunSummary& summary) const {
    // A signal outranks failed sends: SIGINT is 2 and gives 130, SIGTERM is 15 and gives 143, even
    // when earlier sends had failed.
    if (const int signal = signals_.Signal(); signal != 0) return 128 + signal;
    return summary.ErrorEntry || summary.FailedSends > 0 ? kExitFailure : kExitOk;
  }

  // A report of the run, behind the record's name in a chain of several.
  std::string Named(const std::string& report) const {
    return label_.empty() ? report : MessageForTerminal(label_) + ": " + report;
  }

 private:
  request::TResultMode mode_;
  std::string method_;
  std::string upload_;
  std::string label_;
  bool show_;
  bool bytes_;
  bool json_;
  bool autoCharset_;
  const TSignalStop& signals_;
  TRunChecks* checks_;
  THistoryOption* history_ = nullptr;
  records::RequestRecord form_;
};

// The proxy of --proxy or of the environment (NetworkOptions.h).
std::optional<request::TProxyRules> ProxyOf(const Options& o) { return ProxyRulesOf(o.network, std::getenv); }

request::TResultMode ModeOf(const Options& o) {
  if (!o.mode || *o.mode == "raw") return request::TResultMode::Raw;
  if (*o.mode == "utf8") return request::TResultMode::Converted;
  if (*o.mode == "stream") return request::TResultMode::Stream;
  if (*o.mode == "auto") return request::TResultMode::Raw;
  throw std::logic_error("--mode " + *o.mode + " is in the table but not handled");
}

// The 参数编码 of --charset; nothing without it.
std::optional<records::TParamCharset> CharsetOf(const Options& o) {
  if (!o.charset) return std::nullopt;
  const std::optional<records::TParamCharset> charset = records::ParamCharsetNamed(*o.charset);
  if (!charset) throw std::logic_error("--charset " + *o.charset + " is in the table but not handled");
  return charset;
}

// What a request of the command line reads: the constants of the folder's Config.ini in the
// environment of --env, a cookie jar of its own, the values taken from answers and the proxy of
// the options; every run of one invocation shares them. Context points into the object, which
// therefore stays put.
class TCommandLineRequest {
 public:
  TCommandLineRequest(const std::optional<request::TProxyRules>& proxy, const std::filesystem::path& dir,
                      const std::optional<std::string>& env)
      : config_(dir / app::kConfigIniName) {
    Context.CookieJar = &jar_;
    Context.Config = &config_;
    Context.Environment = EnvironmentChoice(env, secrets_);
    Context.SessionValues.Store = values_;
    if (proxy) {
      proxy_.Publish(*proxy);
      Context.Proxy = &proxy_;
    }
  }
  TCommandLineRequest(const TCommandLineRequest&) = delete;
  TCommandLineRequest& operator=(const TCommandLineRequest&) = delete;

  // The environment's usage errors, before anything is sent.
  void CheckEnvironment(const request::TRequestStart& start) const {
    cli::CheckEnvironment(config_, Context.Environment, start);
  }

  // The values a pass of --data starts with: its row's, winning over the constants as taken values do.
  void PutValues(const std::vector<records::Constant>& values) {
    for (const records::Constant& value : values) values_->Set(value.Name, value.Value);
  }

  // The context of one run of these rules: their step before any other, their names live.
  request::TRequestContext ContextFor(const std::vector<request::TExtractionRule>& rules) {
    request::TRequestContext context = Context;
    context.SessionValues.Names = request::ExtractedNames(rules);
    if (!rules.empty())
      context.AnswerSteps.push_back(std::make_shared<request::TExtractionStep>(rules, values_, &jar_));
    return context;
  }

 private:
  const app::TIniFile config_;
  request::TCookieJar jar_;
  request::TProxySettingsStore proxy_;
  TVariableSecrets secrets_;
  const std::shared_ptr<request::TSessionValues> values_ = std::make_shared<request::TSessionValues>();

 public:
  // Declared last so that it is built after the members it points to and destroyed before them.
  request::TRequestContext Context;
};

// The runs in order on one jar and one set of values, as one invocation sends them; with --data
// once per row, each pass on a jar and values of its own that start with the row's values.
int SubmitInOrder(std::span<const TPlannedRun> runs, const Options& o, const std::optional<request::TProxyRules>& proxy,
                  const std::filesystem::path& dir, TInvocationChecks& checks) {
  const request::TResultMode mode = ModeOf(o);
  // Read once for every pass: a password file that is a pipe gives its bytes only once.
  request::TMyQQOptions sessionOptions;
  ApplyConnectionArguments(o.connection, dir, sessionOptions);
  const auto control = std::make_shared<request::TRunControl>();
  const TSignalStop signals(control->Stop);
  const std::vector<TDataRow>& passes = checks.Passes();
  {
    // The environment's usage errors of every record, before anything is sent.
    const TCommandLineRequest first(proxy, dir, o.env);
    for (const TPlannedRun& run : runs) first.CheckEnvironment(run.Start);
  }
  // Its writes end when the invocation's runs have.
  THistoryOption history(o.history, dir);
  int status = kExitOk;
  for (std::size_t pass = 0; pass < passes.size() && !control->Stop.Raised(); ++pass) {
    TCommandLineRequest commandLine(proxy, dir, o.env);
    // Each pass starts from the file of --cookie-jar and leaves its jar there.
    TCookieJarOption cookieJar(o.cookieJar, *commandLine.Context.CookieJar);
    commandLine.Context.SessionOptions = sessionOptions;
    ApplyConnectionOptions(o.network, commandLine.Context.SessionOptions);
    // Only --json shows a successful answer's body as well as the log's text.
    commandLine.Context.SessionOptions.KeepAnswerBody = o.json;
    commandLine.Context.AutoCharset = AutoCharsetOf(o);
    commandLine.Context.Control = control;
    commandLine.Context.CaptureSends = history.On();
    commandLine.PutValues(passes[pass].Values);
    const bool lastPass = pass + 1 == passes.size();
    const int ran = RunInOrder(
        runs,
        [&](const TPlannedRun& run) {
          request::TRequestContext context = commandLine.ContextFor(run.Rules);
          std::shared_ptr<request::TAssertionStep> step;
          if (!run.Assertions.empty()) {
            step = std::make_shared<request::TAssertionStep>(run.Assertions, context.CookieJar,
                                                             request::ContextValues(context));
            context.AnswerSteps.push_back(step);
          }
          const TRunName name{run.Name, passes[pass].Label};
          TRunChecks runChecks(checks, name, runs.size() > 1 || checks.HasData(), step, *control,
                               !lastPass || &run != &runs.back());
          const std::string label = checks.HasData() ? RunLabel(name) : run.Label;
          TCliFront front(mode, run.Method, run.Upload, o, signals, label, &runChecks);
          front.KeepIn(history, FormOf(run));
          if (!label.empty()) front.Append(request::RecordMark() + label);
          const request::TRunSummary summary = request::TDveThread::Run(run.Start, front, front, context);
          if (const int signal = signals.Signal(); signal != 0) {
            const std::size_t cut = summary.CutSend ? 1 : 0;
            std::string totals = "stopped by " + std::string(signal == SIGINT ? "SIGINT" : "SIGTERM") + " after " +
                                 std::to_string(summary.Sends - cut) + " of " + std::to_string(summary.Planned) +
                                 " sends (" + std::to_string(summary.FailedSends - cut) + " failed)";
            if (cut != 0) totals += "; send " + std::to_string(summary.Sends) + " was cut off";
            WriteErrorLine("", front.Named(totals));
          }
          return front.ExitStatusOf(summary);
        },
        checks.FailFast());
    const bool cookiesKept = cookieJar.WriteBack();
    if (ran > 128) return ran;
    if (ran != kExitOk || !cookiesKept) status = kExitFailure;
  }
  if (checks.FailFast() && control->Stop.Raised() && signals.Signal() == 0) {
    WriteErrorLine("", "--fail-fast: stopped at the first failure");
  }
  return status;
}

// Usage errors of the options send and run share, found before anything is sent; then the proxy
// they name.
std::optional<request::TProxyRules> CheckRunOptions(const Options& o) {
  ModeOf(o);
  CharsetOf(o);
  if (o.json && o.bytes) throw UsageError("--json writes UTF-8; it cannot be given with --bytes");
  // --json reports sends and a run's totals; --print-curl makes neither, and a JSON line holding
  // the command would be one more format for what is already a plain script.
  if (o.printCurl && o.json)
    throw UsageError("--print-curl and --json exclude each other: --print-curl sends nothing for --json to report");
  return ProxyOf(o);
}

// The parameter string of --params or of --params-file, as ANSI text; empty without either.
std::string ParamsOf(const Options& o) {
  if (o.params && o.paramsFile) throw UsageError("--params and --params-file exclude each other");
  if (o.paramsFile) return TextArgument("the text of --params-file", ParamsFileBytes(*o.paramsFile));
  return TextArgument("--params", o.params.value_or(""));
}

std::string CheckedMethod(const std::string& method) {
  // The reader takes the name from kMethods, so a failure here means that this table and the
  // method list of core/request/FormLists.h differ.
  if (!request::IsRequestMethod(method)) throw std::logic_error("--method " + method + " is in the table but not sent");
  return method;
}

// A header value with a line break would add header lines of its own: the run is refused before
// anything is sent. `source` names where the value came from.
bool RefusedHeaderValue(const request::TRequestStart& start, std::string_view command,
                        std::string_view (*source)(request::THeaderField)) {
  const std::optional<request::THeaderField> field = request::UnsendableHeaderField(start);
  if (!field) return false;
  WriteErrorLine(command, std::string(source(*field)) +
                              " holds a line break or another control character (only a tab may stand in a header "
                              "value); nothing was sent");
  return true;
}

std::string_view OptionOf(request::THeaderField field) {
  // Without a default label a compiler can warn when a new header field is missing here; the
  // return after the switch covers values outside the enumeration.
  switch (field) {
    case request::THeaderField::UserAgent:
      return "--ua";
    case request::THeaderField::Referer:
      return "--referer";
    case request::THeaderField::ContentType:
      return "--content-type";
  }
  return {};
}

std::string_view RecordKeyOf(request::THeaderField field) {
  switch (field) {
    case request::THeaderField::UserAgent:
      return "the record's UA";
    case request::THeaderField::Referer:
      return "the record's referer";
    case request::THeaderField::ContentType:
      return "the record's CT";
  }
  return {};
}

// The --header options as lines of the 请求头 field, each checked as the session will take it.
std::string HeaderLines(const Options& o) {
  std::string lines;
  for (const std::string& header : o.headers) {
    const std::string line = TextArgument("--header", header);
    try {
      // The parsed header is not kept. The call is made for its exception, which becomes a
      // UsageError so that a bad line is reported as a mistake in the option.
      request::ParseHeaderLine(line);
    } catch (const request::EExtraHeaderError& error) {
      throw UsageError("--header: " + MessageForTerminal(error.what()));
    }
    // The separator goes before each line but the first, so there is no trailing line break: "A:
    // 1" and "B: 2" give "A: 1\r\nB: 2".
    lines += (lines.empty() ? "" : "\r\n") + line;
  }
  return lines;
}

// A record's 请求头 lines, then the command line's. A record line the session cannot send is
// refused before anything is sent, with its reason; nothing then.
std::optional<std::string> RecordHeaders(const records::RequestRecord& record, const std::string& more,
                                         std::string_view command) {
  try {
    request::ParseExtraHeaders(record.Headers);
  } catch (const request::EExtraHeaderError& error) {
    WriteErrorLine(command, "the record's " + MessageForTerminal(error.what()) + "; nothing was sent");
    return std::nullopt;
  }
  if (record.Headers.empty() || more.empty()) return record.Headers + more;
  return record.Headers + "\r\n" + more;
}

// The rules of the --extract options, each read as one line of a 提取 field.
std::vector<request::TExtractionRule> ExtractOptionRules(const Options& o) {
  std::vector<request::TExtractionRule> rules;
  for (const std::string& argument : o.extracts) {
    const std::string rule = TextArgument("--extract", argument);
    if (rule.find_first_of("\r\n") != std::string::npos)
      throw UsageError("--extract takes one rule, without line breaks");
    std::vector<request::TExtractionRule> read;
    try {
      read = request::ParseExtractionRules(rule);
    } catch (const request::EExtractionRule& error) {
      throw UsageError("--extract '" + argument + "': " + MessageForTerminal(error.Reason()));
    }
    if (read.empty()) throw UsageError("--extract '" + argument + "' holds no rule (NAME=json:$.path and the like)");
    rules.push_back(std::move(read.front()));
  }
  return rules;
}

// A record's 提取 rules, then those of the command line. A record line that is no rule is refused
// before anything is sent, with its number and what was expected; nothing then.
std::optional<std::vector<request::TExtractionRule>> RecordRules(const records::RequestRecord& record,
                                                                 const std::vector<request::TExtractionRule>& more,
                                                                 std::string_view command) {
  std::vector<request::TExtractionRule> rules;
  try {
    rules = request::ParseExtractionRules(record.Extract);
  } catch (const request::EExtractionRule& error) {
    WriteErrorLine(command, "the record " + MessageForTerminal(record.Name) + ": " + MessageForTerminal(error.what()) +
                                "; nothing was sent");
    return std::nullopt;
  }
  rules.insert(rules.end(), more.begin(), more.end());
  return rules;
}

// The names of the records to run, ANSI: those given, every record (--all) or those --match takes,
// in file order. Throws when --all or --match finds none.
std::vector<std::string> RecordNamesOf(const Options& o, const std::filesystem::path& dir) {
  std::vector<std::string> names;
  if (!o.all && !o.match) {
    for (const std::string& name : o.positional) names.push_back(TextArgument("NAME", name));
    return names;
  }
  const std::string pattern = TextArgument("--match", o.match.value_or(""));
  for (const std::string& name : records::ReadRecordNames(app::TIniFile(dir / app::kDveIniName))) {
    if (o.all || GlobMatches(*o.match, text::AnsiToUtf8(name))) names.push_back(name);
  }
  if (names.empty())
    throw std::runtime_error(o.all ? "Dve.ini holds no saved record" : "No saved record matches " + pattern);
  return names;
}

// The record of that name, its letter case as Dve.ini has it.
records::RequestRecord FindRecord(const std::filesystem::path& dir, const std::string& name) {
  const app::TIniFile dve(dir / app::kDveIniName);
  for (const std::string& existing : records::ReadRecordNames(dve)) {
    // The first match in the order of ReadRecordNames wins. The record is read under the file's
    // own spelling, so NAME "LOGIN" finds the section "login".
    if (text::EqualsNoCase(existing, name)) return records::ReadRecord(dve, existing);
  }
  // Not a UsageError: the command line was well formed, and only the record is missing.
  throw std::runtime_error("No saved record named " + name);
}

// The record as the window holds it after loading, the command line's headers after its own.
std::optional<request::TRequestStart> RecordStart(const records::RequestRecord& record, const Options& o,
                                                  std::string_view command) {
  const std::string headers = HeaderLines(o);
  request::TRequestStart start;
  start.Url = record.Url;
  start.Params = text::WithCrLfLineEnds(record.Parameters);
  start.Referer = record.Referer;
  start.UserAgent = record.UserAgent;
  start.ContentType = record.ContentType;
  start.RepeatCount = record.Repeat;
  start.ParamCharset = record.ParamCharset;
  const std::optional<std::string> allHeaders = RecordHeaders(record, headers, command);
  if (!allHeaders) return std::nullopt;
  start.Headers = *allHeaders;
  return start;
}

int PrintCurl(const request::TRequestStart& start, const std::string& method, const std::string& upload,
              const std::optional<request::TProxyRules>& proxy, const TNetworkArguments& network,
              const std::filesystem::path& dir, const std::optional<std::string>& env,
              const std::optional<std::string>& cookieJar = std::nullopt) {
  TCommandLineRequest commandLine(proxy, dir, env);
  ApplyConnectionOptions(network, commandLine.Context.SessionOptions);
  commandLine.CheckEnvironment(start);
  // The jar's cookies go into the command; nothing is sent, so nothing is written back.
  const TCookieJarOption cookies(cookieJar, *commandLine.Context.CookieJar);
  WriteStandardOutput(request::CurlCommandFor(start, method, upload, commandLine.Context));
  return kExitOk;
}

int RunSend(std::span<const std::string> args) {
  const Options o = ParseOptions(args, kSendCommand);
  if (!o.positional.empty()) throw UsageError("unexpected argument " + o.positional[0]);
  if (!o.url) throw UsageError("--url is required");
  const std::string method = CheckedMethod(o.method.value_or("GET"));
  const std::optional<request::TProxyRules> proxy = CheckRunOptions(o);
  request::TRequestStart start;
  start.Url = TextArgument("--url", *o.url);
  start.Params = text::WithCrLfLineEnds(ParamsOf(o));
  start.Referer = TextArgument("--referer", o.referer.value_or(""));
  start.UserAgent = TextArgument("--ua", o.ua.value_or(""));
  start.ContentType = TextArgument("--content-type", o.contentType.value_or("application/x-www-form-urlencoded"));
  start.RepeatCount = TextArgument("--repeat", o.repeat.value_or("1"));
  const std::string upload = TextArgument("--file", o.file.value_or(""));
  start.Headers = HeaderLines(o);
  start.ParamCharset = CharsetOf(o).value_or(records::TParamCharset::Gbk);
  if (RefusedHeaderValue(start, "send", OptionOf)) return kExitUsage;
  std::vector<request::TExtractionRule> rules = ExtractOptionRules(o);
  if (o.printCurl) return PrintCurl(start, method, upload, proxy, o.network, Directory(o), o.env, o.cookieJar);
  if (o.checks.Data == "-" && o.paramsFile == "-")
    throw UsageError("--data and --params-file cannot both read standard input");
  TInvocationChecks checks(o.checks);
  const TPlannedRun run{{}, std::move(start), method, upload, std::move(rules), {}, checks.ExpectAssertions()};
  return checks.Finish(SubmitInOrder({&run, 1}, o, proxy, Directory(o), checks));
}

int RunRun(std::span<const std::string> args) {
  const Options o = ParseOptions(args, kRunCommand);
  if ((o.all || o.match) && (!o.positional.empty() || (o.all && o.match))) {
    throw UsageError("give record names, --all or --match, one of them");
  }
  if (o.positional.empty() && !o.all && !o.match) throw UsageError("give one record name or more");
  const std::optional<request::TProxyRules> proxy = CheckRunOptions(o);
  const std::filesystem::path dir = Directory(o);
  const std::vector<std::string> names = RecordNamesOf(o, dir);
  TInvocationChecks checks(o.checks);
  if (o.all || o.match) checks.MarkChecked();
  const std::string repeat = o.repeat ? TextArgument("--repeat", *o.repeat) : std::string();
  const std::vector<request::TExtractionRule> extractOptions = ExtractOptionRules(o);
  // Every record is ready before the first is sent: a missing one or a bad rule sends nothing.
  std::vector<TPlannedRun> runs;
  for (const std::string& name : names) {
    const records::RequestRecord record = FindRecord(dir, name);
    std::optional<request::TRequestStart> start = RecordStart(record, o, "run");
    if (!start) return kExitUsage;
    if (o.repeat) start->RepeatCount = repeat;
    if (const std::optional<records::TParamCharset> charset = CharsetOf(o)) start->ParamCharset = *charset;
    if (RefusedHeaderValue(*start, "run", RecordKeyOf)) return kExitUsage;
    std::optional<std::vector<request::TExtractionRule>> rules = RecordRules(record, extractOptions, "run");
    if (!rules) return kExitUsage;
    std::optional<std::vector<request::TAssertion>> assertions = checks.RecordAssertions(record, "run");
    if (!assertions) return kExitUsage;
    if (!assertions->empty()) checks.MarkChecked();
    // As the window's method list after loading: the saved text, a method the list lacks as none.
    runs.push_back({names.size() > 1 ? record.Name : std::string(), std::move(*start),
                    std::string(request::MethodItem(record.Method)), record.File, std::move(*rules), record.Name,
                    std::move(*assertions)});
  }
  return checks.Finish(SubmitInOrder(runs, o, proxy, dir, checks));
}

int RunCurl(std::span<const std::string> args) {
  const Options o = ParseOptions(args, kCurlCommand);
  if (o.positional.size() != 1) throw UsageError("give exactly one record name");
  const std::filesystem::path dir = Directory(o);
  const records::RequestRecord record = FindRecord(dir, TextArgument("NAME", o.positional[0]));
  const std::optional<request::TRequestStart> start = RecordStart(record, o, "curl");
  if (!start) return kExitUsage;
  if (RefusedHeaderValue(*start, "curl", RecordKeyOf)) return kExitUsage;
  return PrintCurl(*start, std::string(request::MethodItem(record.Method)), record.File, std::nullopt, {}, dir, o.env);
}

int RunList(std::span<const std::string> args) {
  const Options o = ParseOptions(args, kListCommand);
  if (!o.positional.empty()) throw UsageError("unexpected argument " + o.positional[0]);
  const app::TIniFile dve(Directory(o) / app::kDveIniName);
  std::string out;
  // ForOutput adds the line end to each name, so a file without records prints nothing at all.
  for (const std::string& name : records::ReadRecordNames(dve)) out += ForOutput(name, o.bytes);
  WriteStandardOutput(out);
  return kExitOk;
}

int RunExpand(std::span<const std::string> args) {
  const Options o = ParseOptions(args, kExpandCommand);
  if (!o.positional.empty()) throw UsageError("unexpected argument " + o.positional[0]);
  const app::TIniFile config(Directory(o) / app::kConfigIniName);
  const TVariableSecrets secrets;
  const request::TEnvironmentChoice choice = EnvironmentChoice(o.env, secrets);
  request::TRequestStart start;
  start.Url = text::TrimControlsAndSpaces(TextArgument("--url", o.url.value_or("")));
  start.Params = text::TrimControlsAndSpaces(text::WithCrLfLineEnds(ParamsOf(o)));
  CheckEnvironment(config, choice, start);
  request::TRunEnvironment environment;
  const request::TExpandedRequest expanded = request::ExpandRequest(start.Url, start.Params, request::SystemNow, [&] {
    environment = request::ResolveRunEnvironment(&config, choice);
    return environment.Constants;
  });
  // The secret values are shown as the log shows them.
  const std::vector<std::string> masked = environment.SecretValues();
  WriteStandardOutput(ForOutput(request::MaskSecrets(expanded.Url, masked), o.bytes) +
                      ForOutput(request::MaskSecrets(expanded.Params, masked), o.bytes));
  return kExitOk;
}

}  // namespace

}  // namespace quillmox::cli
