#include "gui/response/ResponseView.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QThreadPool>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <exception>
#include <filesystem>

#include "core/app/AtomicFile.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/Look.h"
#include "gui/pane/TextPane.h"
#include "gui/response/HeaderTables.h"
#include "gui/response/JsonTree.h"
#include "gui/response/PhaseChart.h"
#include "gui/response/ResponseSummary.h"

namespace quillmox::gui {
namespace {

constexpr int kTextPage = 0;
constexpr int kTreePage = 1;
constexpr int kImagePage = 2;

constexpr TBodyMode kAllModes[] = {TBodyMode::Text, TBodyMode::Formatted, TBodyMode::Tree, TBodyMode::Image,
                                   TBodyMode::Hex};

QString DefaultSavePath(const QString& caption, const QString& suggestedName) {
  return QFileDialog::getSaveFileName(QApplication::activeWindow(), caption, suggestedName);
}

// The last segment of the URL's path, a name to offer when saving.
QString SuggestedName(const request::TSendCapture& capture, bool asText) {
  QString url = FromAnsi(capture.FinalUrl.empty() ? capture.Url : capture.FinalUrl);
  url = url.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0);
  QString name = url.section(QLatin1Char('/'), -1);
  if (name.isEmpty() || url.count(QLatin1Char('/')) < 3) name = QStringLiteral("response");
  return asText ? name + QStringLiteral(".txt") : name;
}

std::filesystem::path PathOf(const QString& path) {
  return std::filesystem::path(QFile::encodeName(path).toStdString());
}

}  // namespace

TResponseView::TResponseView(QWidget* parent)
    : QWidget(parent), ChooseSavePath(DefaultSavePath), cancel_(std::make_shared<std::atomic<bool>>(false)) {
  setObjectName(QStringLiteral("ResponseView"));
  setAccessibleName(QStringLiteral("响应"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(3);

  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  StatusLabel = new QLabel;
  StatusLabel->setObjectName(QStringLiteral("ResponseStatus"));
  QFont bold = StatusLabel->font();
  bold.setBold(true);
  StatusLabel->setFont(bold);
  top->addWidget(StatusLabel);
  SummaryLabel = new QLabel;
  SummaryLabel->setObjectName(QStringLiteral("ResponseSummary"));
  SummaryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long URL is cut by the label's width rather than widening the view.
  SummaryLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  top->addWidget(SummaryLabel, 1);
  layout->addLayout(top);
  HopsLabel = new QLabel;
  HopsLabel->setObjectName(QStringLiteral("ResponseHops"));
  HopsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
  HopsLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  HopsLabel->hide();
  layout->addWidget(HopsLabel);

  Tabs = new QTabWidget;
  Tabs->setObjectName(QStringLiteral("ResponseTabs"));
  layout->addWidget(Tabs, 1);
  BuildBodyTab();
  RequestHeaders = MakeHeaderTable(QStringLiteral("请求头"), {QStringLiteral("名称"), QStringLiteral("值")});
  Tabs->addTab(RequestHeaders, QStringLiteral("请求头"));
  AnswerHeaders = MakeHeaderTable(QStringLiteral("响应头"), {QStringLiteral("名称"), QStringLiteral("值")});
  Tabs->addTab(AnswerHeaders, QStringLiteral("响应头"));
  Cookies =
      MakeHeaderTable(QStringLiteral("Cookie"), {QStringLiteral("名称"), QStringLiteral("值"), QStringLiteral("属性")});
  Tabs->addTab(Cookies, QStringLiteral("Cookie"));
  PhaseChart = new TPhaseChart;
  Tabs->addTab(PhaseChart, QStringLiteral("耗时"));
  ShowNote(QStringLiteral("点击日志中的一次发送，在这里查看它的返回"));
}

TResponseView::~TResponseView() {
  cancel_->store(true);
  DropTree();
}

void TResponseView::BuildBodyTab() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);
  auto* bar = new QHBoxLayout;
  bar->setSpacing(2);
  modeGroup_ = new QButtonGroup(this);
  modeGroup_->setExclusive(true);
  for (const TBodyMode mode : kAllModes) {
    auto* button = new QToolButton;
    button->setText(BodyModeName(mode));
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->hide();
    modeGroup_->addButton(button, static_cast<int>(mode));
    ModeButtons[mode] = button;
    bar->addWidget(button);
  }
  connect(modeGroup_, &QButtonGroup::idClicked, this, [this](int id) { ShowMode(static_cast<TBodyMode>(id)); });
  bar->addStretch(1);
  ButtonSaveBody = new QToolButton;
  ButtonSaveBody->setText(QStringLiteral("保存"));
  ButtonSaveBody->setAccessibleName(QStringLiteral("保存正文"));
  ButtonSaveBody->setToolTip(QStringLiteral("按收到的原样保存正文的字节"));
  ButtonSaveText = new QToolButton;
  ButtonSaveText->setText(QStringLiteral("存为文本"));
  ButtonSaveText->setAccessibleName(QStringLiteral("保存为文本"));
  ButtonSaveText->setToolTip(QStringLiteral("按识别出的编码解码后，保存为 UTF-8 文本"));
  ButtonCopy = new QToolButton;
  ButtonCopy->setText(QStringLiteral("复制"));
  for (QToolButton* button : {ButtonSaveBody, ButtonSaveText, ButtonCopy}) {
    button->setAutoRaise(true);
    button->setEnabled(false);
    bar->addWidget(button);
  }
  connect(ButtonSaveBody, &QToolButton::clicked, this, [this] { SaveBody(false); });
  connect(ButtonSaveText, &QToolButton::clicked, this, [this] { SaveBody(true); });
  connect(ButtonCopy, &QToolButton::clicked, this, [this] { CopyBody(); });
  layout->addLayout(bar);
  BodyNote = new QLabel;
  BodyNote->setObjectName(QStringLiteral("ResponseBodyNote"));
  BodyNote->setWordWrap(true);
  SetTextColor(BodyNote, kMaroon);
  BodyNote->hide();
  layout->addWidget(BodyNote);

  BodyStack = new QStackedWidget;
  BodyPane = new TTextPane;
  BodyPane->setObjectName(QStringLiteral("ResponseBody"));
  BodyPane->setAccessibleName(QStringLiteral("正文"));
  BodyPane->setReadOnly(true);
  BodyPane->setFont(PaneFont());
  BodyStack->insertWidget(kTextPage, BodyPane);
  BodyTree = new QTreeView;
  BodyTree->setObjectName(QStringLiteral("ResponseTree"));
  BodyTree->setAccessibleName(QStringLiteral("正文的树"));
  BodyTree->setUniformRowHeights(true);
  BodyStack->insertWidget(kTreePage, BodyTree);
  BodyImageArea = new QScrollArea;
  BodyImage = new QLabel;
  BodyImage->setObjectName(QStringLiteral("ResponseImage"));
  BodyImage->setAlignment(Qt::AlignCenter);
  BodyImageArea->setWidget(BodyImage);
  BodyImageArea->setWidgetResizable(true);
  BodyStack->insertWidget(kImagePage, BodyImageArea);
  layout->addWidget(BodyStack, 1);
  Tabs->addTab(page, QStringLiteral("正文"));
}

