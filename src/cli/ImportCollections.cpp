// quillmox-cli import postman|openapi FILE: the requests of a Postman collection or an OpenAPI
// document saved as records of Dve.ini, the constants their tokens stand for in an environment of
// Config.ini. The whole document is read before anything is written, and each file is written once.
#include "cli/ImportCollections.h"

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

// A collection larger than this is refused before it is read.
constexpr std::uint64_t kMaxImportBytes = std::uint64_t{256} << 20;

constexpr std::string_view kFormats[] = {"postman", "openapi"};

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
      throw UsageError(arg + " is for curl or har");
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

}  // namespace

int RunCollectionImport(std::span<const std::string> args) {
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

}  // namespace quillmox::cli
