#pragma once
// quillmox-cli's --json output: one JSON object per send and one with the run's totals, each on a
// line of its own (JSON Lines), UTF-8.
#include <string>

#include "core/request/DveThread.h"

namespace quillmox::cli {

// {"type":"send","index":1,"method":"GET","url":…,"params":…,"ok":true,"status":200,"reason":"OK",…}
// `decodedBody` (--mode auto): the body as text in its own charset, named in "charset" and
// "charset_source", base64 only for a body that is no text.
std::string SendJsonLine(const request::TSendRecord& send, bool decodedBody = false);
// {"type":"totals","sends":3,"succeeded":2,"failed":1,…}
std::string TotalsJsonLine(const request::TRunSummary& summary, int exitStatus);

}  // namespace quillmox::cli
