/*
 * Turns the bytes of a data file into rows of constants. The first character that is not blank
 * picks the path: JSON is parsed as UTF-8 and its names and values converted to ANSI afterwards,
 * while CSV is converted to ANSI first and then split. Both paths collect unusable rows in Bad and
 * go on; an unusable header or outer array throws EDataFile.
 */
#include "cli/DataRows.h"

#include <nlohmann/json.hpp>

#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"
#include "core/text/Trim.h"

namespace quillmox::cli {
namespace {

std::string LineLabel(std::size_t line) { return text::Gbk("第 ") + std::to_string(line) + text::Gbk(" 行"); }
std::string ItemLabel(std::size_t item) { return text::Gbk("第 ") + std::to_string(item) + text::Gbk(" 项"); }

// A CSV record: its fields, the line it starts on, and why it cannot be read (empty when it can).
struct TCsvRecord {
  std::size_t Line = 0;
  std::vector<std::string> Fields;
  std::string Error;
  // An empty line reads as one empty field. A line holding just "" gives the same record and is
  // skipped too.
  bool Blank() const { return Error.empty() && Fields.size() == 1 && Fields[0].empty(); }
};

// Reads the records of a CSV text one by one. The bytes that structure it (comma, quote, CR, LF)
// are below 0x40 and so never the trail byte of a GBK character: the reading is the same for the
// ANSI text as for UTF-8.
class TCsvReader {
 public:
  explicit TCsvReader(std::string_view text) : text_(text) {}

  // False at the end of the text. A record with an error still gives true, with the reader already
  // past it, so the caller can note it and read on.
  bool Next(TCsvRecord& record) {
    if (pos_ >= text_.size()) return false;
    // line_ is taken now because a quoted field with line breaks moves it on.
    record = TCsvRecord{line_, {}, {}};
    for (;;) {
      std::string field;
      if (Peek() == '"') {
        QuotedField(field, record);
      } else {
        PlainField(field, record);
      }
      record.Fields.push_back(std::move(field));
      if (!record.Error.empty()) {
        SkipLine();
        return true;
      }
      if (Peek() == ',') {
        // A comma before the line end is followed by one more, empty field: a,b, has three.
        ++pos_;
        continue;
      }
      EndOfLine();
      return true;
    }
  }

 private:
  char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  bool AtLineEnd() const { return pos_ >= text_.size() || text_[pos_] == '\r' || text_[pos_] == '\n'; }

  // CR LF, LF or a lone CR.
  void EndOfLine() {
    if (Peek() == '\r') ++pos_;
    if (Peek() == '\n') ++pos_;
    ++line_;
  }

  void SkipLine() {
    while (!AtLineEnd()) ++pos_;
    if (pos_ < text_.size()) EndOfLine();
  }

  void PlainField(std::string& field, TCsvRecord& record) {
    const std::size_t start = pos_;
    while (!AtLineEnd() && text_[pos_] != ',') ++pos_;
    field.assign(text_.substr(start, pos_ - start));
    if (field.find('"') != std::string::npos) record.Error = "a quote inside a field that does not start with one";
  }