void TResponseView::ShowNote(const QString& note) {
  cancel_->store(true);
  ++generation_;
  capture_.reset();
  facts_.reset();
  shownMode_.reset();
  StatusLabel->clear();
  SummaryLabel->setText(note);
  HopsLabel->hide();
  for (QTableWidget* table : {RequestHeaders, AnswerHeaders, Cookies}) table->setRowCount(0);
  PhaseChart->Clear();
  BodyPane->clear();
  BodyNote->hide();
  BodyImage->clear();
  DropTree();
  BodyStack->setCurrentIndex(kTextPage);
  ShowModeButtons();
  for (QToolButton* button : {ButtonSaveBody, ButtonSaveText, ButtonCopy}) button->setEnabled(false);
}

void TResponseView::ShowCapture(std::shared_ptr<const request::TSendCapture> capture) {
  if (!capture) {
    ShowNote(QString());
    return;
  }
  ShowNote(QString());
  capture_ = std::move(capture);
  const request::TSendCapture& shown = *capture_;
  StatusLabel->setText(OutcomeText(shown));
  SetTextColor(StatusLabel, OutcomeColor(OutcomeOf(shown)));
  SummaryLabel->setText(SummaryText(shown));
  SummaryLabel->setToolTip(FromAnsi(shown.StatusLine));
  HopsLabel->setText(HopsText(shown));
  HopsLabel->setVisible(!shown.Hops.empty());
  FillHeaderTable(*RequestHeaders, shown.RequestHeaders);
  FillHeaderTable(*AnswerHeaders, shown.AnswerHeaders);
  FillCookieTable(*Cookies, request::SetCookieValues(shown));
  PhaseChart->SetTimes(shown.Result.Times);
  const bool hasBody = shown.Body && shown.Body->Size() > 0;
  ButtonSaveBody->setEnabled(hasBody);
  ButtonSaveText->setEnabled(hasBody);
  ButtonCopy->setEnabled(hasBody);
  StartRendering(std::nullopt);
}

void TResponseView::ShowMode(TBodyMode mode) {
  if (!capture_ || !facts_ || shownMode_ == mode) return;
  StartRendering(mode);
}

