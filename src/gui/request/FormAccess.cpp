// The request form's fields as one value for the pages that are not the form.
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "core/text/AsciiCase.h"
#include "core/text/LineEnds.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/MainForm.h"

namespace quillmox::gui {
namespace {

// Selects the item whose text equals the value, letter case ignored; none when no item does.
void SelectByText(QComboBox* box, const std::string& value) {
  int found = -1;
  for (int i = 0; i < box->count() && found < 0; ++i) {
    if (text::EqualsNoCase(ToAnsi(box->itemText(i)), value)) found = i;
  }
  box->setCurrentIndex(found);
}

// A pane holds line breaks as LF; a text from the file may carry CR LF.
QString MemoText(const std::string& ansi) {
  QString text = FromAnsi(ansi);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

}  // namespace

TRequestFormValues TMainForm::ReadForm() const {
  // A blank repeat count is taken, and shown, as one run.
  if (Edit46->text().trimmed().isEmpty()) Edit46->setText(QStringLiteral("1"));
  TRequestFormValues values;
  values.Name = ToAnsi(Edit49->text());
  values.Method = ToAnsi(RzComboBox36->currentText());
  values.ContentType = ToAnsi(RzComboBox1->currentText());
  values.UserAgent = ToAnsi(Edit2->text());
  values.Url = ToAnsi(Edit44->text());
  values.Referer = ToAnsi(Edit45->text());
  values.Parameters = ToAnsi(Memo38->toPlainText());
  values.File = ToAnsi(Edit1->text());
  values.Repeat = ToAnsi(Edit46->text());
  values.Headers = text::WithCrLfLineEnds(ToAnsi(Memo42->toPlainText()));
  return values;
}

void TMainForm::WriteForm(const TRequestFormValues& values) {
  Edit49->setText(FromAnsi(values.Name));
  SelectByText(RzComboBox36, values.Method);
  SelectByText(RzComboBox1, values.ContentType);
  Edit2->setText(FromAnsi(values.UserAgent));
  Edit44->setText(FromAnsi(values.Url));
  Edit45->setText(FromAnsi(values.Referer));
  Memo38->setPlainText(MemoText(values.Parameters));
  Edit1->setText(FromAnsi(values.File));
  Edit46->setText(FromAnsi(values.Repeat));
  Memo42->setPlainText(MemoText(values.Headers));
  RzComboBox1Change();
}

}  // namespace quillmox::gui
