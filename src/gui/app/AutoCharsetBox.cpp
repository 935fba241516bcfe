#include "gui/app/AutoCharsetBox.h"

#include "core/app/AnswerConfig.h"
#include "gui/app/Shell.h"

namespace quillmox::gui {

TAutoCharsetBox::TAutoCharsetBox(const app::TIniFile& configIni, QWidget* parent)
    : QCheckBox(QStringLiteral("自动识别返回编码"), parent), configIni_(configIni) {
  setObjectName(QStringLiteral("CheckBoxAutoCharset"));
  setToolTip(QStringLiteral("提交后按返回内容自身的编码显示结果"));
  // Clicks only: filling the box at start-up writes nothing.
  connect(this, &QCheckBox::clicked, this, Guarded([this] { Clicked(); }));
}

void TAutoCharsetBox::Fill() { setChecked(app::ReadAutoCharset(configIni_)); }

void TAutoCharsetBox::Clicked() { app::WriteAutoCharset(configIni_, isChecked()); }

}  // namespace quillmox::gui
