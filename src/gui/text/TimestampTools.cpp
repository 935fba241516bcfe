// The timestamp tools of the right result pane's menu.
#include <string>

#include "core/text/Timestamps.h"
#include "gui/app/AnsiQt.h"
#include "gui/pane/TextPane.h"
#include "gui/text/ResultPanes.h"

namespace quillmox::gui {

void TResultPanes::N1Click() {
  const std::string stamp = std::to_string(text::UnixMillis(Clock()));
  Memo41->appendPlainText(FromAnsi(stamp));
  Memo41->appendPlainText(FromAnsi(text::StampToDateText(stamp)));
}

void TResultPanes::N12Click() {
  // Raises the floating-point error before anything is appended.
  const std::string digits = text::FractionDigitsOfField(ToAnsi(links_.TimestampField()));
  Memo41->appendPlainText(FromAnsi(text::StampToDateText(digits)));
}

void TResultPanes::N13Click() {
  Memo41->appendPlainText(QStringLiteral("剩余：") +
                          FromAnsi(text::MillisToDurationText(ToAnsi(links_.TimestampField()))));
}

}  // namespace quillmox::gui
