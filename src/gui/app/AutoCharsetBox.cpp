#include "gui/app/AutoCharsetBox.h"

#include <QSignalBlocker>

#include "core/app/AnswerConfig.h"
#include "gui/app/Shell.h"

namespace quillmox::gui {

TAutoCharsetBox::TAutoCharsetBox(const app::TIniFile& configIni, QWidget* parent)
    : QCheckBox(QStringLiteral("自动识别返回编码"), parent), configIni_(configIni) {
  setObjectName(QStringLiteral("CheckBoxAutoCharset"));
  setToolTip(QStringLiteral("提交后按返回内容自身的编码显示结果"));
  // Every change the user makes, a click or an assistive tool's toggle (which emits no click);
  // filling the box at start-up writes nothing.
  connect(this, &QCheckBox::toggled, this, Guarded([this] { Clicked(); }));
}

void TAutoCharsetBox::Fill() {
  const QSignalBlocker filling(this);
  setChecked(app::ReadAutoCharset(configIni_));
}

void TAutoCharsetBox::Clicked() { app::WriteAutoCharset(configIni_, isChecked()); }

}  // namespace quillmox::gui
