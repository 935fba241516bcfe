// The window's side of the " 基础篇" page: the window builds it and joins it to the log, the status
// bar and the proxy password. Kept beside the page rather than in gui/app, which the page's own
// files include.
#include <QLabel>
#include <QTabWidget>
#include <utility>

#include "gui/app/MainForm.h"
#include "gui/request/RequestFormPage.h"

namespace quillmox::gui {

void TMainForm::BuildRequestFormPage() {
  TRequestFormHooks hooks;
  hooks.AppendLogBatch = [this](const QStringList& entries) { AppendLogBatch(entries); };
  hooks.ShowRunStatus = [this](const QString& text) { ShowRunStatus(text); };
  hooks.ShowRunProgress = [this](const QString& text) {
    RunProgressPane->setText(text);
    RunProgressPane->setVisible(!text.isEmpty());
  };
  hooks.AwaitProxyPassword = [this] { AwaitProxyPassword(); };
  RequestForm = new TRequestFormPage(Services, *SubmitRuns, std::move(hooks), *this);
  RequestForm->SaveRequested = [this] { Button280Click(); };
  // Built after the panes, so that its controls follow them in the focus chain, and put first; it
  // is the current page from the start, as the first page added would be.
  RzPageControl24->insertTab(0, RequestForm, QStringLiteral(" 基础篇"));
  RzPageControl24->setCurrentIndex(0);
}

bool TMainForm::RunsGoingOn() const { return RequestForm->RunsGoingOn(); }

void TMainForm::ShowContentTypeHint() { RequestForm->RzComboBox1Change(); }

}  // namespace quillmox::gui
