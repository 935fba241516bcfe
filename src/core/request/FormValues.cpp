#include "core/request/FormValues.h"

#include <algorithm>

#include "core/request/DveThread.h"
#include "core/text/Trim.h"

namespace quillmox::request {

bool HasLineBreak(std::string_view value) { return value.find_first_of("\r\n") != std::string_view::npos; }

bool HasControlCharacter(std::string_view value) {
  return std::any_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

std::optional<THeaderField> UnsendableHeaderField(const TRequestStart& start) {
  if (HasControlCharacter(start.UserAgent)) return THeaderField::UserAgent;
  if (HasControlCharacter(text::TrimControlsAndSpaces(start.Referer))) return THeaderField::Referer;
  if (HasControlCharacter(start.ContentType)) return THeaderField::ContentType;
  return std::nullopt;
}

}  // namespace quillmox::request
