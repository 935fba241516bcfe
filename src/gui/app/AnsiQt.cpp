#include "gui/app/AnsiQt.h"

#include <algorithm>

#include "core/text/GbkBytes.h"

namespace quillmox::gui {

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
    const std::size_t end = text::GbkBoundaryAtOrAfter(ansi, at, wanted);
    const std::u16string unicode = text::AnsiToUnicode(ansi.substr(at, end - at));
    out.append(reinterpret_cast<const QChar*>(unicode.data()), static_cast<qsizetype>(unicode.size()));
    at = end;
    if (progress) progress(static_cast<double>(at) / static_cast<double>(ansi.size()));
  }
  return out;
}

}  // namespace quillmox::gui
