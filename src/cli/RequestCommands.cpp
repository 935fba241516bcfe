// quillmox-cli send, run, list and expand: the request worker and the token expansion of the window
// for scripts. The log goes to standard output entry by entry, exactly as the window's log pane
// shows it.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "cli/Command.h"
#include "core/app/IniFile.h"
#include "core/app/ProgramDirectory.h"
#include "core/app/StartupFiles.h"
#include "core/records/Constants.h"
#include "core/records/Records.h"
#include "core/request/CookieJar.h"
#include "core/request/DveThread.h"
#include "core/request/Expansion.h"
#include "core/text/AnsiText.h"

namespace quillmox::cli {

extern const std::string_view kSendUsage, kRunUsage, kListUsage, kExpandUsage;

#define QUILLMOX_COMMON_OPTIONS                                                                       \
  "  --dir DIR          the directory of Config.ini (constants) and Dve.ini (records); the default\n" \
  "                     is the program's directory, as for the window\n"                              \
  "  --bytes            write the raw GBK bytes with CR LF line ends instead of UTF-8 with LF\n"

#define QUILLMOX_RUN_OPTIONS                                                                    \
  "  --repeat N         repeat count, read as the form reads it (below 1 counts as 1)\n"        \
  "  --mode M           raw (the answer as received), utf8 (converted from UTF-8 to GBK) or\n"  \
  "                     stream (gunzipped when compressed, cut at a NUL, lines ending CR LF)\n" \
  "  --show-response    add the answer's headers once at the end\n"

#define QUILLMOX_RUN_EXIT                                                                            \
  "\nArguments are UTF-8 and are turned into GBK before use. Tokens and constants are expanded as\n" \
  "in the window. Exit status: 0 when the run ended without the error entry and every send\n"        \
  "succeeded, 1 otherwise, 2 for a usage error.\n"

const std::string_view kSendUsage =
    "Usage: quillmox-cli [--dir DIR] send --url URL [OPTIONS]\n"
    "\n"
    "One submission of the request form.\n"
    "  --url URL          request URL (required)\n"
    "  --method M         GET (default) or POST; GET appends the parameters to the URL as they stand\n"
    "  --params TEXT      parameter string\n"
    "  --referer R        Referer header\n"
    "  --ua UA            User-Agent (the session's own when not given)\n"
    "  --content-type CT  Content-Type (default application/x-www-form-urlencoded)\n"
    "  --file PATH        file that a POST with #files# in its parameters uploads\n" QUILLMOX_RUN_OPTIONS
        QUILLMOX_COMMON_OPTIONS QUILLMOX_RUN_EXIT;

const std::string_view kRunUsage =
    "Usage: quillmox-cli [--dir DIR] run NAME [--repeat N] [--mode M] [--show-response] [--bytes]\n"
    "\n"
    "Sends the saved record NAME of Dve.ini as the window would after loading it.\n" QUILLMOX_RUN_OPTIONS
        QUILLMOX_COMMON_OPTIONS QUILLMOX_RUN_EXIT;

const std::string_view kListUsage =
    "Usage: quillmox-cli [--dir DIR] list [--bytes]\n"
    "\n"
    "The names of the saved records of Dve.ini, one per line, in file order.\n" QUILLMOX_COMMON_OPTIONS
    "\nExit status: 0 on success, 2 for a usage error.\n";

const std::string_view kExpandUsage =
    "Usage: quillmox-cli [--dir DIR] expand [--url URL] [--params TEXT] [--bytes]\n"
    "\n"
    "Prints the expanded URL and parameter string (built-in tokens, then the constants of\n"
    "Config.ini) on two lines. Sends nothing.\n" QUILLMOX_COMMON_OPTIONS
    "\nExit status: 0 on success, 1 when a token cannot be read, 2 for a usage error.\n";

namespace {

std::string ArgumentToAnsi(const std::string& arg) { return text::FileNameToAnsi(arg); }

std::filesystem::path ExecutableDirectory() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::current_path() : exe.parent_path();
}

std::filesystem::path UserDataDirectory() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
    return std::filesystem::path(xdg) / "Quillmox";
  }
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home != nullptr ? home : ".") / ".local/share/Quillmox";
}

struct Options {
  std::optional<std::string> dir;
  bool bytes = false;
  std::optional<std::string> url, method, params, referer, ua, contentType, file, repeat, mode;
  bool showResponse = false;
  std::vector<std::string> positional;
};

Options ParseOptions(std::span<const std::string> args, std::initializer_list<std::string_view> allowed) {
  Options o;
  const auto allows = [&](std::string_view name) {
    for (std::string_view a : allowed) {
      if (a == name) return true;
    }
    return name == "--dir" || name == "--bytes";
  };
  for (TArgumentReader reader(args); reader.Next();) {
    const std::string& arg = reader.Name();
    if (reader.IsOption() && !allows(arg)) throw UsageError("unknown option " + arg);
    const auto value = [&] { return reader.Value(); };
    if (arg == "--bytes" || arg == "--show-response") {
      if (reader.HasInlineValue()) throw UsageError(arg + " takes no value");
      (arg == "--bytes" ? o.bytes : o.showResponse) = true;
    } else if (arg == "--dir")
      o.dir = value();
    else if (arg == "--url")
      o.url = value();
    else if (arg == "--method")
      o.method = value();
    else if (arg == "--params")
      o.params = value();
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
      o.mode = value();
    else
      o.positional.push_back(arg);
  }
  return o;
}

std::filesystem::path Directory(const Options& o) {
  if (o.dir) return *o.dir;
  return app::ChooseProgramDirectory(ExecutableDirectory(), UserDataDirectory());
}

