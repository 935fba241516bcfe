// quillmox-cli import postman|openapi FILE: the requests of a Postman collection or an OpenAPI
// document saved as records of Dve.ini, the constants their tokens stand for in an environment of
// Config.ini. The whole document is read before anything is written, and each file is written once.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/DataDirectory.h"
#include "core/app/IniFile.h"
#include "core/app/RegularFile.h"
#include "core/app/StartupFiles.h"
#include "core/records/ImportedFiles.h"
#include "core/request/ImportDocument.h"
#include "core/request/OpenApiImport.h"
#include "core/request/PostmanImport.h"
#include "core/text/AnsiText.h"

namespace quillmox::cli {

extern const Command kImportCommand;

namespace {

int RunImport(std::span<const std::string> args);

// A collection larger than this is refused before it is read.
constexpr std::uint64_t kMaxImportBytes = std::uint64_t{256} << 20;

constexpr std::string_view kFormats[] = {"postman", "openapi"};
constexpr TOption kCommonOptions[] = {
    {"--dry-run", "", "print the records and constants the import would write; write nothing"},
    {"--replace", "",
     "overwrite records of the same names and constants of other values;\n"
     "without it they are an error and nothing is written"},
    {"--env-name", "NAME",
     "the environment of the constants (default: the collection's name\nor the document's title)"},
    {"--dir", "DIR", "the directory of Config.ini and Dve.ini, as for send and run", TCompletion::Directory},
};
constexpr TOption kPostmanOptions[] = {
    {"--environment", "ENVFILE", "a Postman environment file, whose values win over the\ncollection's variables",
     TCompletion::File},
};
constexpr TOption kOpenApiOptions[] = {
    {"--server", "URL", "the base URL of the records in place of the document's first server"},
};
constexpr TOptionGroup kImportGroups[] = {
    {"", kCommonOptions}, {"Postman", kPostmanOptions}, {"OpenAPI", kOpenApiOptions}};
constexpr TOperand kImportOperands[] = {{"FORMAT", TCompletion::Nothing}, {"FILE", TCompletion::File}};

constexpr TExample kImportExamples[] = {
    {"import postman shop.postman_collection.json --environment staging.postman_environment.json",
     "saves the collection's requests as records \"folder/request\", its variables and the\n"
     "environment's values as constants of the environment named after the collection"},
    {"import openapi petstore.yaml --server http://127.0.0.1:8080 --dry-run",
     "shows the records of every operation, sent to a local server, without writing them"},
};

}  // namespace

extern constinit const Command kImportCommand = {
    "import",
    "save the requests of a Postman collection or an OpenAPI document as records",
    "[--dir DIR] import FORMAT FILE [--env-name NAME] [--dry-run] [--replace] [--environment ENVFILE] [--server URL]",
    "Reads FILE whole and saves each of its requests as a record of Dve.ini, in the file's order.\n"
    "FORMAT is postman, for a Postman collection of format v2.1 (JSON), or openapi, for an\n"
    "OpenAPI 3.0 or 3.1 document in JSON or YAML.\n"
    "\n"
    "A Postman collection's folders become the front of the names (\"folder/subfolder/request\"),\n"
    "its {{variables}} #variable# tokens, and its variables (with the values of --environment) the\n"
    "constants of an environment of Config.ini. An OpenAPI document gives one record per operation,\n"
    "named by its operationId or \"METHOD /path\"; its path parameters are constants, its query\n"
    "and header parameters and an example body are part of the record.\n"
    "\n"
    "An environment new to Config.ini is made the active one when none is. What a record cannot\n"
    "hold (scripts, other authorisation, file fields...) is listed on standard error, by record,\n"
    "after the import. A file that is not of its format is an error naming the line and column,\n"
    "or the missing field by its path; then, as for names that are taken, nothing is written.",
    kImportGroups,
    kImportOperands,
    {},
    "0 when the records were written (or, with --dry-run, could be), 1 when the file cannot be\n"
    "read or imported or names are taken, 2 for a usage error.",
    kImportExamples,
    RunImport};

namespace {

struct TImportOptions {
  std::optional<std::string> dir, environment, envName, server, format, file;
  bool dryRun = false;
  bool replace = false;
};

TImportOptions ReadOptions(std::span<const std::string> args) {
  TImportOptions o;
  for (TArgumentReader reader(args, kImportCommand); reader.Next();) {
    const std::string& arg = reader.Name();
    if (arg == "--dry-run") {
      o.dryRun = true;
    } else if (arg == "--replace") {
      o.replace = true;
    } else if (arg == "--env-name") {
      o.envName = TextArgument("--env-name", reader.Value());
    } else if (arg == "--environment") {
      o.environment = reader.Value();
    } else if (arg == "--server") {
      o.server = reader.Value();
      // Checked only: the import takes the URL as UTF-8, as the document's own texts.
      (void)TextArgument("--server", *o.server);
    } else if (arg == "--dir") {
      o.dir = reader.Value();
    } else if (reader.IsOption()) {
      throw std::logic_error("option " + arg + " is in the table but not read");
    } else if (!o.format) {
      o.format = arg;
      bool known = false;
      for (const std::string_view format : kFormats) known = known || format == arg;
      if (!known) throw UsageError("FORMAT must be postman or openapi, not " + arg);
    } else if (!o.file) {
      o.file = arg;
    } else {
      throw UsageError("unexpected argument " + arg);
    }
  }
  if (!o.file) throw UsageError("give the FORMAT and the FILE to import");
  if (o.environment && *o.format != "postman") throw UsageError("--environment is for postman");
  if (o.server && *o.format != "openapi") throw UsageError("--server is for openapi");
  return o;
}

// The file's bytes; its size is looked at before anything is read.
std::string ReadImportFile(const std::string& name) {
  const std::filesystem::path path(name);
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::uint64_t>(info.st_size) > kMaxImportBytes) {
    throw std::runtime_error(app::QuotedFileName(path) + " " + std::to_string(info.st_size) +
                             text::Gbk(" 字节，超过导入的上限 ") + app::ByteCountText(kMaxImportBytes));
  }
  std::string bytes;
  if (!app::ReadRegularFile(path, kMaxImportBytes, bytes)) {
    throw std::runtime_error(app::QuotedFileName(path) + text::Gbk(" 不存在"));
  }
  return bytes;
}

// The error of a document names the file it is in.
template <typename Read>
auto InFile(const std::string& name, const Read& read) {
  try {
    return read();
  } catch (const request::EImportError& error) {
    throw std::runtime_error(app::QuotedFileName(name) + ": " + error.what());
  }
}

bool EndsWith(const std::string& name, std::string_view suffix) {
  return name.size() >= suffix.size() &&
         std::equal(suffix.begin(), suffix.end(), name.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b); });
}

