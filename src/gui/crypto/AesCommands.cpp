// The AES commands of the result panes' menu: rows of the codec table, whose key comes from the
// " AES算法设置 " group of the settings page (gui/app/SettingsPage.h).
#include "gui/app/MainForm.h"

namespace quillmox::gui {

void TMainForm::AES1Click() { RunMenuCodec("AES1"); }
void TMainForm::AES2Click() { RunMenuCodec("AES2"); }

}  // namespace quillmox::gui
