// quillmox-cli history: the sends kept in History.db (by the window with 保存历史, by send and run
// with --history or 命令行保存历史): a list under a filter, one send whole, sending one again, and
// forgetting them.
#include <cmath>
#include <ctime>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/DataDirectory.h"
#include "core/app/AtomicFile.h"
#include "core/app/BuildSettings.h"
#include "core/app/IniFile.h"
#include "core/app/StartupFiles.h"
#include "core/history/HarExport.h"
#include "core/history/HistoryConfig.h"
#include "core/history/HistoryStore.h"
#include "core/request/AnswerCharset.h"
#include "core/request/Methods.h"
#include "core/text/AnsiText.h"
#include "core/text/CharsetDecoder.h"
#include "core/text/ParseInteger.h"

namespace quillmox::cli {

// A const object at namespace scope has internal linkage unless declared extern. The first is
// needed by ParseArguments, which hands the table to the argument reader, the second by Resend,
// which runs send through it.
extern const Command kHistoryCommand, kSendCommand;

namespace {

// Declared ahead because the command table below holds its address while the body comes last,
// after the functions it calls.
int RunHistory(std::span<const std::string> args);

constexpr TChoice kStatusClasses[] = {
    {"2xx", ""}, {"3xx", ""}, {"4xx", ""}, {"5xx", ""}, {"failed", "no answer came"},
};

// ParseArguments needs one branch for each option of this table and the next; an option listed
// without a branch reaches its logic_error.
constexpr TOption kFilterOptions[] = {
    {"--match", "TEXT", "list, export: the sends whose URL holds TEXT"},
    {"--status", "CLASS", "list, export: the sends of this status class:", TCompletion::Choice, kStatusClasses},
    {"--method", "M", "list, export: the sends of this method (GET, POST, ...)"},
    {"--since", "TIME", "list, export: the sends from TIME on: YYYY-MM-DD, or YYYY-MM-DD HH:MM[:SS] local time"},
    {"--until", "TIME", "list, export: the sends before TIME, written as for --since"},
    {"--limit", "N", "list, export: at most N sends, the newest (list: 50 by default, export: all)"},
};
constexpr TOption kOutputOptions[] = {
    {"--json", "", "list and show: JSON Lines (UTF-8), one object a send"},
    {"--har", "FILE", "export: the HAR 1.2 file to write (UTF-8 JSON), - for standard output", TCompletion::File},
    {"--env", "NAME", "resend: the constants of environment NAME, as for send"},
    {"--history", "", "resend: keep the new send in the history too"},
    {"--dir", "DIR", "the directory of History.db, as for send and run", TCompletion::Directory},
};
constexpr TOptionGroup kHistoryGroups[] = {{"", kFilterOptions}, {"", kOutputOptions}};
constexpr TOperand kHistoryOperands[] = {{"ACTION", TCompletion::Nothing}, {"N", TCompletion::Nothing}};

constexpr TExample kHistoryExamples[] = {
    {"history list --status 5xx --since 2027-01-03", "today's sends that the server answered with an error"},
    {"history show 42", "send 42 as it went out and came back"},
    {"history resend 42 --env staging", "sends its form again with the constants of staging"},
    {"history list --match /api/login --json | jq .status", "the status of every log-in kept"},
    {"history export --har today.har --since 2027-01-03", "today's sends for a browser's developer tools"},
};

}  // namespace

extern constinit const Command kHistoryCommand = {
    "history",
    "list, show and send again the sends kept in History.db",
    "[--dir DIR] history list [--match TEXT] [--status CLASS] [--method M] [--since TIME]\n"
    "    [--until TIME] [--limit N] [--json] | history show N [--json] | history resend N [--env NAME]\n"
    "    | history export --har FILE [--match TEXT] [--status CLASS] [--method M] [--since TIME]\n"
    "    [--until TIME] [--limit N] | history delete N | history clear",
    "The sends kept in History.db of the directory: by the window when 保存历史 is on, by send and\n"
    "run with --history or when Config.ini's 命令行保存历史 is on. Each is kept with its request as\n"
    "sent and its answer (the body up to 历史正文上限 bytes, 1 MiB by default), secret values masked\n"
    "as in the log, and the form it began from with its tokens unexpanded: resend sends that form\n"
    "again through send, so tokens, constants and secret values are taken anew. The oldest sends go\n"
    "past 历史条数上限 sends (10000) or 历史大小上限 MiB (512).\n"
    "\n"
    "ACTION is list (the sends kept, newest first, one a line: id, time, method, status, time\n"
    "taken, size, URL), show N (send N whole: its request and answer headers, its body as text,\n"
    "its times), resend N (send N's form sent again as send sends it), export (the sends the\n"
    "filter options choose, every one by default, oldest first, as an HTTP Archive: a HAR 1.2\n"
    "file that browsers' developer tools open; a body cut at 历史正文上限 says so in its entry's\n"
    "comment), delete N (forget send N) or clear (forget every send). N is the id that list\n"
    "prints.",
    kHistoryGroups,
    kHistoryOperands,
    "A History.db that is no database or is damaged is renamed to History.db.damaged-DATE-TIME\n"
    "and a new one begun; a message on standard error says so.",
    "0 on success, 1 when send N is not kept, resending it failed (as send's exit\n"
    "status) or the HAR file cannot be written, 2 for a usage error.",
    kHistoryExamples,
    RunHistory};

namespace {

// The arguments as parsed. number, since, until and limitText stay text at first: ReadValues turns
// the times and the limit into filter and limit, SendNumber the number. limitText also tells a
// given limit from the default of 50, which Export does not use.
struct THistoryArguments {
  std::optional<std::string> action, number, dir, env, since, until, limitText, har;
  history::THistoryFilter filter;
  std::size_t limit = 50;
  bool json = false;
  bool keep = false;
};

std::chrono::system_clock::time_point TimeArgument(std::string_view option, const std::string& text) {
  std::tm local{};
  const char* end = nullptr;
  // A form counts only when it uses up the whole text. "2027-01-03 10:30" fails the first two
  // forms, lacking the seconds and the T, and matches the third; "2027-01-03" reaches the last.
  for (const char* format :
       {"%Y-%m-%d %H:%M:%S", "%Y-%m-%dT%H:%M:%S", "%Y-%m-%d %H:%M", "%Y-%m-%dT%H:%M", "%Y-%m-%d"}) {
    // A failed try may have filled some fields. Clearing them also makes a date without a time
    // mean midnight.
    local = {};
    end = ::strptime(text.c_str(), format, &local);
    if (end != nullptr && *end == '\0') break;
    // A match that left text over is no match; without this reset it would pass the test after the
    // loop if it came last.
    end = nullptr;
  }
  if (end == nullptr) throw UsageError(std::string(option) + " takes YYYY-MM-DD or YYYY-MM-DD HH:MM[:SS]");
  // A negative value makes mktime work out whether daylight saving time applies on that date; the
  // zero from the clearing above would claim that it does not.
  local.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

THistoryArguments ParseArguments(std::span<const std::string> args) {
  THistoryArguments a;
  for (TArgumentReader reader(args, kHistoryCommand); reader.Next();) {
    const std::string& arg = reader.Name();
    if (arg == "--match") {
      a.filter.UrlText = TextArgument("--match", reader.Value());
    } else if (arg == "--status") {
      // The result is dereferenced untested, so each name in kStatusClasses must be one that
      // StatusClassNamed knows.
      a.filter.Status = *history::StatusClassNamed(reader.Choice());
    } else if (arg == "--method") {
      a.filter.Method = TextArgument("--method", reader.Value());
    } else if (arg == "--since") {
      a.since = reader.Value();
    } else if (arg == "--until") {
      a.until = reader.Value();
    } else if (arg == "--limit") {
      a.limitText = reader.Value();
    } else if (arg == "--json") {
      a.json = true;
    } else if (arg == "--har") {
      a.har = reader.Value();
    } else if (arg == "--env") {
      a.env = reader.Value();
    } else if (arg == "--history") {
      a.keep = true;
    } else if (arg == "--dir") {
      a.dir = reader.Value();
    } else if (reader.IsOption()) {
      // Reached by an option that the table lists and no branch above reads: a mistake in the
      // program, hence not a UsageError.
      throw std::logic_error("option " + arg + " is in the table but not read");
    } else if (!a.action) {
      a.action = arg;
    } else if (!a.number) {
      a.number = arg;
    } else {
      throw UsageError("unexpected argument " + arg);
    }
  }
  return a;
}

// The values read once the action is known to be one: a wrong action is the first mistake named.
void ReadValues(THistoryArguments& a) {
  if (a.since) a.filter.Since = TimeArgument("--since", *a.since);
  if (a.until) a.filter.Until = TimeArgument("--until", *a.until);
  if (a.limitText) {
    const std::optional<std::int64_t> limit = text::TryParseInteger64(*a.limitText);
    // Values below 1 are refused before the cast, which would turn -1 into a huge unsigned count.
    if (!limit || *limit < 1) throw UsageError("--limit takes a number of sends, 1 or more");
    a.limit = static_cast<std::size_t>(*limit);
  }
}

// Local time to the second, in a form that TimeArgument reads, so a time printed by list can be
// given to --since. The 19 characters and the terminating zero fit the buffer.
std::string TimeText(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

std::string Utf8(std::string_view ansi) { return text::AnsiToUtf8(ansi); }

// One object on one line: the indent of -1 adds no line breaks, and those inside strings are
// escaped. Bytes that are not valid UTF-8 are replaced instead of making dump throw.
std::string JsonLine(const nlohmann::json& object) {
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// The id for show, resend and delete. The action must be set before the call, since the message
// for a missing N names it; the number must be a whole one from 1 up.
std::int64_t SendNumber(const THistoryArguments& a) {
  if (!a.number) throw UsageError(*a.action + " takes the id N of a send, as list prints it");
  const std::optional<std::int64_t> id = text::TryParseInteger64(*a.number);
  if (!id || *id < 1) throw UsageError("N must be the id of a send, as list prints it");
  return *id;
}

history::THistoryStore OpenStore(const std::filesystem::path& dir) {
  const app::TIniFile config(dir / app::kConfigIniName);
  return history::THistoryStore(dir / history::kHistoryFileName, history::ReadHistoryLimits(config));
}

int List(history::THistoryStore& store, const THistoryArguments& a) {
  std::string out;
  for (const history::THistoryRow& row : store.List(a.filter, 0, a.limit)) {
    if (a.json) {
      out += JsonLine({{"id", row.Id},
                       {"time", TimeText(row.Time)},
                       {"method", Utf8(row.Method)},
                       {"url", Utf8(row.Url)},
                       {"status", row.Status},
                       {"ok", row.Ok},
                       {"elapsed_ms", row.ElapsedMs},
                       {"size", row.BodyBytes},
                       {"status_line", Utf8(row.StatusLine)}});
      continue;
    }
    // A status that is not above zero is shown as ---, as wide as a status code, so the line keeps
    // its shape.
    out += std::to_string(row.Id) + "  " + TimeText(row.Time) + "  " + Utf8(row.Method) + "  " +
           (row.Status > 0 ? std::to_string(row.Status) : "---") + "  " + std::to_string(std::llround(row.ElapsedMs)) +
           " ms  " + std::to_string(row.BodyBytes) + " B  " + Utf8(row.Url) + "\n";
  }
  WriteStandardOutput(out);
  return kExitOk;
}

// The kept body as UTF-8 text: in the charset it was read in, else in the one its bytes show.
std::string BodyText(const request::TSendCapture& capture) {
  if (!capture.Body) return {};
  const std::string body = capture.Body->All();
  const request::TAnswerCharset charset =
      capture.Charset.value_or(request::TAnswerCharset{text::DetectCharset(body, capture.ContentType), 0});
  // By its bytes alone: servers call much text application/octet-stream, and the log shows it.
  if (request::IsBinaryBody(body, {}, charset)) {
    // The count is of the kept bytes, which may be fewer than the answer had. The JSON body holds
    // this sentence too.
    return "(" + std::to_string(body.size()) + " bytes that are no text)\n";
  }
  // The first BomBytes bytes are left out so that a byte order mark does not become part of the
  // text.
  return text::DecodeToUtf8(std::string_view(body).substr(charset.Choice.BomBytes), charset.Choice.Charset);
}

// An array of [name, value] pairs instead of an object: a name that occurs twice, as Set-Cookie
// may, keeps both values, and the order stays.
nlohmann::json HeadersJson(const std::vector<request::TCapturedHeader>& headers) {
  nlohmann::json list = nlohmann::json::array();
  for (const request::TCapturedHeader& header : headers) list.push_back({Utf8(header.Name), Utf8(header.Value)});
  return list;
}

// Prints one send, as a JSON object or as text. A send that is not kept gives the failure status
// and not a usage error, because the id itself was well formed.
int Show(history::THistoryStore& store, const THistoryArguments& a) {
  const std::int64_t id = SendNumber(a);
  const std::optional<history::THistoryEntry> entry = store.Get(id);
  if (!entry) {
    WriteErrorLine("history", "no send " + std::to_string(id) + " is kept");
    return kExitFailure;
  }
  const request::TSendCapture& c = entry->Capture;
  const request::TSendTimes& t = c.Result.Times;
  if (a.json) {
    nlohmann::json notes = nlohmann::json::array();
    for (const std::string& note : c.StepNotes) notes.push_back(Utf8(note));
    WriteStandardOutput(JsonLine({{"id", id},
                                  {"time", TimeText(c.Time)},
                                  {"environment", Utf8(c.Environment)},
                                  {"method", Utf8(c.Method)},
                                  {"url", Utf8(c.Url)},
                                  {"final_url", Utf8(c.FinalUrl)},
                                  {"request_headers", HeadersJson(c.RequestHeaders)},
                                  {"request_body", Utf8(c.RequestBody)},
                                  {"status", c.Result.Status},
                                  {"reason", Utf8(c.Result.ReasonPhrase)},
                                  {"ok", c.Ok},
                                  {"status_line", Utf8(c.StatusLine)},
                                  {"step_failure", Utf8(c.StepFailure)},
                                  {"notes", notes},
                                  {"headers", HeadersJson(c.AnswerHeaders)},
                                  {"body", BodyText(c)},
                                  {"size", entry->BodyBytes},
                                  {"content_type", Utf8(c.ContentType)},
                                  {"times_ms",
                                   {{"lookup", t.Lookup},
                                    {"connect", t.Connect},
                                    {"tls", t.Tls},
                                    {"first_byte", t.FirstByte},
                                    {"total", t.Total},
                                    {"elapsed", c.Result.ElapsedMs}}},
                                  {"form", {{"url", Utf8(c.Request.Url)}, {"params", Utf8(c.Request.Parameters)}}}}));
    return kExitOk;
  }
  std::string out = "#" + std::to_string(id) + "  " + TimeText(c.Time);
  // The stored name is ANSI and the literal UTF-8. The literal is converted to ANSI for joining,
  // and the joined text goes back to UTF-8 as a whole.
  if (!c.Environment.empty()) out += "  " + Utf8(text::Utf8ToAnsi("环境 ") + c.Environment);
  out += "\n" + Utf8(c.Method) + " " + Utf8(c.Url) + "\n";
  for (const request::TCapturedHop& hop : c.Hops) out += "  " + std::to_string(hop.Status) + " " + Utf8(hop.Url) + "\n";
  for (const request::TCapturedHeader& header : c.RequestHeaders) {
    out += Utf8(header.Name) + ": " + Utf8(header.Value) + "\n";
  }
  if (!c.RequestBody.empty()) out += "\n" + Utf8(c.RequestBody) + "\n";
  out += "\n" + Utf8(c.StatusLine) + "\n";
  for (const std::string& note : c.StepNotes) out += Utf8(note) + "\n";
  for (const request::TCapturedHeader& header : c.AnswerHeaders) {
    out += Utf8(header.Name) + ": " + Utf8(header.Value) + "\n";
  }
  out += "\n" + BodyText(c);
  // Says how much of the body was kept: an answer of 3000000 bytes with 1048576 kept prints
  // "(1048576 of 3000000 bytes kept)". Without a kept body the first number is 0.
  if (entry->BodyBytes > (c.Body ? c.Body->Size() : 0)) {
    out += "\n(" + std::to_string(c.Body ? c.Body->Size() : 0) + " of " + std::to_string(entry->BodyBytes) +
           " bytes kept)";
  }
  char times[200];
  std::snprintf(times, sizeof times,
                "\nlookup %.1f ms, connect %.1f ms, TLS %.1f ms, first byte %.1f ms, total %.1f ms\n", t.Lookup,
                t.Connect, t.Tls, t.FirstByte, c.Result.ElapsedMs);
  out += times;
  WriteStandardOutput(out);
  return kExitOk;
}

// The sends list would list, oldest first; each is read and made into its entry alone.
int Export(history::THistoryStore& store, const THistoryArguments& a) {
  // Without --limit the number of matching sends is the limit, since the default of 50 in limit is
  // meant for list. limitText tells the two cases apart.
  const std::size_t count = a.limitText ? a.limit : store.Count(a.filter);
  const std::vector<history::THistoryRow> rows = store.List(a.filter, 0, count);
  history::THarDocument har(build::kVersion);
  // The rows come newest first, so they are walked backwards. With --limit 10 the ten newest are
  // chosen and then written with the oldest of them first.
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    // A send deleted since the list was read is left out.
    if (const std::optional<history::THistoryEntry> entry = store.Get(row->Id)) har.Add(*entry);
  }
  const std::vector<std::string> pieces = std::move(har).Finish();
  // RunHistory lets export through only with --har, so the value is present. Nothing is written
  // before the entries are read: an exception in the loop above leaves FILE as it was.
  if (*a.har == "-") {
    for (const std::string& piece : pieces) WriteStandardOutput(piece);
  } else {
    app::WriteFileAtomically(*a.har, pieces);
  }
  return kExitOk;
}

// The form through send, as its options would give it.
int Resend(history::THistoryStore& store, const THistoryArguments& a, const std::filesystem::path& dir) {
  const std::int64_t id = SendNumber(a);
  const std::optional<history::THistoryEntry> entry = store.Get(id);
  if (!entry) {
    WriteErrorLine("history", "no send " + std::to_string(id) + " is kept");
    return kExitFailure;
  }
  const records::RequestRecord& form = entry->Capture.Request;
  // An entry can exist without its form; an empty URL is taken as the sign of that, as there is
  // nothing to send.
  if (form.Url.empty()) {
    WriteErrorLine("history", "send " + std::to_string(id) + " was kept without its form");
    return kExitFailure;
  }
  const std::string method(request::MethodItem(form.Method));
  if (method.empty()) {
    WriteErrorLine("history", "send " + std::to_string(id) + "'s method " + Utf8(form.Method) + " cannot be sent");
    return kExitFailure;
  }
  // send reads its arguments as UTF-8, so the ANSI fields are converted. --dir gets the directory
  // already chosen, so send works on the same Config.ini and History.db instead of choosing anew.
  std::vector<std::string> args = {"--dir", dir.string(), "--url", Utf8(form.Url), "--method", method};
  const auto add = [&](const char* option, const std::string& ansi) {
    // An empty field gives no option at all, so send treats it as not given.
    if (ansi.empty()) return;
    args.emplace_back(option);
    args.push_back(Utf8(ansi));
  };
  add("--params", form.Parameters);
  add("--referer", form.Referer);
  add("--ua", form.UserAgent);
  add("--content-type", form.ContentType);
  add("--file", form.File);
  add("--repeat", form.Repeat);
  // A field of several lines becomes one option per line: the lines "A: 1" and "B: 2" give
  // --header "A: 1" --header "B: 2".
  const auto addLines = [&](const char* option, const std::string& lines) {
    std::size_t start = 0;
    // The last line may lack a line feed: end is then the size, and start = size + 1 ends the
    // loop. After a final line feed one empty line comes through, which the blank test drops.
    while (start <= lines.size()) {
      std::size_t end = lines.find('\n', start);
      if (end == std::string::npos) end = lines.size();
      std::string line = lines.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.find_first_not_of(" \t") != std::string::npos) add(option, line);
      start = end + 1;
    }
  };
  addLines("--header", form.Headers);
  addLines("--expect", form.Assertions);
  args.emplace_back("--charset");
  args.emplace_back(form.ParamCharset == records::TParamCharset::Utf8 ? "utf-8" : "gbk");
  // The environment recorded with the old send is not used. Without --env here, send gets none and
  // falls back to the active one.
  if (a.env) {
    args.emplace_back("--env");
    args.push_back(*a.env);
  }
  if (a.json) args.emplace_back("--json");
  if (a.keep) args.emplace_back("--history");
  return kSendCommand.run(args);
}

// Mistakes in the action and the options throw before the directory is chosen and the database
// opened, so a mistyped command touches no file; N alone is read later, on the way into the
// action.
int RunHistory(std::span<const std::string> args) {
  THistoryArguments a = ParseArguments(args);
  if (!a.action) throw UsageError("give an action: list, show N, resend N, export, delete N or clear");
  const std::string& action = *a.action;
  const bool takesNumber = action == "show" || action == "resend" || action == "delete";
  if (!takesNumber && action != "list" && action != "export" && action != "clear") {
    throw UsageError("unknown action " + action);
  }
  if (!takesNumber && a.number) throw UsageError(action + " takes no N");
  // True in both wrong cases, export without --har and --har with another action; the message then
  // picks which one it was.
  if ((action == "export") != a.har.has_value()) {
    throw UsageError(a.har ? "--har is for export" : "export takes --har FILE, - for standard output");
  }
  ReadValues(a);
  const std::filesystem::path dir = DataDirectory(a.dir);
  history::THistoryStore store = OpenStore(dir);
  // A notice does not stop the command: it is reported on standard error, and the action then runs
  // on the store as opened.
  if (!store.Notice().empty()) WriteErrorLine("history", MessageForTerminal(store.Notice()));
  if (action == "list") return List(store, a);
  if (action == "show") return Show(store, a);
  if (action == "resend") return Resend(store, a, dir);
  if (action == "export") return Export(store, a);
  if (action == "clear") {
    store.Clear();
    return kExitOk;
  }
  // Only delete is left here, as the action was checked above and the others have returned.
  const std::int64_t id = SendNumber(a);
  if (!store.Delete(id)) {
    WriteErrorLine("history", "no send " + std::to_string(id) + " is kept");
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace

}  // namespace quillmox::cli
