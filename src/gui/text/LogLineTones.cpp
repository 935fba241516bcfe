#include "gui/text/LogLineTones.h"

#include "core/request/SendReport.h"
#include "gui/app/AnsiQt.h"

namespace quillmox::gui {

QColor StatusToneColour(request::TStatusTone tone) {
  switch (tone) {
    case request::TStatusTone::Success:
      return {0x00, 0x64, 0x00};  // dark green
    case request::TStatusTone::Redirect:
      return {0x00, 0x4E, 0xA8};  // blue
    case request::TStatusTone::ClientError:
      return {0x9A, 0x48, 0x00};  // brown orange
    case request::TStatusTone::ServerError:
      return {0x8B, 0x00, 0x8B};  // purple
    case request::TStatusTone::Failure:
      return {0xC0, 0x00, 0x00};  // red
    case request::TStatusTone::None:
      break;
  }
  return {};
}

QColor LogLineTone(QStringView line) {
  // Only a status line is converted and read; the others are told apart by their mark.
  static const QString mark = FromAnsi(request::StatusMark());
  if (!line.startsWith(mark)) return {};
  return StatusToneColour(request::ToneOfStatusLine(ToAnsi(line)));
}

}  // namespace quillmox::gui
