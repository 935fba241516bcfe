#include "core/request/HarImport.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "core/app/RegularFile.h"
#include "core/request/CurlImport.h"
#include "core/request/SendReport.h"
#include "core/request/Url.h"
#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"

namespace quillmox::request {
namespace {

using nlohmann::json;

// A member that is a string, or nothing when it is missing or of another type.
std::optional<std::string> StringMember(const json& object, const char* name) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

const json* ArrayMember(const json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found != object.end() && found->is_array() ? &*found : nullptr;
}

// The line and column (in characters) of a byte position of the text, both from 1.
std::string PositionText(std::string_view text, std::size_t byte) {
  byte = std::min(byte, text.size());
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i < byte; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++column;
    }
  }
  return text::Gbk("第 ") + std::to_string(line) + text::Gbk(" 行第 ") + std::to_string(column) + text::Gbk(" 列");
}

// nlohmann's message without its own prefix and position, which count bytes from another origin.
std::string ParseFaultText(const json::parse_error& error) {
  std::string what = error.what();
  if (const std::size_t column = what.find("column "); column != std::string::npos) {
    if (const std::size_t colon = what.find(": ", column); colon != std::string::npos) return what.substr(colon + 2);
  }
  if (const std::size_t bracket = what.find("] "); bracket != std::string::npos) return what.substr(bracket + 2);
  return what;
}

// The parsed HAR text; its faults named with their line and column.
json ParseHar(std::string_view text) {
  try {
    return json::parse(text);
  } catch (const json::parse_error& error) {
    // byte is the 1-based position of the character the parser stopped at.
    const std::size_t at = error.byte == 0 ? 0 : error.byte - 1;
    throw EHarImportError(text::Gbk("HAR 文件不是有效的 JSON（") + PositionText(text, at) + text::Gbk("）：") +
                          text::FileNameToAnsi(ParseFaultText(error)));
  }
}

bool IsHeaderNamed(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return text::EqualsNoCase(name, n); });
}

