/*
 * Stores request records in an INI file, one section per record, named after it. ReadRecord and
 * WriteRecord share one set of key names and must treat each field alike: parameters and headers
 * pass through the stored-text encoding, the other fields are kept as they are.
 */
#include "core/records/Records.h"

#include "core/records/StoredText.h"
#include "core/text/AnsiText.h"

namespace quillmox::records {
namespace {

// These are the key names in the file itself, so changing one would cut off the values already
// stored under it.
struct Keys {
  std::string Method = text::Utf8ToAnsi("动作");
  std::string ContentType = "CT";
  std::string UserAgent = "UA";
  std::string Url = "URL";
  std::string Referer = text::Utf8ToAnsi("页头");
  std::string Parameters = text::Utf8ToAnsi("参数");
  std::string File = text::Utf8ToAnsi("文件");
  std::string Repeat = text::Utf8ToAnsi("循环");
  std::string Headers = text::Utf8ToAnsi("请求头");
};

const Keys& RecordKeys() {
  static const Keys keys;
  return keys;
}

}  // namespace

std::vector<std::string> ReadRecordNames(const app::TIniFile& dve) { return dve.ReadSections(); }

RequestRecord ReadRecord(const app::TIniFile& dve, std::string_view name) {
  const Keys& keys = RecordKeys();
  // A default-made record supplies the values for a missing method, content type or repeat, so
  // these defaults live in RequestRecord alone.
  const RequestRecord defaults;
  RequestRecord record;
  record.Name = std::string(name);
  record.Method = dve.ReadString(name, keys.Method, defaults.Method);
  record.ContentType = dve.ReadString(name, keys.ContentType, defaults.ContentType);
  record.UserAgent = dve.ReadString(name, keys.UserAgent);
  record.Url = dve.ReadString(name, keys.Url);
  record.Referer = dve.ReadString(name, keys.Referer);
  record.Parameters = DecodeStoredText(dve.ReadString(name, keys.Parameters));
  record.File = dve.ReadString(name, keys.File);
  record.Repeat = dve.ReadString(name, keys.Repeat, defaults.Repeat);
  record.Headers = DecodeStoredText(dve.ReadString(name, keys.Headers));
  return record;
}

void WriteRecord(const app::TIniFile& dve, const RequestRecord& record) {
  const Keys& keys = RecordKeys();
  // The section follows the record's current name: writing under a changed name leaves the old
  // section until EraseRecord is called for it.
  const std::string& name = record.Name;
  dve.WriteString(name, keys.Method, record.Method);
  dve.WriteString(name, keys.ContentType, record.ContentType);
  dve.WriteString(name, keys.UserAgent, record.UserAgent);
  dve.WriteString(name, keys.Url, record.Url);
  dve.WriteString(name, keys.Referer, record.Referer);
  dve.WriteString(name, keys.Parameters, EncodeStoredText(record.Parameters));
  dve.WriteString(name, keys.File, record.File);
  dve.WriteString(name, keys.Repeat, record.Repeat);
  // Empty headers are stored as no key at all, and a key left from an earlier write is removed, or
  // the old headers would come back on the next read. The other fields are written even when
  // empty.
  if (!record.Headers.empty()) {
    dve.WriteString(name, keys.Headers, EncodeStoredText(record.Headers));
  } else if (dve.ValueExists(name, keys.Headers)) {
    dve.DeleteKey(name, keys.Headers);
  }
}

void EraseRecord(const app::TIniFile& dve, std::string_view name) { dve.EraseSection(name); }

}  // namespace quillmox::records
