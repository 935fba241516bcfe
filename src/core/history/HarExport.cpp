#include "core/history/HarExport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

#include "core/request/AnswerCharset.h"
#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"
#include "core/text/CharsetDecoder.h"
#include "core/text/CharsetDetect.h"
#include "core/text/Codecs.h"

namespace quillmox::history {

namespace {

using nlohmann::json;

std::string Utf8(std::string_view ansi) { return text::AnsiToUtf8(ansi); }

// What a body holding NUL bytes has its charset found in.
constexpr std::size_t kSampleBytes = std::size_t{4} << 10;

// Local time with its offset and milliseconds, "2027-01-03T14:05:09.120+08:00", as HAR asks.
std::string StartedDateTime(std::chrono::system_clock::time_point time) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
  const long milliseconds = static_cast<long>(((ms % 1000) + 1000) % 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  // Offsets lie within a day; the bound keeps the text short whatever the zone data says.
  const int offset = static_cast<int>(std::clamp<long>(local.tm_gmtoff / 60, -1439, 1439));
  const int minutes = offset < 0 ? -offset : offset;
  char text[64];
  std::snprintf(text, sizeof text, "%s.%03ld%c%02d:%02d", date, milliseconds, offset < 0 ? '-' : '+', minutes / 60,
                minutes % 60);
  return text;
}

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Splits `text` at every `separator`.
std::vector<std::string_view> Pieces(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    pieces.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

// "name=value" as a HAR name and value; a piece without "=" is a name with an empty value.
json NameValue(std::string_view piece) {
  const std::size_t equals = piece.find('=');
  const std::string_view name = piece.substr(0, equals);
  const std::string_view value = equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
  return {{"name", Utf8(Trimmed(name))}, {"value", Utf8(Trimmed(value))}};
}

json Headers(const std::vector<request::TCapturedHeader>& headers) {
  json list = json::array();
  for (const request::TCapturedHeader& header : headers) {
    list.push_back({{"name", Utf8(header.Name)}, {"value", Utf8(header.Value)}});
  }
  return list;
}

std::optional<std::string> HeaderValue(const std::vector<request::TCapturedHeader>& headers, std::string_view name) {
  for (const request::TCapturedHeader& header : headers) {
    if (text::EqualsNoCase(header.Name, name)) return header.Value;
  }
  return std::nullopt;
}

// The URL's query as it was sent, still percent-encoded.
json QueryString(std::string_view url) {
  json list = json::array();
  const std::size_t question = url.find('?');
  if (question == std::string_view::npos) return list;
  std::string_view query = url.substr(question + 1);
  query = query.substr(0, query.find('#'));
  if (query.empty()) return list;
  for (std::string_view piece : Pieces(query, '&')) {
    if (!piece.empty()) list.push_back(NameValue(piece));
  }
  return list;
}

json RequestCookies(const std::vector<request::TCapturedHeader>& headers) {
  json list = json::array();
  for (const request::TCapturedHeader& header : headers) {
    if (!text::EqualsNoCase(header.Name, "Cookie")) continue;
    for (std::string_view piece : Pieces(header.Value, ';')) {
      if (!Trimmed(piece).empty()) list.push_back(NameValue(piece));
    }
  }
  return list;
}

// Each Set-Cookie value: its name and value, and the attributes HAR names.
json ResponseCookies(const request::TSendCapture& capture) {
  json list = json::array();
  for (const std::string& value : request::SetCookieValues(capture)) {
    const std::vector<std::string_view> pieces = Pieces(value, ';');
    json cookie = NameValue(pieces.front());
    for (std::size_t i = 1; i < pieces.size(); ++i) {
      const std::string_view attribute = Trimmed(pieces[i]);
      const std::size_t equals = attribute.find('=');
      const std::string_view name = Trimmed(attribute.substr(0, equals));
      const std::string attributeValue =
          equals == std::string_view::npos ? std::string() : Utf8(Trimmed(attribute.substr(equals + 1)));
      if (text::EqualsNoCase(name, "Path")) {
        cookie["path"] = attributeValue;
      } else if (text::EqualsNoCase(name, "Domain")) {
        cookie["domain"] = attributeValue;
      } else if (text::EqualsNoCase(name, "Expires")) {
        cookie["expires"] = attributeValue;
      } else if (text::EqualsNoCase(name, "HttpOnly")) {
        cookie["httpOnly"] = true;
      } else if (text::EqualsNoCase(name, "Secure")) {
        cookie["secure"] = true;
      }
    }
    list.push_back(std::move(cookie));
  }
  return list;
}

// The request body is kept as it went out: in UTF-8 when the form's parameters were sent so.
std::string RequestBodyText(const request::TSendCapture& capture) {
  if (capture.Request.ParamCharset == records::TParamCharset::Utf8) return capture.RequestBody;
  return Utf8(capture.RequestBody);
}

json Request(const request::TSendCapture& capture) {
  json request = {{"method", Utf8(capture.Method)},
                  {"url", Utf8(capture.Url)},
                  {"httpVersion", "HTTP/1.1"},
                  {"cookies", RequestCookies(capture.RequestHeaders)},
                  {"headers", Headers(capture.RequestHeaders)},
                  {"queryString", QueryString(capture.Url)},
                  {"headersSize", -1},
                  {"bodySize", capture.RequestBody.size()}};
  if (!capture.RequestBody.empty()) {
    const std::string type = HeaderValue(capture.RequestHeaders, "Content-Type").value_or(capture.Request.ContentType);
    request["postData"] = {{"mimeType", Utf8(type)}, {"text", RequestBodyText(capture)}};
  }
  return request;
}

// The kept body: UTF-8 text in the charset it was read in (else the one its bytes show), Base64 for
// bytes that are no text.
json Content(const THistoryEntry& entry) {
  const request::TSendCapture& capture = entry.Capture;
  json content = {{"size", entry.BodyBytes}, {"mimeType", Utf8(capture.ContentType)}};
  if (!capture.Body || capture.Body->Size() == 0) return content;
  const std::string body = capture.Body->All();
  // Bytes with NUL among them are text only in UTF-16, which their opening shows as well as the
  // whole would: the charset guess over every byte of a large image or archive would take most of
  // the export's time.
  const std::string_view sample =
      body.find('\0') == std::string::npos ? std::string_view(body) : std::string_view(body).substr(0, kSampleBytes);
  const request::TAnswerCharset charset =
      capture.Charset.value_or(request::TAnswerCharset{text::DetectCharset(sample, capture.ContentType), 0});
  // By its bytes alone, as the log shows a body: servers call much text application/octet-stream.
  if (request::IsBinaryBody(body, {}, charset)) {
    content["text"] = text::Base64Encode(body);
    content["encoding"] = "base64";
  } else {
    content["text"] =
        text::DecodeToUtf8(std::string_view(body).substr(charset.Choice.BomBytes), charset.Choice.Charset);
  }
  return content;
}

json Response(const THistoryEntry& entry) {
  const request::TSendCapture& capture = entry.Capture;
  const request::TSendResult& result = capture.Result;
  const bool redirect = result.Status >= 300 && result.Status < 400;
  return {{"status", result.Status},
          {"statusText", Utf8(result.ReasonPhrase)},
          {"httpVersion", result.Protocol.empty() ? std::string("HTTP/1.1") : result.Protocol},
          {"cookies", ResponseCookies(capture)},
          {"headers", Headers(capture.AnswerHeaders)},
          {"content", Content(entry)},
          {"redirectURL", redirect ? Utf8(HeaderValue(capture.AnswerHeaders, "Location").value_or("")) : ""},
          {"headersSize", -1},
          {"bodySize", result.Status == 0 ? -1 : std::max<std::int64_t>(result.ReceivedBytes, 0)}};
}

// A time in ms to the microsecond curl measures in, so that the file shows no binary fractions.
double Microseconds(double ms) { return std::round(ms * 1000) / 1000; }

// HAR's phases, each its own duration; the connection's phases -1 when the send found one open
// (curl then reports no look-up and no connect), TLS -1 over plain http. HAR counts TLS in connect.
json Timings(const request::TSendCapture& capture) {
  request::TSendTimes t = capture.Result.Times;
  for (double* time : {&t.Lookup, &t.Connect, &t.Tls, &t.FirstByte, &t.Total}) *time = Microseconds(*time);
  const bool connected = t.Lookup > 0 || t.Connect > 0;
  const std::string_view url = capture.FinalUrl.empty() ? capture.Url : capture.FinalUrl;
  const bool https = text::EqualsNoCase(url.substr(0, 6), "https:");
  const double receive = Microseconds(std::max(0.0, t.Total - t.Lookup - t.Connect - t.Tls - t.FirstByte));
  return {{"blocked", -1},
          {"dns", connected ? t.Lookup : -1.0},
          {"connect", connected ? Microseconds(t.Connect + t.Tls) : -1.0},
          {"ssl", connected && https ? t.Tls : -1.0},
          {"send", 0},
          {"wait", t.FirstByte},
          {"receive", receive}};
}

// What HAR has no field for: redirects followed, a send without an answer, a cut body.
std::string Comment(const THistoryEntry& entry) {
  const request::TSendCapture& capture = entry.Capture;
  std::vector<std::string> lines;
  for (const request::TCapturedHop& hop : capture.Hops) {
    lines.push_back("重定向 " + std::to_string(hop.Status) + " " + Utf8(hop.Url));
  }
  if (!capture.Hops.empty()) lines.push_back("最后到 " + Utf8(capture.FinalUrl));
  if (capture.Result.Status == 0) lines.push_back(Utf8(capture.StatusLine));
  const std::uint64_t kept = capture.Body ? capture.Body->Size() : 0;
  if (entry.BodyBytes > kept) {
    lines.push_back("正文超过历史正文上限，只保存了前 " + std::to_string(kept) + " 字节，原大小 " +
                    std::to_string(entry.BodyBytes) + " 字节");
  }
  std::string comment;
  for (const std::string& line : lines) comment += (comment.empty() ? "" : "\n") + line;
  return comment;
}

std::string Dumped(const json& value, int indent) {
  return value.dump(indent, ' ', false, json::error_handler_t::replace);
}

}  // namespace

json HarEntry(const THistoryEntry& entry) {
  const json timings = Timings(entry.Capture);
  double time = 0;
  for (const char* phase : {"dns", "connect", "send", "wait", "receive"}) {
    time += std::max(0.0, timings[phase].get<double>());
  }
  json har = {{"startedDateTime", StartedDateTime(entry.Capture.Time)},
              {"time", Microseconds(time)},
              {"request", Request(entry.Capture)},
              {"response", Response(entry)},
              {"cache", json::object()},
              {"timings", timings}};
  const std::string comment = Comment(entry);
  if (!comment.empty()) har["comment"] = comment;
  return har;
}

THarDocument::THarDocument(std::string_view creatorVersion) {
  const json creator = {{"name", "Quillmox"}, {"version", std::string(creatorVersion)}};
  pieces_.push_back("{\"log\": {\n\"version\": \"1.2\",\n\"creator\": " + Dumped(creator, -1) + ",\n\"entries\": [");
}

void THarDocument::Add(const THistoryEntry& entry) {
  pieces_.push_back((pieces_.size() == 1 ? "\n" : ",\n") + Dumped(HarEntry(entry), -1));
}

std::vector<std::string> THarDocument::Finish() && {
  pieces_.emplace_back("\n]\n}}\n");
  return std::move(pieces_);
}

}  // namespace quillmox::history
