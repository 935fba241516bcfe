/*
 * Turns a captured send into one row of the table sends and back. Headers, hops, the charset and
 * the request form are flattened into string lists and packed into one blob apiece, while numbers
 * and times get columns of their own. One column list feeds both the INSERT and the SELECT, and
 * BindCapture and ReadCapture walk it by position, so a column added or moved has to change in the
 * list, its count and both walks together.
 */
#include "core/history/HistoryColumns.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>
#include <vector>

#include "core/history/PackedList.h"

namespace quillmox::history {

namespace {

// What a row costs besides its bytes (its numbers, the indexes, the page's share).
constexpr std::int64_t kRowOverhead = 256;

// Two items a header, name then value, in the given order, so repeated names such as Set-Cookie
// stay separate pairs.
std::string PackHeaders(const std::vector<request::TCapturedHeader>& headers) {
  std::vector<std::string> items;
  items.reserve(headers.size() * 2);
  for (const request::TCapturedHeader& header : headers) {
    items.push_back(header.Name);
    items.push_back(header.Value);
  }
  return PackList(items);
}

// The bound i + 1 < size drops a last item without a partner: 5 items give 2 headers, and the read
// never passes the end.
std::vector<request::TCapturedHeader> UnpackHeaders(std::string_view packed) {
  const std::vector<std::string> items = UnpackList(packed);
  std::vector<request::TCapturedHeader> headers;
  for (std::size_t i = 0; i + 1 < items.size(); i += 2) headers.push_back({items[i], items[i + 1]});
  return headers;
}

std::string PackHops(const std::vector<request::TCapturedHop>& hops) {
  std::vector<std::string> items;
  for (const request::TCapturedHop& hop : hops) {
    items.push_back(hop.Url);
    items.push_back(std::to_string(hop.Status));
  }
  return PackList(items);
}

// Reads a leading number and ignores what follows, so "302x" gives 302. Text that starts with no
// number, or with one too large for long, gives 0, because from_chars then leaves value untouched.
long NumberOf(std::string_view text) {
  long value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

std::vector<request::TCapturedHop> UnpackHops(std::string_view packed) {
  const std::vector<std::string> items = UnpackList(packed);
  std::vector<request::TCapturedHop> hops;
  for (std::size_t i = 0; i + 1 < items.size(); i += 2) hops.push_back({items[i], NumberOf(items[i + 1])});
  return hops;
}

// The source is stored as its enumerator's number, so reordering TCharsetSource would change the
// meaning of rows already written.
std::string PackCharset(const std::optional<request::TAnswerCharset>& charset) {
  if (!charset) return {};
  return PackList({charset->Choice.Charset.Name, charset->Choice.Charset.Decoder,
                   std::to_string(static_cast<int>(charset->Choice.Source)), std::to_string(charset->Choice.BomBytes),
                   std::to_string(charset->ReplacedBytes)});
}

std::optional<request::TAnswerCharset> UnpackCharset(std::string_view packed) {
  const std::vector<std::string> items = UnpackList(packed);
  // The items are known only by position, so any count but PackCharset's five reads as no charset.
  if (items.size() != 5) return std::nullopt;
  request::TAnswerCharset charset;
  charset.Choice.Charset = {items[0], items[1]};
  // Clamped before the cast: a negative number becomes 0 and one past Default becomes Default.
  const long source = std::clamp(NumberOf(items[2]), 0L, static_cast<long>(text::TCharsetSource::Default));
  charset.Choice.Source = static_cast<text::TCharsetSource>(source);
  charset.Choice.BomBytes = static_cast<std::size_t>(NumberOf(items[3]));
  charset.ReplacedBytes = static_cast<std::size_t>(NumberOf(items[4]));
  return charset;
}

// The form's fields in the order of RequestRecord, its name left out.
std::string PackRecord(const records::RequestRecord& record) {
  // UnpackRecord reads these twelve by position. The parameter charset goes in by name, so it does
  // not depend on enumerator numbers.
  return PackList({record.Method, record.ContentType, record.UserAgent, record.Url, record.Referer, record.Parameters,
                   record.File, record.Repeat, record.Headers,
                   std::string(records::ParamCharsetName(record.ParamCharset)), record.Extract, record.Assertions});
}

records::RequestRecord UnpackRecord(std::string_view packed) {
  std::vector<std::string> items = UnpackList(packed);
  records::RequestRecord record;
  // A short list gives a default record rather than a half-filled one; items past the twelfth are
  // ignored.
  if (items.size() < 12) return record;
  record.Method = std::move(items[0]);
  record.ContentType = std::move(items[1]);
  record.UserAgent = std::move(items[2]);
  record.Url = std::move(items[3]);
  record.Referer = std::move(items[4]);
  record.Parameters = std::move(items[5]);
  record.File = std::move(items[6]);
  record.Repeat = std::move(items[7]);
  record.Headers = std::move(items[8]);
  record.ParamCharset = records::ParamCharsetNamed(items[9]).value_or(records::TParamCharset::Gbk);
  record.Extract = std::move(items[10]);
  record.Assertions = std::move(items[11]);
  return record;
}

constexpr std::string_view kColumns =
    "time_ms, environment, method, url, final_url, hops, request_headers, request_body, status, reason, ok, "
    "failure, failure_reason, failure_detail, status_line, step_failure, step_notes, answer_headers, body, "
    "body_size, content_type, charset, lookup_ms, connect_ms, tls_ms, first_byte_ms, total_ms, elapsed_ms, "
    "redirects, received_bytes, request, size";
// Must equal the number of names in kColumns: it sets how many placeholders InsertStatement
// writes, and SQLite refuses an INSERT whose values do not match its columns.
constexpr int kColumnCount = 32;

}  // namespace

// The cast truncates to whole milliseconds, 1.2349 s giving 1234, so a time read back through
// TimeOfMs has lost its finer part.
std::int64_t TimeMs(std::chrono::system_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

std::chrono::system_clock::time_point TimeOfMs(std::int64_t ms) {
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::milliseconds(ms)));
}

// Built once, on first use. The first placeholder stands in the literal, so the loop starts at 1
// and adds the other 31.
const std::string& InsertStatement() {
  static const std::string sql = [] {
    std::string text = "INSERT INTO sends (" + std::string(kColumns) + ") VALUES (?";
    for (int i = 1; i < kColumnCount; ++i) text += ", ?";
    return text + ")";
  }();
  return sql;
}

// Ends at the table name so that a caller can append its condition, as Get does with its id.
const std::string& SelectStatement() {
  static const std::string sql = "SELECT " + std::string(kColumns) + " FROM sends";
  return sql;
}

std::int64_t BindCapture(TSqliteStatement& insert, const request::TSendCapture& send, std::uint64_t bodyLimit) {
  const request::TSendResult& result = send.Result;
  const std::uint64_t bodySize = send.Body ? send.Body->Size() : 0;
  // Only the stored bytes are cut, bodySize stays whole: 5000 bytes under a limit of 1000 put 1000
  // in body and 5000 in body_size, which is how a reader can tell that the body was cut.
  const std::string body =
      send.Body ? send.Body->Prefix(static_cast<std::size_t>(std::min<std::uint64_t>(bodySize, bodyLimit))) : "";
  // Gathered first so that their sizes can be summed before size, the last parameter, is bound.
  // The bytes(i) calls below pick them by index, so an entry put in the middle shifts the later
  // ones.
  std::vector<std::string> blobs = {send.Environment,
                                    send.Method,
                                    send.Url,
                                    send.FinalUrl,
                                    PackHops(send.Hops),
                                    PackHeaders(send.RequestHeaders),
                                    send.RequestBody,
                                    result.ReasonPhrase,
                                    result.Reason,
                                    result.Detail,
                                    send.StatusLine,
                                    send.StepFailure,
                                    PackList(send.StepNotes),
                                    PackHeaders(send.AnswerHeaders),
                                    body,
                                    send.ContentType,
                                    PackCharset(send.Charset),
                                    PackRecord(send.Request)};
  // Counts the kept part of the body, not bodySize: 1000 bytes of blobs give 1256. Insert adds the
  // returned number to totals, and Delete and DropOldest subtract the row's copy, so the two must
  // be the same.
  std::int64_t size = kRowOverhead;
  for (const std::string& blob : blobs) size += static_cast<std::int64_t>(blob.size());
  int index = 1;
  const auto bytes = [&](std::size_t i) { insert.Bind(index++, std::string_view(blobs[i])); };
  insert.Bind(index++, TimeMs(send.Time));
  bytes(0);
  bytes(1);
  bytes(2);
  bytes(3);
  bytes(4);
  bytes(5);
  bytes(6);
  insert.Bind(index++, static_cast<std::int64_t>(result.Status));
  bytes(7);
  insert.Bind(index++, static_cast<std::int64_t>(send.Ok ? 1 : 0));
  insert.Bind(index++, static_cast<std::int64_t>(result.Failure));
  bytes(8);
  bytes(9);
  bytes(10);
  bytes(11);
  bytes(12);
  bytes(13);
  bytes(14);
  insert.Bind(index++, static_cast<std::int64_t>(bodySize));
  bytes(15);
  bytes(16);
  insert.Bind(index++, result.Times.Lookup);
  insert.Bind(index++, result.Times.Connect);
  insert.Bind(index++, result.Times.Tls);
  insert.Bind(index++, result.Times.FirstByte);
  insert.Bind(index++, result.Times.Total);
  insert.Bind(index++, result.ElapsedMs);
  insert.Bind(index++, static_cast<std::int64_t>(result.Redirects));
  insert.Bind(index++, result.ReceivedBytes);
  bytes(17);
  insert.Bind(index++, size);
  return size;
}

std::uint64_t ReadCapture(const TSqliteStatement& row, request::TSendCapture& capture) {
  int column = 0;
  request::TSendResult& result = capture.Result;
  capture.Time = TimeOfMs(row.Integer(column++));
  capture.Environment = row.Bytes(column++);
  capture.Method = row.Bytes(column++);
  result.Method = capture.Method;
  capture.Url = row.Bytes(column++);
  capture.FinalUrl = row.Bytes(column++);
  capture.Hops = UnpackHops(row.Bytes(column++));
  capture.RequestHeaders = UnpackHeaders(row.Bytes(column++));
  capture.RequestBody = row.Bytes(column++);
  result.Status = static_cast<long>(row.Integer(column++));
  result.ReasonPhrase = row.Bytes(column++);
  capture.Ok = row.Integer(column++) != 0;
  // Checked before the cast, so that a number outside 0 to Other reads as the failure Other and
  // not as a success.
  const std::int64_t failure = row.Integer(column++);
  result.Failure = failure >= 0 && failure <= static_cast<std::int64_t>(request::TSendFailure::Other)
                       ? static_cast<request::TSendFailure>(failure)
                       : request::TSendFailure::Other;
  // Derived from the failure; the ok column holds capture.Ok, which is a separate flag.
  result.Ok = result.Failure == request::TSendFailure::None;
  result.Reason = row.Bytes(column++);
  result.Detail = row.Bytes(column++);
  capture.StatusLine = row.Bytes(column++);
  capture.StepFailure = row.Bytes(column++);
  capture.StepNotes = UnpackList(row.Bytes(column++));
  capture.AnswerHeaders = UnpackHeaders(row.Bytes(column++));
  std::string body = row.Bytes(column++);
  const auto bodySize = static_cast<std::uint64_t>(row.Integer(column++));
  // Null only when no bytes were kept and the whole size is 0, so a body cut to nothing still
  // comes back as an empty one.
  capture.Body = body.empty() && bodySize == 0 ? nullptr : request::TCapturedBody::FromBytes(std::move(body));
  result.BodyBytes = static_cast<std::size_t>(bodySize);
  capture.ContentType = row.Bytes(column++);
  capture.Charset = UnpackCharset(row.Bytes(column++));
  result.Times.Lookup = row.Real(column++);
  result.Times.Connect = row.Real(column++);
  result.Times.Tls = row.Real(column++);
  result.Times.FirstByte = row.Real(column++);
  result.Times.Total = row.Real(column++);
  result.ElapsedMs = row.Real(column++);
  result.Redirects = static_cast<int>(row.Integer(column++));
  result.ReceivedBytes = row.Integer(column++);
  capture.Request = UnpackRecord(row.Bytes(column++));
  capture.Index = 1;
  return bodySize;
}

}  // namespace quillmox::history