  void QuotedField(std::string& field, TCsvRecord& record) {
    ++pos_;
    for (;;) {
      if (pos_ >= text_.size()) {
        // A quote left open swallows the rest of the text, so this is the last record.
        record.Error = "a quoted field does not end";
        return;
      }
      const char c = text_[pos_++];
      if (c == '"') {
        // A doubled quote stands for one: "a""b" reads as a"b.
        if (Peek() != '"') break;
        ++pos_;
      } else if (c == '\n' || (c == '\r' && Peek() != '\n')) {
        // CR LF counts once, at its LF, so the labels of later rows name the right line.
        ++line_;
      }
      field += c;
    }
    if (!AtLineEnd() && Peek() != ',') record.Error = "text after the closing quote of a field";
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
};

// id becomes #id#, and #id# stays. The size test keeps a lone # from counting as both ends.
std::string ConstantName(std::string_view column) {
  if (column.size() >= 2 && column.front() == '#' && column.back() == '#') return std::string(column);
  return "#" + std::string(column) + "#";
}

TDataRows ReadCsv(std::string_view text) {
  TCsvReader reader(text);
  TCsvRecord header;
  // When the text ends without a header, header is left without fields or blank, which the next
  // test catches.
  while (reader.Next(header) && header.Blank()) {
  }
  if (header.Fields.empty() || header.Blank()) throw EDataFile("the data file has no header row");
  if (!header.Error.empty())
    throw EDataFile("the header row (line " + std::to_string(header.Line) + "): " + header.Error);
  std::vector<std::string> names;
  for (const std::string& cell : header.Fields) {
    const std::string_view column = text::TrimSpacesAndTabs(cell);
    if (column.empty())
      throw EDataFile("column " + std::to_string(names.size() + 1) + " of the header row has no name");
    std::string name = ConstantName(column);
    for (const std::string& earlier : names) {
      // Compared after wrapping and without case, so ID and #id# clash.
      if (text::EqualsNoCase(earlier, name))
        throw EDataFile("the header row names " + text::AnsiToUtf8(column) + " twice");
    }
    names.push_back(std::move(name));
  }
  TDataRows rows;
  for (TCsvRecord record; reader.Next(record);) {
    if (record.Blank()) continue;
    // A record that could not be read keeps its first reason.
    if (record.Error.empty() && record.Fields.size() != names.size()) {
      record.Error = std::to_string(record.Fields.size()) + (record.Fields.size() == 1 ? " field" : " fields") +
                     " where the header row has " + std::to_string(names.size());
    }
    if (!record.Error.empty()) {
      rows.Bad.push_back({LineLabel(record.Line), record.Error});
      continue;
    }
    TDataRow row{LineLabel(record.Line), {}};
    for (std::size_t i = 0; i < names.size(); ++i) row.Values.push_back({names[i], std::move(record.Fields[i])});
    rows.Rows.push_back(std::move(row));
  }
  return rows;
}

TDataRows ReadJson(std::string_view utf8) {
  // With exceptions off, a syntax error gives a discarded value. The ordered type keeps the
  // members in the file's order.
  const nlohmann::ordered_json document = nlohmann::ordered_json::parse(utf8, nullptr, false);
  if (document.is_discarded()) throw EDataFile("the data file is neither CSV nor valid JSON");
  if (!document.is_array()) throw EDataFile("a JSON data file holds an array of objects");
  TDataRows rows;
  std::size_t item = 0;
  for (const nlohmann::ordered_json& element : document) {
    // Unusable items are counted too, so a label is the place in the array.
    const std::string label = ItemLabel(++item);
    if (!element.is_object()) {
      rows.Bad.push_back({label, "not an object"});
      continue;
    }
    if (element.contains("")) {
      rows.Bad.push_back({label, "a member without a name"});
      continue;
    }
    TDataRow row{label, {}};
    for (const auto& member : element.items()) {
      const nlohmann::ordered_json& value = member.value();
      std::string valueText;
      if (value.is_string()) {
        valueText = value.get<std::string>();
      } else if (!value.is_null()) {
        // Numbers, booleans and nested values become compact JSON text, such as 12 or [1,2]; null
        // leaves the value empty.
        valueText = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
      }
      row.Values.push_back({text::Utf8ToAnsi(ConstantName(member.key())), text::Utf8ToAnsi(valueText)});
    }
    rows.Rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

TDataRows ReadDataRows(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  std::u16string unicode;
  // Only the verdict matters; the decoded text is dropped.
  const bool utf8 = text::DecodeUtf8(bytes, unicode);
  const std::size_t first = bytes.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && (bytes[first] == '[' || bytes[first] == '{'))
    return ReadJson(utf8 ? std::string(bytes) : text::AnsiToUtf8(bytes));
  return ReadCsv(utf8 ? text::Utf8ToAnsi(bytes) : std::string(bytes));
}

}  // namespace quillmox::cli
