#pragma once
// The rows of --data: a CSV file whose header row names the constants (RFC 4180: fields between
// commas, "quoted" where they hold a comma, a quote ("") or a line break) or a JSON array of
// objects. The records run once per row with its values as the constants #name# of that pass.
// The file is UTF-8 when it is valid UTF-8 (a byte order mark is dropped), otherwise GBK.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/Constants.h"

namespace quillmox::cli {

struct TDataRow {
  std::string Label;                      // ANSI: 第 2 行 (the CSV line the row starts on), 第 1 项 (JSON)
  std::vector<records::Constant> Values;  // "#name#" and the value, ANSI, in the columns' order
};

// A row that cannot be used; the others run.
struct TBadRow {
  std::string Label;   // ANSI, as TDataRow's
  std::string Reason;  // UTF-8
};

struct TDataRows {
  std::vector<TDataRow> Rows;
  std::vector<TBadRow> Bad;  // in the file's order
};

// A file that gives no rows at all: no header, a header cell without a name or named twice, a JSON
// text that is not an array. The message is UTF-8.
class EDataFile : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file whose first character that is not blank is "[" or "{" is read as JSON, any other as CSV.
TDataRows ReadDataRows(std::string_view bytes);

}  // namespace quillmox::cli
