// quillmox-cli import curl|har: requests copied from a browser or a shell into saved records of
// Dve.ini, read as the window reads them (core/request/CurlImport.h, core/request/HarImport.h). The
// records go into the file in one atomic write once every one of them is made, or not at all.
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "cli/Command.h"
#include "cli/DataDirectory.h"
#include "cli/ImportCollections.h"
#include "cli/RecordGlob.h"
#include "core/app/IniFile.h"
#include "core/app/RegularFile.h"
#include "core/app/StartupFiles.h"
#include "core/records/Records.h"
#include "core/request/CurlImport.h"
#include "core/request/HarImport.h"
#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"
#include "core/text/Trim.h"

namespace quillmox::cli {

extern const Command kImportCommand;

namespace {

int RunImport(std::span<const std::string> args);

// A curl command is one line or a few; this bounds a --file that is something else.
constexpr std::uint64_t kMaxCurlCommandBytes = std::uint64_t{64} << 20;

constexpr TChoice kKinds[] = {
    {"curl", "one curl command, bash or cmd style, from standard input or --file"},
    {"har", "every request of a HAR file (a browser's \"Save all as HAR\")"},
    {"postman", "every request of a Postman collection of format v2.1 (JSON)"},
    {"openapi", "every operation of an OpenAPI 3.0 or 3.1 document (JSON or YAML)"},
};

constexpr TOperand kImportOperands[] = {{"KIND", TCompletion::Choice, kKinds}, {"FILE", TCompletion::File}};

constexpr TOption kCurlOptions[] = {
    {"--name", "NAME", "curl: the name of the record (required)"},
    {"--file", "F", "curl: read the command from the file F instead of standard input", TCompletion::File},
};
constexpr TOption kHarOptions[] = {
    {"--match", "GLOB", "har: only the requests whose URL matches GLOB (* ? [...], as run --match)"},
    {"--method", "M", "har: only the requests of the method M (any letter case)"},
    {"--prefix", "P", "har: put P before each record's name"},
};
constexpr TOption kCollectionOptions[] = {
    {"--env-name", "NAME",
     "postman, openapi: the environment of the constants (default: the\ncollection's name or the document's title)"},
    {"--environment", "ENVFILE",
     "postman: a Postman environment file, whose values win over the\ncollection's variables", TCompletion::File},
    {"--server", "URL", "openapi: the base URL of the records in place of the document's first server"},
};
constexpr TOption kCommonOptions[] = {
    {"--dry-run", "", "print the records as Dve.ini would hold them and write nothing"},
    {"--replace", "",
     "replace a record of the same name; without it curl refuses the name and\n"
     "har names the new record \"NAME (2)\""},
    {"--dir", "DIR",
     "the directory of Dve.ini; the default is the program's directory, as for\n"
     "the window",
     TCompletion::Directory},
};
constexpr TOptionGroup kImportGroups[] = {
    {"", kCurlOptions}, {"", kHarOptions}, {"", kCollectionOptions}, {"", kCommonOptions}};

constexpr TExample kImportExamples[] = {
    {"import curl --name 登录 <login.sh", "the curl command of login.sh as the record 登录"},
    {"import har session.har --match '*/api/*' --method POST --prefix 'shop '",
     "the POST requests to /api/ of the HAR file, named like \"shop POST /api/cart\""},
    {"import har session.har --dry-run", "what the HAR file would give, without writing Dve.ini"},
    {"import postman shop.postman_collection.json --environment test.postman_environment.json",
     "the collection's requests as records, its variables as constants of the environment"},
    {"import openapi openapi.yaml --server http://127.0.0.1:8080", "one record per operation, sent to a local server"},
};

}  // namespace

extern constinit const Command kImportCommand = {
    "import",
    "import a curl command, a HAR file, a Postman collection or an OpenAPI document as records",
    "[--dir DIR] import curl --name NAME [--file F] [--dry-run] [--replace]\n"
    "[--dir DIR] import har FILE [--match GLOB] [--method M] [--prefix P] [--dry-run] [--replace]\n"
    "[--dir DIR] import postman FILE [--environment ENVFILE] [--env-name NAME] [--dry-run] [--replace]\n"
    "[--dir DIR] import openapi FILE [--server URL] [--env-name NAME] [--dry-run] [--replace]",
    "Saves requests as records of Dve.ini, read as the window's 从curl导入 reads them.\n"
    "\n"
    "import curl reads one curl command (as a browser's \"Copy as cURL\" gives it, for bash or the\n"
    "command prompt) and saves it as the record NAME. A NAME that Dve.ini has already is refused\n"
    "unless --replace is given.\n"
    "\n"
    "import har makes a record of each request of the HAR file's log.entries: its method, URL,\n"
    "headers (no HTTP/2 pseudo-headers, no Content-Length; Host only when it differs from the\n"
    "URL's), cookies as one Cookie header, and body; a multipart upload names its file, which has\n"
    "to be chosen before sending. The records are named after method and path (\"GET /api/users\"),\n"
    "\" (2)\", \" (3)\" where a name repeats. The file may hold at most 256 MiB.\n"
    "\n"
    "What a record cannot carry as the request was sent goes to standard error, after the import\n"
    "for har, naming the entry. The names of the records written are printed, one per line. Dve.ini\n"
    "is written once, when every record is made, or not at all.\n"
    "\n"
    "import postman and import openapi read FILE whole (JSON, or YAML for OpenAPI). A Postman\n"
    "collection's folders become the front of the names (\"folder/subfolder/request\"), its\n"
    "{{variables}} #variable# tokens, and its variables (with the values of --environment) the\n"
    "constants of an environment of Config.ini, made the active one when none is. An OpenAPI\n"
    "document gives one record per operation, named by its operationId or \"METHOD /path\"; its\n"
    "path parameters are constants, its query and header parameters and an example body are part\n"
    "of the record. What a record cannot hold (scripts, other authorisation, file fields...) is\n"
    "listed on standard error, by record. A file that is not of its format is an error naming the\n"
    "line and column, or the missing field by its path; then, as for names that are taken without\n"
    "--replace, nothing is written.",
    kImportGroups,
    kImportOperands,
    {},
    "0 when the records were written or printed; 1 when the command or the file cannot\n"
    "be read, the name is taken or Dve.ini cannot be written; 2 for a usage error.",
    kImportExamples,
    RunImport};

namespace {

struct TImportOptions {
  std::vector<std::string> operands;
  std::optional<std::string> name, file, match, method, prefix, dir;
  std::optional<std::string> envName, environment, server;  // for the collections only
  bool dryRun = false;
  bool replace = false;
};

// Where an option with a value goes; null for one of no such name.
std::optional<std::string>* ValueOf(TImportOptions& o, std::string_view option) {
  const std::pair<std::string_view, std::optional<std::string>*> slots[] = {
      {"--name", &o.name},     {"--file", &o.file}, {"--match", &o.match},      {"--method", &o.method},
      {"--prefix", &o.prefix}, {"--dir", &o.dir},   {"--env-name", &o.envName}, {"--environment", &o.environment},
      {"--server", &o.server}};
  for (const auto& [name, slot] : slots) {
    if (name == option) return slot;
  }
  return nullptr;
}

TImportOptions ParseImportOptions(std::span<const std::string> args) {
  TImportOptions o;
  TArgumentReader reader(args, kImportCommand);
  while (reader.Next()) {
    if (!reader.IsOption()) {
      o.operands.push_back(reader.Name());
      continue;
    }
    const std::string_view option = reader.Option()->name;
    if (option == "--dry-run") {
      o.dryRun = true;
    } else if (option == "--replace") {
      o.replace = true;
    } else {
      std::optional<std::string>* value = ValueOf(o, option);
      if (value == nullptr)
        throw std::logic_error("import option " + std::string(option) + " is in the table but not read");
      *value = reader.Value();
    }
  }
  return o;
}

// Output of the records' text: UTF-8 with LF, as the other commands print.
std::string ForTerminal(const std::string& ansi) {
  std::string utf8 = MessageForTerminal(ansi);
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') continue;
    out += utf8[i];
  }
  return out;
}

bool NameTaken(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& existing : names) {
    if (text::EqualsNoCase(existing, name)) return true;
  }
  return false;
}

