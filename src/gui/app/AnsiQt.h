#pragma once
// The window's edge between ANSI text (code page 936 bytes, the core's text form) and Qt's Unicode.
#include <QString>
#include <string>
#include <string_view>

#include "core/text/AnsiText.h"

namespace quillmox::gui {

inline QString FromAnsi(std::string_view ansi) {
  const std::u16string unicode = text::AnsiToUnicode(ansi);
  return QString(reinterpret_cast<const QChar*>(unicode.data()), static_cast<qsizetype>(unicode.size()));
}

// What GBK lacks becomes '?'.
inline std::string ToAnsi(const QString& text) {
  return text::UnicodeToAnsi(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

}  // namespace quillmox::gui
