#include "gui/update/ReleaseNotes.h"

#include <string>

#include "core/text/AnsiText.h"
#include "core/text/AsciiCase.h"

namespace quillmox::gui {
namespace {

// The longest start of the text no longer than `limit` bytes that ends at a character's end,
// characters read from the start of the text as the converter reads them.
std::size_t CharacterEndWithin(std::string_view ansi, std::size_t limit) {
  std::size_t at = 0;
  while (at < limit) {
    const std::size_t step = text::IsGbkLeadByte(ansi[at]) && at + 1 < ansi.size() ? 2 : 1;
    if (at + step > limit) break;
    at += step;
  }
  return at;
}

// CR LF and a lone CR become LF in one pass; the text only shrinks, so it is rewritten in place.
void FoldLineEnds(std::u16string& text) {
  std::size_t to = 0;
  for (std::size_t from = 0; from < text.size(); ++from) {
    const char16_t c = text[from];
    if (c == u'\r') {
      text[to++] = u'\n';
      if (from + 1 < text.size() && text[from + 1] == u'\n') ++from;
    } else {
      text[to++] = c;
    }
  }
  text.resize(to);
}

}  // namespace

QString ReleaseNotesText(std::string_view ansi) {
  const bool cut = ansi.size() > kShownNotesBytes;
  std::u16string unicode = text::AnsiToUnicode(cut ? ansi.substr(0, CharacterEndWithin(ansi, kShownNotesBytes)) : ansi);
  FoldLineEnds(unicode);
  QString shown;
  if (cut) {
    constexpr double kBytesPerMegabyte = 1 << 20;
    shown = QStringLiteral("更新说明过大（%1 MB），这里只显示前 %2 MB，全文请到官网查看。\n")
                .arg(static_cast<double>(ansi.size()) / kBytesPerMegabyte, 0, 'f', 1)
                .arg(kShownNotesBytes >> 20);
  }
  shown.append(reinterpret_cast<const QChar*>(unicode.data()), static_cast<qsizetype>(unicode.size()));
  return shown;
}

}  // namespace quillmox::gui
