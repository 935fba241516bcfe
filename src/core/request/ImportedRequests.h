#pragma once
// What an import of a request collection (a Postman collection, an OpenAPI document) makes: saved
// records, the constants their #name# tokens stand for, and what could not be carried over.
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/records/Constants.h"
#include "core/records/Records.h"

namespace quillmox::request {

// One thing a request of the document had that its record does not; both texts are ANSI text.
struct TImportNotice {
  std::string Request;  // the record's name; empty for the document as a whole
  std::string Text;
};

struct TImportedRequests {
  std::vector<records::RequestRecord> Records;  // in the document's order, names unique
  std::string EnvironmentName;                  // the document's own name, for the constants' environment
  std::vector<records::Constant> Constants;     // "#name#" and its value, each name once
  std::vector<TImportNotice> Notices;           // each one once, in the order found
};

// A document that cannot be imported: not the format named, or a field missing or of the wrong
// kind. what() is ANSI text and names where: "3:14" for JSON and YAML, a field by its path
// ("item[3].request.url").
class EImportError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The pieces both importers share.
namespace import_text {

// UTF-8 text of the document as ANSI text, each "{{name}}" made the token "#name#". Postman's
// "{{$timestamp}}" is the program's #ntime#; the other "{{$...}}" it has no token for keep their
// name ("#$guid#") and are added to `unknown` when given.
std::string WithTokens(std::string_view utf8, std::vector<std::string>* unknown = nullptr);
// A record name a section line of Dve.ini can hold: line breaks as blanks, ']' as ')', trimmed.
std::string RecordName(std::string_view ansi);
// The names given to the records of one import so far.
class TRecordNames {
 public:
  // The name, or with " (2)", " (3)"... when a record before it has it already (in any letter
  // case); taken from then on.
  std::string Unique(const std::string& name);

 private:
  std::unordered_set<std::string> folded_;
};
// Bytes of a form value or a query value that would end or split it (& = + % # ? blanks,
// controls) as %XX; the "#name#" tokens of `ansi` stay as they are.
std::string FormEscaped(std::string_view ansi);
// The constant once: a second one of that name (in any letter case) is left out.
void AddConstant(std::vector<records::Constant>& constants, std::string name, std::string value);
// The notice once for its request (notices come request by request).
void AddNotice(std::vector<TImportNotice>& notices, std::string request, std::string text);

}  // namespace import_text

}  // namespace quillmox::request