void TResponseView::StartRendering(std::optional<TBodyMode> mode) {
  cancel_->store(true);
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  const std::uint64_t generation = ++generation_;
  QPointer<TResponseView> self(this);
  QThreadPool::globalInstance()->start([self, generation, capture = capture_, known = facts_, mode, cancel = cancel_] {
    TBodyFacts facts;
    TBodyRendering rendering;
    try {
      facts = known ? *known : ExamineBody(*capture);
      rendering = RenderBody(*capture, facts, mode.value_or(facts.Preferred), *cancel);
      rendering.Lines = rendering.Text.count(QLatin1Char('\n')) + 1;
    } catch (const std::exception& error) {
      rendering = TBodyRendering{};
      rendering.Note = QStringLiteral("正文无法读取：") + FromAnsi(error.what());
    }
    if (cancel->load()) return;
    QMetaObject::invokeMethod(
        qApp,
        [self, generation, facts = std::move(facts), rendering = std::move(rendering)]() mutable {
          if (self) self->TakeRendering(generation, std::move(facts), std::move(rendering));
        },
        Qt::QueuedConnection);
  });
}

void TResponseView::TakeRendering(std::uint64_t generation, TBodyFacts facts, TBodyRendering rendering) {
  if (generation != generation_) return;
  facts_ = std::move(facts);
  shownMode_ = rendering.Mode;
  BodyNote->setText(rendering.Note);
  BodyNote->setVisible(!rendering.Note.isEmpty());
  if (rendering.Mode == TBodyMode::Tree && rendering.Tree) {
    DropTree();
    BodyTree->setModel(new TJsonTreeModel(rendering.Tree, BodyTree));
    BodyTree->expandToDepth(0);
    BodyTree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    if (rendering.Tree->Cut) {
      BodyNote->setText(QStringLiteral("内容太多，树中只列出前 %1 项").arg(TJsonTree::kMaxNodes));
      BodyNote->show();
    }
    BodyStack->setCurrentIndex(kTreePage);
  } else if (rendering.Mode == TBodyMode::Image && !rendering.Image.isNull()) {
    BodyImage->setPixmap(QPixmap::fromImage(rendering.Image));
    BodyImage->setAccessibleDescription(
        QStringLiteral("%1 × %2 像素").arg(rendering.Image.width()).arg(rendering.Image.height()));
    BodyStack->setCurrentIndex(kImagePage);
  } else {
    BodyPane->setPlainText(rendering.Text, rendering.Lines);
    BodyStack->setCurrentIndex(kTextPage);
  }
  ShowModeButtons();
  emit bodyShown();
}

void TResponseView::ShowModeButtons() {
  for (const auto& [mode, button] : ModeButtons) {
    const bool offered = facts_ && std::find(facts_->Modes.begin(), facts_->Modes.end(), mode) != facts_->Modes.end();
    button->setVisible(offered && facts_->Modes.size() > 1);
    button->setChecked(shownMode_ == mode);
  }
}

void TResponseView::DropTree() {
  QAbstractItemModel* model = BodyTree->model();
  if (model == nullptr) return;
  BodyTree->setModel(nullptr);
  auto* treeModel = qobject_cast<TJsonTreeModel*>(model);
  std::shared_ptr<const TJsonTree> tree = treeModel != nullptr ? treeModel->ReleaseTree() : nullptr;
  delete model;
  // A big tree's nodes are freed on the pool, not while the window waits.
  if (tree) QThreadPool::globalInstance()->start([tree = std::move(tree)]() mutable { tree.reset(); });
}

void TResponseView::SaveBody(bool asText) {
  if (!capture_ || !capture_->Body) return;
  const QString path = ChooseSavePath(asText ? QStringLiteral("保存为文本") : QStringLiteral("保存正文"),
                                      SuggestedName(*capture_, asText));
  if (path.isEmpty()) return;
  QPointer<TResponseView> self(this);
  QThreadPool::globalInstance()->start([self, path, asText, capture = capture_, facts = facts_] {
    QString error;
    try {
      std::string bytes = capture->Body->All();
      if (asText) {
        const text::TCharsetChoice charset = facts ? facts->Charset : ExamineBody(*capture).Charset;
        bytes = DecodedBody(bytes, charset).toStdString();
      }
      app::WriteFileAtomically(PathOf(path), bytes, 0644);
    } catch (const std::exception& failure) {
      error = FromAnsi(failure.what());
    }
    QMetaObject::invokeMethod(
        qApp,
        [self, path, error] {
          if (!self) return;
          self->BodyNote->setText(error.isEmpty() ? QStringLiteral("已保存到 ") + path
                                                  : QStringLiteral("保存失败：") + error);
          self->BodyNote->show();
          emit self->bodySaved(path, error);
        },
        Qt::QueuedConnection);
  });
}

void TResponseView::CopyBody() {
  QString text;
  if (BodyStack->currentIndex() == kTreePage) {
    const QModelIndex current = BodyTree->currentIndex();
    if (current.isValid()) text = current.siblingAtColumn(1).data().toString();
  } else if (BodyStack->currentIndex() == kImagePage) {
    const QPixmap pixmap = BodyImage->pixmap();
    if (!pixmap.isNull()) QApplication::clipboard()->setPixmap(pixmap);
    return;
  } else {
    text = BodyPane->hasSelection() ? BodyPane->selectedText() : BodyPane->toPlainText();
  }
  if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

}  // namespace quillmox::gui