// Percent-encoding of a form's names and values, as a browser submits a form.
std::string FormEncoded(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
        std::strchr("-._*", c) != nullptr) {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

// One entry read into the curl import's arguments, then into the record.
class TEntryReader {
 public:
  explicit TEntryReader(THarEntry& entry) : entry_(entry) {}

  void Read(const json& item) {
    const json* request = nullptr;
    if (item.is_object()) {
      if (const auto found = item.find("request"); found != item.end() && found->is_object()) request = &*found;
    }
    if (request == nullptr) return Refuse("没有 request，没有导入");
    entry_.Method = StringMember(*request, "method").value_or("");
    entry_.Url = StringMember(*request, "url").value_or("");
    if (entry_.Url.empty()) return Refuse("没有 request.url，没有导入");
    const std::optional<TUrl> url = ParseUrl(entry_.Url);
    if (!url) return Refuse("URL 不是 http 或 https，没有导入");
    arguments_ = {"--url", entry_.Url};
    if (!entry_.Method.empty()) arguments_.insert(arguments_.end(), {"-X", entry_.Method});
    Headers(*request, *url);
    Cookies(*request);
    Body(*request);
    TCurlImport imported;
    try {
      imported = ImportCurlArguments(arguments_);
    } catch (const ECurlImportError& error) {
      return Refuse(error.what(), true);
    }
    records::RequestRecord record = RecordOfImport(imported);
    if (host_) record.Headers += (record.Headers.empty() ? "" : "\r\n") + text::FileNameToAnsi("Host: " + *host_);
    entry_.Record = std::move(record);
    entry_.Notices.insert(entry_.Notices.end(), imported.Notices.begin(), imported.Notices.end());
    entry_.Notices.insert(entry_.Notices.end(), later_.begin(), later_.end());
  }

 private:
  void Refuse(std::string_view text, bool ansi = false) {
    entry_.Notices.push_back(ansi ? std::string(text) : text::Gbk(text));
  }
  void Note(std::string_view utf8) { later_.push_back(text::FileNameToAnsi(utf8)); }

  void Headers(const json& request, const TUrl& url) {
    const json* headers = ArrayMember(request, "headers");
    if (headers == nullptr) return;
    for (const json& header : *headers) {
      const std::optional<std::string> name = StringMember(header, "name");
      const std::string value = StringMember(header, "value").value_or("");
      if (!name || name->empty() || name->front() == ':') continue;
      if (IsHeaderNamed(*name, {"Content-Length", "Transfer-Encoding", "Connection", "Keep-Alive", "Proxy-Connection",
                                "Accept-Encoding"})) {
        continue;
      }
      if (value.find_first_of("\r\n") != std::string::npos) {
        Note("请求头 " + *name + " 的值有换行，没有导入");
        continue;
      }
      if (text::EqualsNoCase(*name, "Host")) {
        if (!text::EqualsNoCase(value, url.Authority()) &&
            !(url.PortGiven && text::EqualsNoCase(value + ":" + std::to_string(url.Port), url.Authority()))) {
          host_ = value;
        }
        continue;
      }
      if (text::EqualsNoCase(*name, "Cookie")) {
        cookie_ = cookie_ ? *cookie_ + "; " + value : value;
        continue;
      }
      if (text::EqualsNoCase(*name, "Content-Type")) contentType_ = value;
      arguments_.insert(arguments_.end(), {"-H", *name + ": " + value});
    }
  }

  void Cookies(const json& request) {
    if (!cookie_) {
      const json* cookies = ArrayMember(request, "cookies");
      if (cookies == nullptr) return;
      std::string line;
      for (const json& cookie : *cookies) {
        const std::optional<std::string> name = StringMember(cookie, "name");
        if (!name || name->empty()) continue;
        const std::string pair = *name + "=" + StringMember(cookie, "value").value_or("");
        if (pair.find_first_of("\r\n") != std::string::npos) {
          Note("Cookie " + *name + " 有换行，没有导入");
          continue;
        }
        line += (line.empty() ? "" : "; ") + pair;
      }
      if (line.empty()) return;
      cookie_ = line;
    }
    arguments_.insert(arguments_.end(), {"-H", "Cookie: " + *cookie_});
  }

  void Body(const json& request) {
    if (!request.contains("postData") || !request["postData"].is_object()) return;
    const json& post = request["postData"];
    const std::string mimeType = StringMember(post, "mimeType").value_or("");
    const std::optional<std::string> textBody = StringMember(post, "text");
    const json* params = ArrayMember(post, "params");
    if (!contentType_ && !mimeType.empty()) arguments_.insert(arguments_.end(), {"-H", "Content-Type: " + mimeType});
    const bool multipart = text::LowerAscii(mimeType).starts_with("multipart/form-data") ||
                           (contentType_ && text::LowerAscii(*contentType_).starts_with("multipart/form-data"));
    if (multipart && params != nullptr && !params->empty()) return MultipartParams(*params);
    if (textBody && !textBody->empty()) {
      if (textBody->find('\0') != std::string::npos) return Note("请求体含 NUL 字节，表单存不下，没有导入");
      arguments_.insert(arguments_.end(), {"--data-raw", *textBody});
      return;
    }
    if (params == nullptr || params->empty()) return;
    std::string body;
    for (const json& param : *params) {
      const std::optional<std::string> name = StringMember(param, "name");
      if (!name) continue;
      body +=
          (body.empty() ? "" : "&") + FormEncoded(*name) + "=" + FormEncoded(StringMember(param, "value").value_or(""));
    }
    arguments_.insert(arguments_.end(), {"--data-raw", body});
  }

  // The parts as -F fields: text parts as they are, a file part naming its file, whose content a HAR
  // never holds.
  void MultipartParams(const json& params) {
    for (const json& param : params) {
      const std::optional<std::string> name = StringMember(param, "name");
      if (!name) continue;
      if (const std::optional<std::string> fileName = StringMember(param, "fileName")) {
        arguments_.insert(arguments_.end(), {"-F", *name + "=@" + *fileName});
        Note("HAR 文件中没有上传文件的内容：请在「选择文件」中选择要上传的 " + *fileName);
      } else {
        arguments_.insert(arguments_.end(), {"--form-string", *name + "=" + StringMember(param, "value").value_or("")});
      }
    }
  }

  THarEntry& entry_;
  std::vector<std::string> arguments_;
  std::optional<std::string> host_;
  std::optional<std::string> cookie_;
  std::optional<std::string> contentType_;
  std::vector<std::string> later_;  // notices of the HAR's own, after the curl import's
};

}  // namespace

