#pragma once
// --junit FILE: the sends of a run as JUnit XML, the report CI systems read. Each send is a test
// case, grouped into a test suite per record; a send that an assertion or its status failed is a
// failure, one that got no answer (or a run that ended with the error entry) an error.
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace quillmox::cli {

struct TJUnitCase {
  enum class TOutcome { Passed, Failed, Error };
  std::string Suite;  // the record's name (UTF-8); also the case's classname
  std::string Name;   // UTF-8: the record, the data row, the send when there were several
  double Seconds = 0;
  TOutcome Outcome = TOutcome::Passed;
  std::string Type;     // of the failure or error: "assertion", "http-status", "connection-refused", …
  std::string Message;  // one line, UTF-8
  std::string Text;     // the failure's body: each assertion on a line of its own
  std::string Output;   // system-out: the send's status line; none when empty
};

// The document, UTF-8: testsuites (named `name`) with their totals, a testsuite per Suite in the
// order of first appearance, its testcases in order. Texts are XML-escaped; characters XML 1.0
// cannot hold become U+FFFD.
std::string JUnitXml(std::span<const TJUnitCase> cases, std::string_view name);

// Writes the document into the file, replacing it. Throws std::runtime_error naming the file.
void WriteJUnitFile(const std::filesystem::path& file, std::span<const TJUnitCase> cases, std::string_view name);

}  // namespace quillmox::cli
