#include "gui/text/NotesBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "core/resources/Resources.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/Look.h"
#include "gui/app/Shell.h"

namespace quillmox::gui {

TNotesBox::TNotesBox() {
  auto* notes = new QVBoxLayout;
  notes->setContentsMargins(2, 12, 0, 0);
  Label339 = new QLabel(QStringLiteral("「内置参数注释」"));
  Label339->setObjectName(QStringLiteral("Label339"));
  QFont bold = Label339->font();
  bold.setBold(true);
  Label339->setFont(bold);
  Memo40 = new QPlainTextEdit;
  Memo40->setObjectName(QStringLiteral("Memo40"));
  Memo40->setAccessibleName(QStringLiteral("内置参数注释"));
  Memo40->setReadOnly(true);
  Memo40->setLineWrapMode(QPlainTextEdit::NoWrap);
  SetBaseColor(Memo40, kTipYellow);
  SetTextColor(Memo40, kMaroon);
  notes->addWidget(Label339);
  notes->addWidget(Memo40, 1);
  auto* stamp = new QHBoxLayout;
  Edit48 = new QLineEdit;
  Edit48->setObjectName(QStringLiteral("Edit48"));
  Edit48->setAccessibleName(QStringLiteral("时间戳"));
  SetHint(Edit48, QStringLiteral("请输入10或13位时间戳值"));
  Label3 = new QLabel;
  Label3->setObjectName(QStringLiteral("Label3"));
  Label3->setMinimumWidth(24);
  SetHint(Label3, QStringLiteral("字符串长度"));
  stamp->addWidget(Edit48, 1);
  stamp->addWidget(Label3);
  notes->addLayout(stamp);
  setLayout(notes);
  setFixedWidth(199);

  connect(Edit48, &QLineEdit::textChanged, this, Guarded([this] { Edit48Change(); }));
  Edit48Change();
}

void TNotesBox::LoadTokenNotes() { Memo40->setPlainText(FromAnsi(resources::Resource("BuiltIn"))); }

void TNotesBox::Edit48Change() {
  // Bytes of the code page 936 text: a Chinese character counts two.
  Label3->setText(QString::number(ToAnsi(Edit48->text()).size()));
}

QString TNotesBox::TimestampField() {
  if (Edit48->text().isEmpty()) Edit48->setText(QStringLiteral("0"));
  return Edit48->text();
}

}  // namespace quillmox::gui
