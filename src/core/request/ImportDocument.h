#pragma once
// The text of a document to import read into one tree of values: JSON, or YAML taken into the same
// tree, so that both forms of one document import alike. Objects keep their members' order.
#include <nlohmann/json.hpp>
#include <string_view>

namespace quillmox::request {

using TImportTree = nlohmann::ordered_json;

// Throws EImportError (ImportedRequests.h) "JSON 语法错误（LINE:COLUMN）：…" for text that is not
// JSON. A UTF-8 byte order mark at the start is passed over.
TImportTree ParseJsonDocument(std::string_view utf8);

// YAML 1.2's plain scalars as JSON has them (null, true/false, integers, decimals; the rest text,
// as every quoted scalar); a mapping's keys as text. Throws EImportError "YAML 语法错误
// （LINE:COLUMN）：…" with yaml-cpp's mark, and for a document that nests deeper than 256 levels or
// whose aliases would make more than 4 Mi values.
TImportTree ParseYamlDocument(std::string_view utf8);

// JSON when the text's first character past blanks is '{' or '[', else YAML.
TImportTree ParseJsonOrYamlDocument(std::string_view utf8);

}  // namespace quillmox::request
