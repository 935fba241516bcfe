#include "gui/app/MainForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "core/app/IniFile.h"
#include "core/request/CookieJar.h"
#include "gui/app/ChangeLogDelegate.h"
#include "gui/app/Look.h"
#include "gui/app/PercentSplitter.h"
#include "gui/app/Shell.h"
#include "gui/pane/TextPane.h"
#include "gui/records/ConstantsPage.h"
#include "gui/records/SavedRecordsPanel.h"

namespace quillmox::gui {
namespace {

constexpr int kClientWidth = 774;
constexpr int kClientHeight = 682;

// The tab widget takes ownership of the page, and tabs stand in the order of the calls. Captions
// go through UTF-8 because some hold Chinese text.
QWidget* NewPage(QTabWidget* pages, const char* objectName, const char* caption) {
  auto* page = new QWidget;
  page->setObjectName(QString::fromLatin1(objectName));
  pages->addTab(page, QString::fromUtf8(caption));
  return page;
}

// The pane has no parent until the caller adds it to a splitter or layout. Its scroll bar is shown
// at all times, so the text width does not jump when the log outgrows the pane.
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

TMainForm::TMainForm(TMainFormOptions options)
    : trayAvailable_(options.TrayAvailable.value_or(QSystemTrayIcon::isSystemTrayAvailable())) {
  Services.ProgramDirectory = std::move(options.ProgramDirectory);
  Services.Shell = std::move(options.Shell);
  Services.FlashStatus = [this](const QString& text) { FlashStatus(text); };
  Services.AppendLog = [this](const QString& entry) { AppendLog(entry); };
  SubmitRuns = MakeSubmitRuns();
  // The style before the first widget: installed later, it would polish every widget again.
  InstallBalloonHints();
  setObjectName(QStringLiteral("MainForm"));
  BuildWindow();
  RunStartupSequence();
}

// Defined here and not in the header, where the ini file and cookie jar types are only declared:
// their unique_ptr members need the complete types to delete them.
TMainForm::~TMainForm() = default;

void TMainForm::BuildWindow() {
  setWindowTitle(QString::fromUtf8(kApplicationTitle));
  // Set before the pages exist, so that they inherit it once they are placed in the window.
  setFont(BaseFont());
  flashTimer_ = new QTimer(this);
  flashTimer_->setSingleShot(true);
  // The status pane is made later, by BuildStatusBar. That works because the callback reads the
  // member when the timer fires, not when it is connected.
  connect(flashTimer_, &QTimer::timeout, this, Guarded([this] { RzStatusPane2->clear(); }));

  RzPageControl1 = new QTabWidget;
  RzPageControl1->setObjectName(QStringLiteral("RzPageControl1"));
  // On the tab bars alone: a style sheet on the page controls would restyle every widget inside.
  RzPageControl1->tabBar()->setStyleSheet(
      QStringLiteral("QTabBar::tab { height: 20px; } QTabBar::tab:selected { color: red; }"));
  setCentralWidget(RzPageControl1);
  TabSheet2 = NewPage(RzPageControl1, "TabSheet2", " HTTP/S");
  TabSheet3 = NewPage(RzPageControl1, "TabSheet3", " 更新日志");

  // The page builders lay out TabSheet2 and TabSheet3, so both must exist by now. The window is
  // sized after all four builders, when its minimum size counts their contents.
  BuildHttpPage();
  BuildChangeLogPage();
  BuildStatusBar();
  BuildTray();

  // The documented size, or wider where the pages' contents need it (the lists show their whole text).
  resize(std::max(kClientWidth, minimumSizeHint().width()), std::max(kClientHeight, minimumSizeHint().height()));
  // Without a screen the position is left to the system. With 1920 × 1040 available at the origin,
  // a window of 774 × 682 goes to (573, 179).
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(0, 0), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}

void TMainForm::BuildHttpPage() {
  auto* page = new QVBoxLayout(TabSheet2);
  page->setContentsMargins(3, 3, 3, 3);
  page->setSpacing(4);

  auto* top = new QHBoxLayout;
  top->setSpacing(4);
  // Extra height goes to the form's parameter box and to the panes, two parts to three.
  page->addLayout(top, 2);

  RzPageControl24 = new QTabWidget;
  RzPageControl24->setObjectName(QStringLiteral("RzPageControl24"));
  RzPageControl24->tabBar()->setStyleSheet(
      QStringLiteral("QTabBar::tab { height: 18px; } QTabBar::tab:selected { color: red; }"));
  TabSheet50 = NewPage(RzPageControl24, "TabSheet50", " 基础篇");
  TabSheet134 = NewPage(RzPageControl24, "TabSheet134", " Cookie篇");
  TabSheet4 = NewPage(RzPageControl24, "TabSheet4", " 数学篇");
  TabSheet1 = NewPage(RzPageControl24, "TabSheet1", " 设置篇");
  top->addWidget(RzPageControl24, 1);

  SavedRecords = new TSavedRecordsPanel(Services, *this, this);
  top->addWidget(SavedRecords->ListView139);

  auto* notes = new QVBoxLayout;
  notes->setContentsMargins(2, 12, 0, 0);
  Label339 = new QLabel(QStringLiteral("「内置参数注释」"));
  Label339->setObjectName(QStringLiteral("Label339"));
  QFont bold = Label339->font();
  bold.setBold(true);
  Label339->setFont(bold);
  Memo40 = new QPlainTextEdit;
  Memo40->setObjectName(QStringLiteral("Memo40"));
  Memo40->setAccessibleName(QStringLiteral("内置参数注释"));
  Memo40->setReadOnly(true);
  Memo40->setLineWrapMode(QPlainTextEdit::NoWrap);
  SetBaseColor(Memo40, kTipYellow);
  SetTextColor(Memo40, kMaroon);
  notes->addWidget(Label339);
  notes->addWidget(Memo40, 1);
  auto* stamp = new QHBoxLayout;
  Edit48 = new QLineEdit;
  Edit48->setObjectName(QStringLiteral("Edit48"));
  Edit48->setAccessibleName(QStringLiteral("时间戳"));
  SetHint(Edit48, QStringLiteral("请输入10或13位时间戳值"));
  Label3 = new QLabel;
  Label3->setObjectName(QStringLiteral("Label3"));
  Label3->setMinimumWidth(24);
  stamp->addWidget(Edit48, 1);
  stamp->addWidget(Label3);
  notes->addLayout(stamp);
  auto* notesBox = new QWidget;
  notesBox->setLayout(notes);
  notesBox->setFixedWidth(199);
  top->addWidget(notesBox);

  RzSplitter1 = new TPercentSplitter(0.54);
  RzSplitter1->setObjectName(QStringLiteral("RzSplitter1"));
  RzSplitter1->setHandleWidth(10);
  RzSplitter1->setChildrenCollapsible(false);
  Memo39 = NewResultPane("Memo39", "左侧结果");
  Memo41 = NewResultPane("Memo41", "右侧结果");
  RzSplitter1->addWidget(Memo39);
  RzSplitter1->addWidget(Memo41);
  page->addWidget(RzSplitter1, 3);

  BuildRequestForm();
  BuildSettingsPage();
  // "保存>>" stays on the form and saves through the saved-record panel.
  connect(Button280, &QPushButton::clicked, SavedRecords, Guarded([this] { SavedRecords->Button280Click(); }));
  SavedRecords->CopyAsCurl = [this](const TRequestFormValues& values) { CopyAsCurl(values); };
  BuildCurlCommands();
  // Made here, where its controls have always joined the window, so that the tab order stays;
  // its tab stands after the form's.
  ConstantsPage = new TConstantsPage(Services);
  RzPageControl24->insertTab(RzPageControl24->indexOf(TabSheet50) + 1, ConstantsPage, QStringLiteral("常量篇"));
  BuildCookiePage();
  BuildResultPaneTools();
  // 393 × 287 at least, more where the pages need it to show every control whole.
  RzPageControl24->setMinimumSize(RzPageControl24->minimumSizeHint().expandedTo(QSize(393, 287)));
}

void TMainForm::BuildChangeLogPage() {
  auto* layout = new QVBoxLayout(TabSheet3);
  layout->setContentsMargins(4, 4, 4, 4);
  RzListBox1 = new QListWidget;
  RzListBox1->setObjectName(QStringLiteral("RzListBox1"));
  RzListBox1->setAccessibleName(QStringLiteral("更新日志"));
  // The list does not own its delegate, so the parent given here is what deletes it.
  RzListBox1->setItemDelegate(new TChangeLogDelegate(RzListBox1));
  // The list measures one row and uses that size for the others, which fits the delegate's fixed
  // row height.
  RzListBox1->setUniformItemSizes(true);
  layout->addWidget(RzListBox1);
}

void TMainForm::BuildStatusBar() {
  RzStatusBar1 = new QStatusBar;
  RzStatusBar1->setObjectName(QStringLiteral("RzStatusBar1"));
  RzStatusBar1->setFixedHeight(19);
  RzStatusBar1->setSizeGripEnabled(false);
  RzStatusPane1 = new QLabel;
  RzStatusPane1->setObjectName(QStringLiteral("RzStatusPane1"));
  RzStatusPane1->setAccessibleName(QStringLiteral("版本"));
  RzStatusPane1->setFixedWidth(188);
  RzStatusPane2 = new QLabel;
  RzStatusPane2->setObjectName(QStringLiteral("RzStatusPane2"));
  RzStatusPane2->setAccessibleName(QStringLiteral("状态"));
  RzStatusPane2->setMinimumWidth(200);
  RzStatusPane3 = new QLabel(QStringLiteral("<a href=\"home\">Zarvelin 出品</a>"));
  RzStatusPane3->setObjectName(QStringLiteral("RzStatusPane3"));
  RzStatusPane3->setAccessibleName(QStringLiteral("Zarvelin 出品"));
  RzStatusPane3->setFixedWidth(150);
  RzStatusPane3->setAlignment(Qt::AlignCenter);
  RzStatusPane3->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  // The label does not open links itself; "home" is only a placeholder target, and the click ends
  // in MenuItem3Click.
  connect(RzStatusPane3, &QLabel::linkActivated, this, Guarded([this] { MenuItem3Click(); }));
  RzStatusBar1->addWidget(RzStatusPane1);
  RunProgressPane = new QLabel;
  RunProgressPane->setObjectName(QStringLiteral("RunProgressPane"));
  RunProgressPane->setAccessibleName(QStringLiteral("进度"));
  // Hidden before it joins the bar, which would otherwise show it.
  RunProgressPane->hide();
  RzStatusBar1->addWidget(RzStatusPane2, 1);
  RzStatusBar1->addPermanentWidget(RunProgressPane);
  RzStatusBar1->addPermanentWidget(RzStatusPane3);
  setStatusBar(RzStatusBar1);
}

void TMainForm::FlashStatus(const QString& text) {
  // The exit sequence's text stays until the end.
  if (exiting_) return;
  RzStatusPane2->setText(text);
  // Starting a running timer begins the wait anew: a second text 1000 ms after the first is
  // cleared at 2500 ms, not at 1500.
  flashTimer_->start(1500);
}

}  // namespace quillmox::gui