std::vector<THarEntry> ReadHarText(std::string_view text) {
  const json har = ParseHar(text);
  if (!har.is_object() || !har.contains("log") || !har["log"].is_object()) {
    throw EHarImportError(text::Gbk("HAR 文件中没有 log 对象"));
  }
  const json& log = har["log"];
  if (!log.contains("entries")) throw EHarImportError(text::Gbk("HAR 文件中没有 log.entries"));
  if (!log["entries"].is_array()) throw EHarImportError(text::Gbk("HAR 文件的 log.entries 不是数组"));
  std::vector<THarEntry> entries;
  for (const json& item : log["entries"]) {
    THarEntry& entry = entries.emplace_back();
    entry.Number = entries.size();
    TEntryReader(entry).Read(item);
  }
  return entries;
}

std::vector<THarEntry> ReadHarFile(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    throw EHarImportError(app::QuotedFileName(path) + text::Gbk("：无法打开（") +
                          text::FileNameToAnsi(std::strerror(errno)) + text::Gbk("）"));
  }
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (S_ISREG(info.st_mode) && size > kMaxHarFileBytes) {
    throw EHarImportError(app::QuotedFileName(path) + text::Gbk("：文件有 ") + GroupedNumber(size) +
                          text::Gbk(" 字节，超过 ") + app::ByteCountText(kMaxHarFileBytes) + text::Gbk("，没有读取"));
  }
  std::string bytes;
  try {
    if (!app::ReadRegularFile(path, kMaxHarFileBytes, bytes)) {
      throw EHarImportError(app::QuotedFileName(path) + text::Gbk("：文件不存在"));
    }
  } catch (const app::EFileRefused& error) {
    throw EHarImportError(error.what());
  } catch (const std::system_error& error) {
    throw EHarImportError(app::QuotedFileName(path) + text::Gbk("：无法读取（") + text::FileNameToAnsi(error.what()) +
                          text::Gbk("）"));
  }
  return ReadHarText(bytes);
}

std::string HarRecordName(const THarEntry& entry) {
  std::string path = entry.Url;
  if (const std::optional<TUrl> url = ParseUrl(entry.Url)) path = url->Path();
  std::string name = text::FileNameToAnsi((entry.Method.empty() ? std::string("GET") : entry.Method) + " " + path);
  // A section line ends at ']' and at a line break.
  std::replace_if(
      name.begin(), name.end(), [](char c) { return c == ']' || c == '\r' || c == '\n'; }, '_');
  return name;
}

std::vector<std::string> DistinctRecordNames(const std::vector<std::string>& wanted,
                                             const std::vector<std::string>& existing, bool replaceExisting) {
  // Folded as Dve.ini compares section names; a set, since a HAR may hold thousands of requests.
  std::unordered_set<std::string> taken;
  if (!replaceExisting) {
    for (const std::string& name : existing) taken.insert(text::LowerAscii(name));
  }
  std::vector<std::string> names;
  for (const std::string& base : wanted) {
    std::string name = base;
    for (int n = 2; taken.count(text::LowerAscii(name)) != 0; ++n) name = base + " (" + std::to_string(n) + ")";
    taken.insert(text::LowerAscii(name));
    names.push_back(name);
  }
  return names;
}

std::vector<std::string> HarEntryNotices(const THarEntry& entry) {
  const std::string head =
      text::Gbk("第 ") + std::to_string(entry.Number) + text::Gbk(" 项 ") + HarRecordName(entry) + text::Gbk("：");
  std::vector<std::string> lines;
  for (const std::string& notice : entry.Notices) lines.push_back(head + notice);
  return lines;
}

}  // namespace quillmox::request
