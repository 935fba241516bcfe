#include "core/request/FormValues.h"

#include "core/request/DveThread.h"

namespace quillmox::request {

std::string WithCrLfLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      out += "\r\n";
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

bool HasLineBreak(std::string_view value) { return value.find_first_of("\r\n") != std::string_view::npos; }

std::optional<THeaderField> HeaderFieldWithLineBreak(const TRequestStart& start) {
  if (HasLineBreak(start.UserAgent)) return THeaderField::UserAgent;
  if (HasLineBreak(TrimFormText(start.Referer))) return THeaderField::Referer;
  if (HasLineBreak(start.ContentType)) return THeaderField::ContentType;
  return std::nullopt;
}

}  // namespace quillmox::request
