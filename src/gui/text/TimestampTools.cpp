// The timestamp tools of the right result pane's menu and the length label of the timestamp field.
#include <QLabel>
#include <QLineEdit>
#include <string>

#include "core/text/Timestamps.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/MainForm.h"
#include "gui/pane/TextPane.h"

namespace quillmox::gui {

void TMainForm::N1Click() {
  const std::string stamp = std::to_string(text::UnixMillis(Clock()));
  Memo41->appendPlainText(FromAnsi(stamp));
  Memo41->appendPlainText(FromAnsi(text::StampToDateText(stamp)));
}

void TMainForm::N12Click() {
  if (Edit48->text().isEmpty()) Edit48->setText(QStringLiteral("0"));
  // Raises the floating-point error before anything is appended.
  const std::string digits = text::FractionDigitsOfField(ToAnsi(Edit48->text()));
  Memo41->appendPlainText(FromAnsi(text::StampToDateText(digits)));
}

void TMainForm::N13Click() {
  if (Edit48->text().isEmpty()) Edit48->setText(QStringLiteral("0"));
  Memo41->appendPlainText(QStringLiteral("剩余：") + FromAnsi(text::MillisToDurationText(ToAnsi(Edit48->text()))));
}

void TMainForm::Edit48Change() {
  // Bytes of the code page 936 text: a Chinese character counts two.
  Label3->setText(QString::number(ToAnsi(Edit48->text()).size()));
}

}  // namespace quillmox::gui
