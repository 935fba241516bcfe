/*
 * Builds the main window's frame and carries status texts and log entries into it. The constructor
 * fills the shared services first, then builds the widgets and last runs the start-up sequence,
 * because each stage uses what the one before it made. Services also holds FlashStatus and
 * AppendLog as functions, so pages can report without knowing the window. Flashed texts and run
 * texts share the middle status pane: a single timer clears the former, while the latter stay
 * until replaced.
 */
#include "gui/window/MainForm.h"

#include <QLabel>
#include <QListWidget>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "core/app/StartupFiles.h"
#include "gui/app/ChangeLogDelegate.h"
#include "gui/app/Look.h"
#include "gui/app/Shell.h"
#include "gui/app/StatusPane.h"
#include "gui/pane/TextPane.h"
#include "gui/records/ConstantsPage.h"
#include "gui/request/CertificateTrust.h"
#include "gui/window/ScreenFit.h"

namespace quillmox::gui {
namespace {

// Lower bounds for the size BuildWindow asks for: with a minimum size hint of 800 × 600 it asks
// for 800 × 682.
constexpr int kClientWidth = 774;
constexpr int kClientHeight = 682;

// The page is made without a parent; addTab hands it to the tab widget, which then owns it.
QWidget* NewPage(QTabWidget* pages, const char* objectName, const char* caption) {
  auto* page = new QWidget;
  page->setObjectName(QString::fromLatin1(objectName));
  pages->addTab(page, QString::fromUtf8(caption));
  return page;
}

}  // namespace

// The desktop's answer counts only when the option is unset.
TMainForm::TMainForm(TMainFormOptions options)
    : trayAvailable_(options.TrayAvailable.value_or(QSystemTrayIcon::isSystemTrayAvailable())) {
  Services.ProgramDirectory = std::move(options.ProgramDirectory);
  Services.Shell = std::move(options.Shell);
  // Both functions reach widgets that do not exist yet: the flash needs the timer and the status
  // pane, the log needs ResultPanes. They may be called only after BuildWindow has made these.
  Services.FlashStatus = [this](const QString& text) { FlashStatus(text); };
  Services.AppendLog = [this](const QString& entry) { AppendLog(entry); };
  // Before any page: their handlers have the files even when a start-up step fails.
  Services.OpenProfileFiles();
  // Must come before BuildWindow, whose request page is given these runs.
  SubmitRuns = MakeSubmitRuns();
  // The style before the first widget: installed later, it would polish every widget again.
  InstallBalloonHints();
  setObjectName(QStringLiteral("MainForm"));
  BuildWindow();
  RunStartupSequence();
}

TMainForm::~TMainForm() = default;

void TMainForm::BuildWindow() {
  setWindowTitle(QString::fromUtf8(kApplicationTitle));
  setFont(BaseFont());
  flashTimer_ = new QTimer(this);
  // One shot for each start, so the pane is cleared once and a later text is not wiped by a
  // repeat.
  flashTimer_->setSingleShot(true);
  connect(flashTimer_, &QTimer::timeout, this, Guarded([this] { RzStatusPane2->clear(); }));

  RzPageControl1 = new QTabWidget;
  RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
  // On the tab bars alone: a style sheet on the page controls would restyle every widget inside.
  RzPageControl1->tabBar()->setStyleSheet(
      QStringLiteral("QTabBar::tab { height: 20px; } QTabBar::tab:selected { color: red; }"));
  setCentralWidget(RzPageControl1);
  // Both pages must exist before the Build calls below, which put their contents into them.
  TabSheet2 = NewPage(RzPageControl1, "TabSheet2", " HTTP/S");
  TabSheet3 = NewPage(RzPageControl1, "TabSheet3", " 更新日志");

  // Has to come before BuildStatusBar, which takes EnvironmentPane from the constants page made
  // here.
  BuildHttpPage();
  BuildChangeLogPage();
  BuildStatusBar();
  BuildTray();

  // 774 × 682, or wider where the pages' contents need it (the lists show their whole text).
  // No larger than the screen's available area, though.
  FitIntoScreen(*this, QSize(std::max(kClientWidth, minimumSizeHint().width()),
                             std::max(kClientHeight, minimumSizeHint().height())));
}

void TMainForm::BuildChangeLogPage() {
  auto* layout = new QVBoxLayout(TabSheet3);
  layout->setContentsMargins(4, 4, 4, 4);
  RzListBox1 = new QListWidget;
  RzListBox1->setObjectName(QStringLiteral("RzListBox1"));
  RzListBox1->setAccessibleName(QStringLiteral("更新日志"));
  RzListBox1->setItemDelegate(new TChangeLogDelegate(RzListBox1));
  // Lets the list measure one row and use its height for all, so the delegate must give every row
  // the same height.
  RzListBox1->setUniformItemSizes(true);
  layout->addWidget(RzListBox1);
}

void TMainForm::BuildStatusBar() {
  RzStatusBar1 = new QStatusBar;
  RzStatusBar1->setObjectName(QStringLiteral("RzStatusBar1"));
  RzStatusBar1->setFixedHeight(19);
  RzStatusBar1->setSizeGripEnabled(false);
  RzStatusPane1 = new TStatusPane;
  RzStatusPane1->setObjectName(QStringLiteral("RzStatusPane1"));
  RzStatusPane1->setAccessibleName(QStringLiteral("版本"));
  RzStatusPane1->setFixedWidth(188);
  RzStatusPane2 = new TStatusPane;
  RzStatusPane2->setObjectName(QStringLiteral("RzStatusPane2"));
  RzStatusPane2->setAccessibleName(QStringLiteral("状态"));
  RzStatusPane2->setMinimumWidth(200);
  // The href only makes the text a link; the handler takes no notice of its value.
  RzStatusPane3 = new QLabel(QStringLiteral("<a href=\"home\">Zarvelin 出品</a>"));
  RzStatusPane3->setObjectName(QStringLiteral("RzStatusPane3"));
  RzStatusPane3->setAccessibleName(QStringLiteral("Zarvelin 出品"));
  RzStatusPane3->setFixedWidth(150);
  RzStatusPane3->setAlignment(Qt::AlignCenter);
  RzStatusPane3->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  connect(RzStatusPane3, &QLabel::linkActivated, this, Guarded([this] { MenuItem3Click(); }));
  RzStatusBar1->addWidget(RzStatusPane1);
  RunProgressPane = new TStatusPane;
  RunProgressPane->setObjectName(QStringLiteral("RunProgressPane"));
  RunProgressPane->setAccessibleName(QStringLiteral("进度"));
  // Takes no room in the bar until it is shown.
  RunProgressPane->hide();
  // The stretch of 1 gives this pane the width the others leave over.
  RzStatusBar1->addWidget(RzStatusPane2, 1);
  CertificateTrust =
      new TCertificateTrustButton(Services.ProgramDirectory / app::kKnownCertsName, Services.FlashStatus);
  // Permanent widgets stand at the right end in the order they are added, so the order of these
  // four calls is their order on screen.
  RzStatusBar1->addPermanentWidget(CertificateTrust);
  RzStatusBar1->addPermanentWidget(RunProgressPane);
  // The constants page made this pane and keeps its pointer, but adding it here makes the status
  // bar its parent.
  RzStatusBar1->addPermanentWidget(ConstantsPage->EnvironmentPane);
  RzStatusBar1->addPermanentWidget(RzStatusPane3);
  setStatusBar(RzStatusBar1);
}

void TMainForm::FlashStatus(const QString& text) {
  // The exit sequence's text stays until the end.
  if (exiting_) return;
  RzStatusPane2->setText(text);
  // Starting a running timer begins the 1500 ms anew: a second flash 1000 ms after the first is
  // cleared at 2500 ms, not at 1500.
  flashTimer_->start(1500);
}

void TMainForm::ShowRunStatus(const QString& text) {
  // A flash still running would empty the pane under the new text.
  flashTimer_->stop();
  RzStatusPane2->setText(text);
}

// The pane is looked up through Log() at each call, so ResultPanes must have been built by then.
void TMainForm::AppendLog(const QString& entry) { Log()->appendEntry(entry); }
void TMainForm::AppendLogBatch(const QStringList& entries) { Log()->appendEntries(entries); }

}  // namespace quillmox::gui
