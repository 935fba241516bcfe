// The main window as a drop target for files from the desktop: each file's MD5, SHA-1 and CRC-32
// replace the left result pane.
#include "gui/crypto/FileDropQueue.h"
#include "gui/text/ResultPanes.h"
#include "gui/window/MainForm.h"

namespace quillmox::gui {

void TMainForm::AcceptDroppedFiles() {
  if (dropQueue_ == nullptr) dropQueue_ = new TFileDropQueue(*this, *ResultPanes->LogHistory, *RzStatusPane2);
}

void TMainForm::WMDropFiles(const QStringList& names) {
  AcceptDroppedFiles();
  dropQueue_->Enqueue(names);
}

bool TMainForm::FileHashingBusy() const { return dropQueue_ != nullptr && dropQueue_->Busy(); }

}  // namespace quillmox::gui
