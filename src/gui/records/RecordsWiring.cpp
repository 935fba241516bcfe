// The saved-record panel and the constants page built into the window and joined to the form page.
// Kept beside them rather than in gui/app, which their own files include.
#include <QTabWidget>
#include <QTableWidget>

#include "gui/records/ConstantsPage.h"
#include "gui/records/SavedRecordsPanel.h"
#include "gui/request/RequestFormPage.h"
#include "gui/window/MainForm.h"

namespace quillmox::gui {

QWidget* TMainForm::BuildSavedRecordsPanel() {
  SavedRecords = new TSavedRecordsPanel(Services, *RequestForm, this);
  // "保存>>" stays on the form and saves through the panel; " 复制为curl[&U]" of the panel copies
  // a record as the form page copies its own values.
  RequestForm->SaveRequested = [this] { SavedRecords->Button280Click(); };
  SavedRecords->CopyAsCurl = [this](const TRequestFormValues& values) { RequestForm->CopyAsCurl(values); };
  return SavedRecords->ListView139;
}

void TMainForm::BuildConstantsPage() {
  ConstantsPage = new TConstantsPage(Services);
  RzPageControl24->addTab(ConstantsPage, QStringLiteral("常量篇"));
}

void TMainForm::ListSavedRecords() { SavedRecords->ListSavedRecords(); }
void TMainForm::LoadConstantsTable() { ConstantsPage->LoadConstantsTable(); }

}  // namespace quillmox::gui
