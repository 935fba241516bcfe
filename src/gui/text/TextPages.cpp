// The pages of this folder built into the window and joined to the rest of it. This is the one file
// of gui/text that knows the window, here rather than in gui/app, so that gui/app includes none of
// this folder's headers and the folders' include graph stays free of cycles.
#include <QLabel>
#include <QTabWidget>
#include <utility>

#include "core/crypto/CodecTable.h"
#include "gui/app/MainForm.h"
#include "gui/app/PercentSplitter.h"
#include "gui/text/MathPage.h"
#include "gui/text/NotesBox.h"
#include "gui/text/ResultPanes.h"

namespace quillmox::gui {

QWidget* TMainForm::BuildNotesBox() {
  NotesBox = new TNotesBox;
  return NotesBox;
}

QWidget* TMainForm::BuildResultPanes() {
  TResultPaneLinks links;
  links.FlashStatus = Services.FlashStatus;
  links.ShowProgress = [this](const QString& text) { RzStatusPane2->setText(text); };
  links.AesKey = [this] { return AesCodecKey(); };
  links.TimestampField = [this] { return NotesBox->TimestampField(); };
  ResultPanes = new TResultPanes(*TabSheet2, std::move(links));
  return ResultPanes->RzSplitter1;
}

void TMainForm::BuildMathPage() {
  MathPage = new TMathPage(Services.AppendLog);
  // Built after the other pages, so its controls follow theirs in the window's focus chain as
  // they always have; its tab is the fourth, before " 设置篇".
  RzPageControl24->insertTab(3, MathPage, QStringLiteral(" 数学篇"));
}

TTextPane* TMainForm::Log() const { return ResultPanes->Memo39; }

void TMainForm::LoadTokenNotes() { NotesBox->LoadTokenNotes(); }
void TMainForm::InitCalculator() { MathPage->InitCalculator(); }

}  // namespace quillmox::gui