// Prints or writes the records; the names written go to standard output.
int Finish(const TImportOptions& o, const app::TIniFile& dve, const std::vector<records::RequestRecord>& imported) {
  std::string out;
  if (o.dryRun) {
    for (const records::RequestRecord& record : imported) out += ForTerminal(records::RecordIniText(record));
  } else {
    // A replaced record loses its old keys: what it is now is the import.
    records::WriteRecords(dve, imported, o.replace);
    for (const records::RequestRecord& record : imported) out += MessageForTerminal(record.Name) + "\n";
  }
  WriteStandardOutput(out);
  return kExitOk;
}

void RefuseOptions(std::string_view kind,
                   std::initializer_list<std::pair<const std::optional<std::string>*, const char*>> options) {
  for (const auto& [value, name] : options) {
    if (value->has_value()) throw UsageError(std::string(name) + " is not for import " + std::string(kind));
  }
}

int ImportCurl(const TImportOptions& o) {
  RefuseOptions("curl", {{&o.match, "--match"}, {&o.method, "--method"}, {&o.prefix, "--prefix"}});
  if (o.operands.size() > 1) throw UsageError("unexpected argument " + o.operands[1]);
  if (!o.name) throw UsageError("import curl needs --name NAME");
  const std::string name = TextArgument("--name", *o.name);
  if (text::TrimSpacesAndTabs(name).empty()) throw UsageError("--name is empty");
  std::string command;
  if (o.file) {
    if (!app::ReadRegularFile(*o.file, kMaxCurlCommandBytes, command)) {
      throw std::runtime_error(app::QuotedFileName(*o.file) + text::Gbk("：文件不存在"));
    }
  } else {
    command = ReadStandardInput();
  }
  request::TCurlImport form;
  try {
    form = request::ImportCurlCommand(command);
  } catch (const request::ECurlImportError& error) {
    throw std::runtime_error(error.what());
  }
  for (const std::string& notice : form.Notices) WriteErrorLine("import", MessageForTerminal(notice));
  records::RequestRecord record = request::RecordOfImport(form);
  record.Name = name;
  const app::TIniFile dve(DataDirectory(o.dir) / app::kDveIniName);
  if (!o.dryRun && !o.replace && NameTaken(records::ReadRecordNames(dve), name)) {
    throw std::runtime_error(text::Gbk("记录 ") + name + text::Gbk(" 已存在，没有导入（用 --replace 替换它）"));
  }
  return Finish(o, dve, {record});
}

