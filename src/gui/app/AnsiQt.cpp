#include "gui/app/AnsiQt.h"

#include <algorithm>

namespace quillmox::gui {
namespace {

// A byte that starts a two-byte character of code page 936.
bool IsLeadByte(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return value >= 0x81 && value <= 0xFE;
}

}  // namespace

QString FromAnsiInSlices(std::string_view ansi, std::size_t sliceBytes, const std::function<void(double)>& progress) {
  QString out;
  // Code page 936 never yields more UTF-16 units than it has bytes.
  out.reserve(static_cast<qsizetype>(ansi.size()));
  sliceBytes = std::max<std::size_t>(2, sliceBytes);
  std::size_t at = 0;
  while (at < ansi.size()) {
    const std::size_t wanted = std::min(ansi.size(), at + sliceBytes);
    // Characters are read from the start of the text, so the slice ends at a character's end: a
    // lead byte takes the byte after it, as the converter pairs them (a byte it does not accept
    // after a lead byte stands on its own there too, so both ends agree).
    std::size_t end = at;
    while (end < wanted) end += IsLeadByte(ansi[end]) && end + 1 < ansi.size() ? 2 : 1;
    const std::u16string unicode = text::AnsiToUnicode(ansi.substr(at, end - at));
    out.append(reinterpret_cast<const QChar*>(unicode.data()), static_cast<qsizetype>(unicode.size()));
    at = end;
    if (progress) progress(static_cast<double>(at) / static_cast<double>(ansi.size()));
  }
  return out;
}

}  // namespace quillmox::gui
