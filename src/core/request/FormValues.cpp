#include "core/request/FormValues.h"

#include "core/request/DveThread.h"
#include "core/text/Trim.h"

namespace quillmox::request {

bool HasLineBreak(std::string_view value) { return value.find_first_of("\r\n") != std::string_view::npos; }

std::optional<THeaderField> HeaderFieldWithLineBreak(const TRequestStart& start) {
  if (HasLineBreak(start.UserAgent)) return THeaderField::UserAgent;
  if (HasLineBreak(text::TrimControlsAndSpaces(start.Referer))) return THeaderField::Referer;
  if (HasLineBreak(start.ContentType)) return THeaderField::ContentType;
  return std::nullopt;
}

}  // namespace quillmox::request