int ImportHar(const TImportOptions& o) {
  RefuseOptions("har", {{&o.name, "--name"}, {&o.file, "--file"}});
  if (o.operands.size() < 2) throw UsageError("import har needs a FILE");
  if (o.operands.size() > 2) throw UsageError("unexpected argument " + o.operands[2]);
  const std::string prefix = o.prefix ? TextArgument("--prefix", *o.prefix) : std::string();
  const std::vector<request::THarEntry> entries = request::ReadHarFile(o.operands[1]);
  std::vector<const request::THarEntry*> chosen;
  for (const request::THarEntry& entry : entries) {
    if (o.method && !text::EqualsNoCase(entry.Method, *o.method)) continue;
    if (o.match && !GlobMatches(*o.match, entry.Url)) continue;
    chosen.push_back(&entry);
  }
  const app::TIniFile dve(DataDirectory(o.dir) / app::kDveIniName);
  std::vector<std::string> wanted;
  for (const request::THarEntry* entry : chosen) {
    if (entry->Record) wanted.push_back(prefix + request::HarRecordName(*entry));
  }
  const std::vector<std::string> names = request::DistinctRecordNames(
      wanted, o.replace || wanted.empty() ? std::vector<std::string>() : records::ReadRecordNames(dve), o.replace);
  std::vector<records::RequestRecord> imported;
  for (const request::THarEntry* entry : chosen) {
    if (!entry->Record) continue;
    imported.push_back(*entry->Record);
    imported.back().Name = names[imported.size() - 1];
  }
  if (imported.empty()) {
    for (const request::THarEntry* entry : chosen) {
      for (const std::string& line : request::HarEntryNotices(*entry))
        WriteErrorLine("import", MessageForTerminal(line));
    }
    throw std::runtime_error(entries.empty()  ? text::Gbk("HAR 文件中没有请求")
                             : chosen.empty() ? text::Gbk("没有符合条件的请求")
                                              : text::Gbk("没有可以导入的请求"));
  }
  const int status = Finish(o, dve, imported);
  // Listed once the records are in, so that they stand below whatever the import printed.
  for (const request::THarEntry* entry : chosen) {
    for (const std::string& line : request::HarEntryNotices(*entry)) WriteErrorLine("import", MessageForTerminal(line));
  }
  return status;
}

int RunImport(std::span<const std::string> args) {
  const TImportOptions o = ParseImportOptions(args);
  if (o.operands.empty()) throw UsageError("give KIND: curl, har, postman or openapi");
  const std::string& kind = o.operands[0];
  // The collections read their options themselves, from the same table.
  if (kind == "postman" || kind == "openapi") return RunCollectionImport(args);
  if (kind != "curl" && kind != "har") throw UsageError("unknown KIND " + kind + " (curl, har, postman or openapi)");
  for (const auto& [option, value] : {std::pair{"--env-name", &o.envName}, std::pair{"--environment", &o.environment},
                                      std::pair{"--server", &o.server}}) {
    if (*value) throw UsageError(std::string(option) + " is for postman and openapi");
  }
  return kind == "curl" ? ImportCurl(o) : ImportHar(o);
}

}  // namespace

}  // namespace quillmox::cli
