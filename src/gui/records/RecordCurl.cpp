// " 复制为curl[&U]" in the saved records' menu: the first selected record as the form page copies
// its own values.
#include <QAction>
#include <QMenu>
#include <optional>
#include <string>

#include "core/app/IniFile.h"
#include "core/records/Records.h"
#include "gui/app/MainForm.h"
#include "gui/app/Shell.h"
#include "gui/request/RequestFormPage.h"

namespace quillmox::gui {

void TMainForm::BuildRecordCurlItems() {
  N17 = PopupMenu1->addSeparator();
  N17->setObjectName(QStringLiteral("N17"));
  N18 = PopupMenu1->addAction(QStringLiteral(" 复制为curl[&U]"));
  N18->setObjectName(QStringLiteral("N18"));
  connect(N18, &QAction::triggered, this, Guarded([this] { N18Click(); }));
}

void TMainForm::N18Click() {
  const std::optional<std::string> name = FirstSelectedRecord();
  if (!name) return;
  RequestForm->CopyAsCurl(records::ReadRecord(*Services.DveIni, *name));
}

}  // namespace quillmox::gui
