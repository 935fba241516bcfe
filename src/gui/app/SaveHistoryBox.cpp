#include "gui/app/SaveHistoryBox.h"

#include <QSignalBlocker>

#include "core/history/HistoryConfig.h"
#include "gui/app/Shell.h"

namespace quillmox::gui {

TSaveHistoryBox::TSaveHistoryBox(const app::TIniFile& configIni, QWidget* parent)
    : QCheckBox(QStringLiteral("保存历史"), parent), configIni_(configIni) {
  setObjectName(QStringLiteral("CheckBoxSaveHistory"));
  setToolTip(QStringLiteral("每次发送都记入历史篇"));
  // Every change the user makes, a click or an assistive tool's toggle (which emits no click);
  // filling the box at start-up writes nothing.
  connect(this, &QCheckBox::toggled, this, Guarded([this] { Clicked(); }));
}

void TSaveHistoryBox::Fill() {
  {
    const QSignalBlocker filling(this);
    setChecked(history::ReadSaveHistory(configIni_));
  }
  if (Turned) Turned(isChecked());
}

void TSaveHistoryBox::Clicked() {
  history::WriteSaveHistory(configIni_, isChecked());
  if (Turned) Turned(isChecked());
}

}  // namespace quillmox::gui