request::TImportTree OpenApiTree(const std::string& file, std::string_view bytes) {
  if (EndsWith(file, ".json")) return request::ParseJsonDocument(bytes);
  if (EndsWith(file, ".yaml") || EndsWith(file, ".yml")) return request::ParseYamlDocument(bytes);
  return request::ParseJsonOrYamlDocument(bytes);
}

std::string Line(std::string_view ansi) { return MessageForTerminal(ansi) + "\n"; }

int RunImport(std::span<const std::string> args) {
  const TImportOptions o = ReadOptions(args);
  const std::string& file = *o.file;
  const std::string bytes = ReadImportFile(file);
  request::TImportedRequests imported;
  if (*o.format == "postman") {
    const request::TImportTree collection = InFile(file, [&] { return request::ParseJsonDocument(bytes); });
    std::optional<request::TImportTree> environment;
    if (o.environment) {
      const std::string environmentBytes = ReadImportFile(*o.environment);
      environment = InFile(*o.environment, [&] { return request::ParseJsonDocument(environmentBytes); });
    }
    imported = InFile(
        file, [&] { return request::ImportPostmanCollection(collection, environment ? &*environment : nullptr); });
  } else {
    const request::TImportTree document = InFile(file, [&] { return OpenApiTree(file, bytes); });
    std::optional<std::string> server;
    if (o.server) server = o.server;
    imported = InFile(file, [&] { return request::ImportOpenApiDocument(document, server); });
  }
  const std::string environment = o.envName ? *o.envName : imported.EnvironmentName;

  const std::filesystem::path dir = DataDirectory(o.dir);
  const app::TIniFile dve(dir / app::kDveIniName);
  const app::TIniFile config(dir / app::kConfigIniName);
  // Both files are checked before either is written, so a taken name leaves both as they were.
  std::vector<std::string> replaced;
  dve.Read([&](const app::TIniEdit& text) {
    records::CheckImportedRecords(text, imported.Records, o.replace);
    replaced = records::ExistingRecordNames(text, imported.Records);
  });
  if (!imported.Constants.empty()) {
    config.Read([&](const app::TIniEdit& text) {
      records::CheckImportedConstants(text, environment, imported.Constants, o.replace);
    });
  }

  std::string out;
  for (const records::RequestRecord& record : imported.Records) {
    const bool replaces = std::find(replaced.begin(), replaced.end(), record.Name) != replaced.end();
    out += Line(record.Name + "\t" + record.Method + " " + record.Url + (replaces ? " (replaces a record)" : ""));
  }
  for (const records::Constant& constant : imported.Constants) {
    out += Line(text::Gbk("常量 ") + constant.Name + "=" + constant.Value + text::Gbk("（环境 ") + environment +
                text::Gbk("）"));
  }
  bool active = false;
  if (!o.dryRun) {
    // The constants first: records without them would send their tokens as they stand.
    active = records::WriteImportedConstants(config, environment, imported.Constants, o.replace);
    records::WriteImportedRecords(dve, imported.Records, o.replace);
  }
  WriteStandardOutput(out);
  for (const request::TImportNotice& notice : imported.Notices) {
    WriteErrorLine("import",
                   MessageForTerminal(notice.Request.empty() ? notice.Text : notice.Request + ": " + notice.Text));
  }
  std::string summary = std::to_string(imported.Records.size()) + " records";
  if (!imported.Constants.empty()) {
    summary += ", " + std::to_string(imported.Constants.size()) + " constants of the environment " +
               MessageForTerminal(environment) + (active ? " (active)" : "");
  }
  WriteErrorLine("import", (o.dryRun ? "would write " : "wrote ") + summary);
  return kExitOk;
}

}  // namespace

}  // namespace quillmox::cli
