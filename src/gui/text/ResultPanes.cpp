#include "gui/text/ResultPanes.h"

#include <QWidget>
#include <utility>

#include "gui/app/Look.h"
#include "gui/app/PercentSplitter.h"
#include "gui/pane/PaneReplaceHistory.h"
#include "gui/pane/TextPane.h"
#include "gui/text/LogLineTones.h"

namespace quillmox::gui {
namespace {

TTextPane* NewResultPane(const char* objectName, const char* accessibleName) {
  auto* pane = new TTextPane;
  pane->setObjectName(QString::fromLatin1(objectName));
  pane->setAccessibleName(QString::fromUtf8(accessibleName));
  pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  pane->setFont(PaneFont());
  SetBaseColor(pane, kTipYellow);
  return pane;
}

}  // namespace

TResultPanes::TResultPanes(QWidget& page, TResultPaneLinks links) : QObject(&page), links_(std::move(links)) {
  setObjectName(QStringLiteral("ResultPanes"));
  RzSplitter1 = new TPercentSplitter(0.54, &page);
  RzSplitter1->setObjectName(QStringLiteral("RzSplitter1"));
  RzSplitter1->setHandleWidth(10);
  RzSplitter1->setChildrenCollapsible(false);
  Memo39 = NewResultPane("Memo39", "左侧结果");
  Memo41 = NewResultPane("Memo41", "右侧结果");
  Memo39->setLineTone(LogLineTone);
  RzSplitter1->addWidget(Memo39);
  RzSplitter1->addWidget(Memo41);
  LogHistory = new TPaneReplaceHistory(*Memo39);
  BuildMenu(page);
}

}  // namespace quillmox::gui
