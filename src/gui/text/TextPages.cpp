// The pages of this folder built into the window and joined to the rest of it, here rather than in
// gui/app, so that gui/app includes none of this folder's headers and the folders' include graph
// stays free of cycles.
#include <QTabWidget>

#include "gui/app/MainForm.h"
#include "gui/text/MathPage.h"

namespace quillmox::gui {

void TMainForm::BuildMathPage() {
  MathPage = new TMathPage(Services.AppendLog);
  // Built after the other pages, so its controls follow theirs in the window's focus chain as
  // they always have; its tab is the fourth, before " 设置篇".
  RzPageControl24->insertTab(3, MathPage, QStringLiteral(" 数学篇"));
}

void TMainForm::InitCalculator() { MathPage->InitCalculator(); }

}  // namespace quillmox::gui
