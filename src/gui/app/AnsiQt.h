#pragma once
// The window's edge between ANSI text (code page 936 bytes, the core's text form) and Qt's Unicode.
#include <QString>
#include <functional>
#include <string>
#include <string_view>

#include "core/text/AnsiText.h"

namespace quillmox::gui {

// A long text is read a slice at a time (never inside a character) into the one result, so that
// no second copy of the whole text is made; `progress` hears the share done, from 0 to 1.
QString FromAnsiInSlices(std::string_view ansi, std::size_t sliceBytes,
                         const std::function<void(double)>& progress = {});

inline constexpr std::size_t kAnsiSliceBytes = 1 << 20;

inline QString FromAnsi(std::string_view ansi) {
  if (ansi.size() > kAnsiSliceBytes) return FromAnsiInSlices(ansi, kAnsiSliceBytes);
  const std::u16string unicode = text::AnsiToUnicode(ansi);
  return QString(reinterpret_cast<const QChar*>(unicode.data()), static_cast<qsizetype>(unicode.size()));
}

// What GBK lacks becomes '?'.
inline std::string ToAnsi(QStringView text) {
  return text::UnicodeToAnsi(std::u16string_view(text.utf16(), static_cast<std::size_t>(text.size())));
}
inline std::string ToAnsi(const QString& text) { return ToAnsi(QStringView(text)); }

}  // namespace quillmox::gui
