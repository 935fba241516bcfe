#include "core/request/ExtraHeaders.h"

#include "core/request/FormValues.h"
#include "core/request/HeaderValue.h"
#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"
#include "core/text/Trim.h"

namespace quillmox::request {
namespace {

// Bytes from 0x80 up match neither test, so a name holding non-ASCII characters is refused.
bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// `where` names the line in messages: "请求头第 3 行" or "请求头".
TExtraHeader ReadField(std::string_view line, const std::string& where) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) {
    throw EExtraHeaderError(where + text::Gbk("“") + std::string(line) + text::Gbk("”缺少冒号：每行应为「名称: 值」"));
  }
  TExtraHeader field{std::string(text::TrimSpacesAndTabs(line.substr(0, colon))),
                     std::string(text::TrimSpacesAndTabs(line.substr(colon + 1)))};
  bool token = !field.Name.empty();
  for (const char c : field.Name) token = token && IsTokenChar(c);
  if (!token) {
    throw EExtraHeaderError(where + text::Gbk("的名称“") + field.Name + text::Gbk("”不是合法的请求头名称"));
  }
  if (text::EqualsNoCase(field.Name, "Host")) {
    throw EExtraHeaderError(where + text::Gbk("：Host 由程序按 URL 填写，不能自定"));
  }
  if (text::EqualsNoCase(field.Name, "Content-Length")) {
    throw EExtraHeaderError(where + text::Gbk("：Content-Length 由程序按请求体计算，不能自定"));
  }
  // The body goes out with its length; a Transfer-Encoding or TE of the user's would make the server
  // wait for a body framed another way.
  for (const char* framing : {"Transfer-Encoding", "TE"}) {
    if (text::EqualsNoCase(field.Name, framing)) {
      throw EExtraHeaderError(where + text::Utf8ToAnsi("：") + framing +
                              text::Utf8ToAnsi(" 决定请求体的分段方式，由程序按请求体设定，不能自定"));
    }
  }
  return field;
}

std::string MaskedCredentials(std::string_view value) {
  const std::size_t blank = value.find(' ');
  const std::string_view scheme = blank == std::string_view::npos ? std::string_view() : value.substr(0, blank + 1);
  const std::string_view secret = value.substr(scheme.size());
  std::string out(scheme);
  std::size_t hidden = secret.size();
  if (secret.size() >= 32) {
    out += std::string(secret.substr(0, 4)) + "..." + std::string(secret.substr(secret.size() - 4));
    hidden -= 8;
  }
  return out + text::Gbk("（日志中已隐去 ") + std::to_string(hidden) + text::Gbk(" 个字符）");
}

}  // namespace

std::vector<TExtraHeader> ParseExtraHeaders(std::string_view text) {
  std::vector<TExtraHeader> fields;
  std::size_t number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    const std::string_view line = text.substr(start, end - start);
    ++number;
    start = end + ((end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ? 2 : 1);
    if (text::TrimSpacesAndTabs(line).empty()) continue;
    fields.push_back(ReadField(line, text::Gbk("请求头第 ") + std::to_string(number) + text::Gbk(" 行")));
  }
  return fields;
}

TExtraHeader ParseHeaderLine(std::string_view line) {
  if (HasLineBreak(line)) throw EExtraHeaderError(text::Gbk("请求头含有换行符（CR 或 LF），不能发送"));
  return ReadField(line, text::Gbk("请求头"));
}

void CheckExtraHeaderValues(const std::vector<TExtraHeader>& fields) {
  for (const TExtraHeader& field : fields) CheckHeaderValue(text::Gbk("请求头 ") + field.Name, field.Value);
}

std::string ExtraHeaderText(const std::vector<TExtraHeader>& fields) {
  std::string text;
  for (const TExtraHeader& field : fields) {
    if (!text.empty()) text += "\r\n";
    text += field.Name + ": " + field.Value;
  }
  return text;
}

bool IsHeaderNamed(const TExtraHeader& field, std::string_view name) { return text::EqualsNoCase(field.Name, name); }

std::string LoggedHeaderLines(const std::vector<TExtraHeader>& fields) {
  std::string text;
  for (const TExtraHeader& field : fields) {
    if (!text.empty()) text += "\r\n";
    const bool credentials = IsHeaderNamed(field, "Authorization") || IsHeaderNamed(field, "Proxy-Authorization");
    text += field.Name + ": " + (credentials ? MaskedCredentials(field.Value) : field.Value);
  }
  return text;
}

}  // namespace quillmox::request