// Output as the log pane shows it: UTF-8 with LF, or the GBK bytes with CR LF.
std::string ForOutput(std::string_view ansi, bool bytes) {
  std::string out;
  if (bytes) {
    out.assign(ansi);
    out += "\r\n";
    return out;
  }
  const std::string utf8 = text::AnsiToUtf8(ansi);
  out.reserve(utf8.size() + 1);
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
    out += utf8[i];
  }
  out += '\n';
  return out;
}

class TCliFront : public request::IRequestForm, public request::IRequestLog {
 public:
  TCliFront(request::TResultMode mode, bool post, std::string upload, bool show, bool bytes)
      : mode_(mode), post_(post), upload_(std::move(upload)), show_(show), bytes_(bytes) {}
  request::TResultMode ResultMode() override { return mode_; }
  bool PostSelected() override { return post_; }
  std::string UploadPath() override { return upload_; }
  bool ShowResponse() override { return show_; }
  void RunEnded() noexcept override {}
  void Append(std::string_view entry) override { WriteStandardOutput(ForOutput(entry, bytes_)); }

 private:
  request::TResultMode mode_;
  bool post_;
  std::string upload_;
  bool show_;
  bool bytes_;
};

request::TResultMode ModeOf(const Options& o) {
  if (!o.mode || *o.mode == "raw") return request::TResultMode::Raw;
  if (*o.mode == "utf8") return request::TResultMode::Converted;
  if (*o.mode == "stream") return request::TResultMode::Stream;
  throw UsageError("--mode must be raw, utf8 or stream");
}

int Submit(const request::TRequestStart& start, bool post, const std::string& upload, const Options& o,
           const std::filesystem::path& dir) {
  const request::TResultMode mode = ModeOf(o);
  const app::TIniFile config(dir / app::kConfigIniName);
  request::TCookieJar jar;
  request::TRequestContext context;
  context.CookieJar = &jar;
  context.Config = &config;
  TCliFront front(mode, post, upload, o.showResponse, o.bytes);
  const request::TRunSummary summary = request::TDveThread::Run(start, front, front, context);
  return summary.ErrorEntry || summary.FailedSends > 0 ? kExitFailure : kExitOk;
}

bool IsPost(const std::string& method) {
  if (method == "POST") return true;
  if (method == "GET") return false;
  throw UsageError("--method must be GET or POST");
}

}  // namespace

int RunSend(std::span<const std::string> args) {
  const Options o = ParseOptions(args, {"--url", "--method", "--params", "--referer", "--ua", "--content-type",
                                        "--file", "--repeat", "--mode", "--show-response"});
  if (!o.positional.empty()) throw UsageError("unexpected argument " + o.positional[0]);
  if (!o.url) throw UsageError("--url is required");
  const bool post = IsPost(o.method.value_or("GET"));
  ModeOf(o);
  request::TRequestStart start;
  start.Url = ArgumentToAnsi(*o.url);
  start.Params = ArgumentToAnsi(o.params.value_or(""));
  start.Referer = ArgumentToAnsi(o.referer.value_or(""));
  start.UserAgent = ArgumentToAnsi(o.ua.value_or(""));
  start.ContentType = ArgumentToAnsi(o.contentType.value_or("application/x-www-form-urlencoded"));
  start.RepeatCount = ArgumentToAnsi(o.repeat.value_or("1"));
  return Submit(start, post, ArgumentToAnsi(o.file.value_or("")), o, Directory(o));
}

int RunRun(std::span<const std::string> args) {
  const Options o = ParseOptions(args, {"--repeat", "--mode", "--show-response"});
  if (o.positional.size() != 1) throw UsageError("give exactly one record name");
  ModeOf(o);
  const std::filesystem::path dir = Directory(o);
  const app::TIniFile dve(dir / app::kDveIniName);
  const std::string name = ArgumentToAnsi(o.positional[0]);
  bool found = false;
  for (const std::string& existing : records::ReadRecordNames(dve)) found = found || existing == name;
  if (!found) throw std::runtime_error("No saved record named " + name);
  const records::RequestRecord record = records::ReadRecord(dve, name);
  request::TRequestStart start;
  start.Url = record.Url;
  start.Params = record.Parameters;
  start.Referer = record.Referer;
  start.UserAgent = record.UserAgent;
  start.ContentType = record.ContentType;
  start.RepeatCount = o.repeat ? ArgumentToAnsi(*o.repeat) : record.Repeat;
  // The method list of the window selects POST only for that item.
  return Submit(start, record.Method == "POST", record.File, o, dir);
}

int RunList(std::span<const std::string> args) {
  const Options o = ParseOptions(args, {});
  if (!o.positional.empty()) throw UsageError("unexpected argument " + o.positional[0]);
  const app::TIniFile dve(Directory(o) / app::kDveIniName);
  std::string out;
  for (const std::string& name : records::ReadRecordNames(dve)) out += ForOutput(name, o.bytes);
  WriteStandardOutput(out);
  return kExitOk;
}

int RunExpand(std::span<const std::string> args) {
  const Options o = ParseOptions(args, {"--url", "--params"});
  if (!o.positional.empty()) throw UsageError("unexpected argument " + o.positional[0]);
  const app::TIniFile config(Directory(o) / app::kConfigIniName);
  const request::TExpandedRequest expanded =
      request::ExpandRequest(request::TrimFormText(ArgumentToAnsi(o.url.value_or(""))),
                             request::TrimFormText(ArgumentToAnsi(o.params.value_or(""))), request::SystemNow,
                             [&] { return records::ReadConstants(config); });
  WriteStandardOutput(ForOutput(expanded.Url, o.bytes) + ForOutput(expanded.Params, o.bytes));
  return kExitOk;
}

}  // namespace quillmox::cli
