#pragma once
// A HAR 1.2 file (a browser's developer tools, "Save all as HAR") read into saved records. Each entry
// of log.entries goes through the curl import (CurlImport.h) as the arguments a browser's "Copy as
// cURL" gives for it, so a request copied either way becomes the same record with the same notices.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/Records.h"

namespace quillmox::request {

// A HAR larger than this is refused before any of it is read.
inline constexpr std::uint64_t kMaxHarFileBytes = std::uint64_t{256} << 20;

// A file that is no HAR: not JSON (with the line and column of the fault), no log.entries array, too
// large, missing. what() is ANSI text.
class EHarImportError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

struct THarEntry {
  std::size_t Number = 0;  // 1 for the first of log.entries
  std::string Method;      // request.method as the file has it; empty when it has none
  std::string Url;         // request.url as the file has it (UTF-8); empty when it has none
  // The request as a record without its name; none when the entry cannot be one (no request, no
  // URL, a URL that is not http or https), which Notices say.
  std::optional<records::RequestRecord> Record;
  // What the record cannot carry or carries otherwise than the browser sent it, one line each (ANSI).
  std::vector<std::string> Notices;
};

// The entries of the HAR text (UTF-8 JSON) in file order. Per entry:
// - method and URL (query included) as the file has them;
// - the request headers, without HTTP/2 pseudo-headers (":authority"), without those the program
//   writes itself (Content-Length, Transfer-Encoding, Connection, Keep-Alive, Accept-Encoding, which
//   it announces and decodes); Host only when it differs from the URL's host and port, then kept
//   in the record's 请求头 field. Cookie headers (HTTP/2 splits them) are joined into one line;
//   without one, the entry's cookies make it;
// - postData.text as the body; without it the params, form-encoded; multipart/form-data with
//   params as the form's multipart parameters, each file part named as the upload file with a
//   notice that the file must be chosen (a HAR never holds the content).
// Throws EHarImportError when the text is no JSON or has no log.entries array.
std::vector<THarEntry> ReadHarText(std::string_view json);

// The file's entries; its size is checked first, so a file over kMaxHarFileBytes is refused
// with its size and never read. Throws EHarImportError for a missing, unreadable or too large file
// and for what ReadHarText refuses.
std::vector<THarEntry> ReadHarFile(const std::filesystem::path& path);

// The name an entry's record is given before repeats are told apart: "GET /api/users", the
// method and the URL's path (no query), as ANSI text a Dve.ini section can carry.
std::string HarRecordName(const THarEntry& entry);

// The names for records in order: each of `wanted`, and where it repeats an earlier one of them or
// (unless replaceExisting) one of `existing`, the first free of "NAME (2)", "NAME (3)", ... ASCII
// letters compare regardless of case, as record names do.
std::vector<std::string> DistinctRecordNames(const std::vector<std::string>& wanted,
                                             const std::vector<std::string>& existing, bool replaceExisting);

// "第 3 项 GET /api/users：" before each of the entry's notices, as a report lists them.
std::vector<std::string> HarEntryNotices(const THarEntry& entry);

}  // namespace quillmox::request
