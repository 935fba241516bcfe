#pragma once
// quillmox-cli's --json output: one JSON object per send and one with the run's totals, each on a
// line of its own (JSON Lines), UTF-8.
#include <string>
#include <vector>

#include "core/request/Assertions.h"
#include "core/request/DveThread.h"

namespace quillmox::cli {

// What a run with checks adds to a send's object, each only when it has one: "record" and "row"
// (the data row), "assertions" ([{"text":…,"ok":…,"actual":…}]).
struct TSendChecks {
  std::string Record;  // ANSI
  std::string Row;     // ANSI
  bool HasAssertions = false;
  std::vector<request::TAssertionResult> Assertions;
};

// {"type":"send","index":1,"method":"GET","url":…,"params":…,"ok":true,"status":200,"reason":"OK",…}
// `decodedBody` (--mode auto): the body as text in its own charset, named in "charset" and
// "charset_source", base64 only for a body that is no text.
std::string SendJsonLine(const request::TSendRecord& send, bool decodedBody = false, const TSendChecks& checks = {});
// The name of a send's failure in the JSON lines and the JUnit report: "connection-refused", ….
const char* SendFailureName(request::TSendFailure failure);
// {"type":"totals","sends":3,"succeeded":2,"failed":1,…}
std::string TotalsJsonLine(const request::TRunSummary& summary, int exitStatus);

}  // namespace quillmox::cli
