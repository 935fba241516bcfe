#pragma once
// Saved request records: one section of Dve.ini per record.
#include <string>
#include <string_view>
#include <vector>

#include "core/app/IniFile.h"
#include "core/records/ParamCharset.h"

namespace quillmox::records {

// One saved request; every field is ANSI text exactly as the form held it.
struct RequestRecord {
  std::string Name;
  std::string Method = "GET";
  std::string ContentType = "application/x-www-form-urlencoded";
  std::string UserAgent;
  std::string Url;
  std::string Referer;
  std::string Parameters;
  std::string File;
  std::string Repeat = "1";
  std::string Headers;                              // the 请求头 field: "Name: value" lines
  TParamCharset ParamCharset = TParamCharset::Gbk;  // 参数编码
  std::string Extract;     // the 提取 field: one rule a line, "名称=json:$.data.token" (request/ExtractionRules.h)
  std::string Assertions;  // the 断言 field: one check on the answer a line (core/request/Assertions.h)
};

// Record names in file order.
std::vector<std::string> ReadRecordNames(const app::TIniFile& dve);

// The record of that name, from one read of the file; each missing key (or a missing section) gives
// its default.
RequestRecord ReadRecord(const app::TIniFile& dve, std::string_view name);

// Writes the eight keys in the order 动作, CT, UA, URL, 页头, 参数, 文件, 循环 under the record's
// section, without clearing it first; keys written by hand stay. The parameter text goes in the
// form of StoredText.h so that line breaks, quotes and blanks at the ends come back unchanged. All
// keys go in one atomic write of the file: a refused value or a failed write leaves the file as it
// was. The request headers
// follow under 请求头, stored as the parameter text is, and only when there are any: a record
// without them is written as before and an existing 请求头 key is removed, so that a file read by
// an older program reads the same. 参数编码 follows on the same terms: "UTF-8" when it is, no key
// for GBK. Read back, a key of any other value is GBK. The extraction rules follow under 提取 by
// the same rule as the request headers, then the assertions under 断言.
void WriteRecord(const app::TIniFile& dve, const RequestRecord& record);
// The same keys written by one change of a larger edit (TIniFile::Update), for several records in
// one write of the file.
void WriteRecordKeys(app::TIniEdit& file, const RequestRecord& record);

// Removes the record's section with all its keys.
void EraseRecord(const app::TIniFile& dve, std::string_view name);
// Several records in one write of the file.
void EraseRecords(const app::TIniFile& dve, const std::vector<std::string>& names);

}  // namespace quillmox::records
