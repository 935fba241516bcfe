#include "core/records/Records.h"

#include "core/records/StoredText.h"
#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"

namespace quillmox::records {
namespace {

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
  std::string ParamCharset = text::Utf8ToAnsi("参数编码");
  std::string Extract = text::Utf8ToAnsi("提取");
  std::string Assertions = text::Utf8ToAnsi("断言");
};

const Keys& RecordKeys() {
  static const Keys keys;
  return keys;
}

}  // namespace

std::vector<std::string> ReadRecordNames(const app::TIniFile& dve) { return dve.ReadSections(); }

RequestRecord ReadRecord(const app::TIniFile& dve, std::string_view name) {
  const Keys& keys = RecordKeys();
  // One read of the file, so a record written meanwhile is read whole, old or new.
  const std::vector<std::pair<std::string, std::string>> values = dve.ReadSectionValues(name);
  const auto value = [&values](const std::string& key, const std::string& fallback = {}) {
    for (const auto& [stored, text] : values) {
      if (text::EqualsNoCase(stored, key)) return text;
    }
    return fallback;
  };
  const RequestRecord defaults;
  RequestRecord record;
  record.Name = std::string(name);
  record.Method = value(keys.Method, defaults.Method);
  record.ContentType = value(keys.ContentType, defaults.ContentType);
  record.UserAgent = value(keys.UserAgent);
  record.Url = value(keys.Url);
  record.Referer = value(keys.Referer);
  record.Parameters = DecodeStoredText(value(keys.Parameters));
  record.File = value(keys.File);
  record.Repeat = value(keys.Repeat, defaults.Repeat);
  record.Headers = DecodeStoredText(value(keys.Headers));
  record.ParamCharset = ParamCharsetNamed(value(keys.ParamCharset)).value_or(TParamCharset::Gbk);
  record.Extract = DecodeStoredText(value(keys.Extract));
  record.Assertions = DecodeStoredText(value(keys.Assertions));
  return record;
}

void WriteRecord(const app::TIniFile& dve, const RequestRecord& record) {
  // One write: a full disk or a second writer never leaves a record half new.
  dve.Update([&](app::TIniEdit& file) { WriteRecordKeys(file, record); });
}

void WriteRecordKeys(app::TIniEdit& file, const RequestRecord& record) {
  const Keys& keys = RecordKeys();
  const std::string& name = record.Name;
  file.WriteString(name, keys.Method, record.Method);
  file.WriteString(name, keys.ContentType, record.ContentType);
  file.WriteString(name, keys.UserAgent, record.UserAgent);
  file.WriteString(name, keys.Url, record.Url);
  file.WriteString(name, keys.Referer, record.Referer);
  file.WriteString(name, keys.Parameters, EncodeStoredText(record.Parameters));
  file.WriteString(name, keys.File, record.File);
  file.WriteString(name, keys.Repeat, record.Repeat);
  if (!record.Headers.empty()) {
    file.WriteString(name, keys.Headers, EncodeStoredText(record.Headers));
  } else {
    file.DeleteKey(name, keys.Headers);
  }
  if (record.ParamCharset == TParamCharset::Utf8) {
    file.WriteString(name, keys.ParamCharset, std::string(kUtf8Name));
  } else {
    file.DeleteKey(name, keys.ParamCharset);
  }
  if (!record.Extract.empty()) {
    file.WriteString(name, keys.Extract, EncodeStoredText(record.Extract));
  } else {
    file.DeleteKey(name, keys.Extract);
  }
  if (!record.Assertions.empty()) {
    file.WriteString(name, keys.Assertions, EncodeStoredText(record.Assertions));
  } else {
    file.DeleteKey(name, keys.Assertions);
  }
}

void EraseRecord(const app::TIniFile& dve, std::string_view name) { dve.EraseSection(name); }

void EraseRecords(const app::TIniFile& dve, const std::vector<std::string>& names) {
  if (names.empty()) return;
  dve.Update([&](app::TIniEdit& file) {
    for (const std::string& name : names) file.EraseSection(name);
  });
}

}  // namespace quillmox::records
