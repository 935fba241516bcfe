/*
 * Lists the stored sends under a row of filter fields and acts on the one selected. Refresh turns
 * the fields into a filter and hands it to the model with the store; picking a row reads the whole
 * entry and emits OpenCapture, while the buttons read it afresh and pass it to the window's hooks.
 * Reading goes through store_, opened on first need. Writing goes through a separate writer on the
 * same file, which SetWriting makes, shares through PublishWriter and lets go.
 */
#include "gui/history/HistoryPage.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <utility>

#include "core/request/Methods.h"
#include "core/text/AsciiCase.h"
#include "core/text/Trim.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/Shell.h"
#include "gui/history/HistoryModel.h"

namespace quillmox::gui {
namespace {

// The field's time, local; none when it is empty or unreadable.
std::optional<std::chrono::system_clock::time_point> TimeOfField(const QLineEdit& field) {
  const QString text = field.text().trimmed();
  if (text.isEmpty()) return std::nullopt;
  for (const QString& format :
       {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd HH:mm"), QStringLiteral("yyyy-MM-dd")}) {
    // The format has to fit the whole text: "2027-01-01 08:00" fails the first and is taken by the
    // second. A bare date gives the midnight that begins the day.
    const QDateTime time = QDateTime::fromString(text, format);
    if (time.isValid()) {
      return std::chrono::system_clock::time_point(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
    }
  }
  return std::nullopt;
}

// The send as it went out, as form values: the URL, the method, the body and the headers sent.
TRequestFormValues AsSentValues(const request::TSendCapture& capture) {
  TRequestFormValues values;
  values.Url = capture.Url;
  values.Method = capture.Method;
  values.Parameters = capture.RequestBody;
  // Emptied first, so that a send without a Content-Type header does not get the default of the
  // form values.
  values.ContentType.clear();
  // Taken from the stored form values, as it is not one of the headers looked at below.
  values.ParamCharset = capture.Request.ParamCharset;
  for (const request::TCapturedHeader& header : capture.RequestHeaders) {
    const std::string name = header.Name;
    // The session writes these itself from the URL and the body.
    if (text::EqualsNoCase(name, "Host") || text::EqualsNoCase(name, "Content-Length")) continue;
    if (text::EqualsNoCase(name, "User-Agent")) {
      values.UserAgent = header.Value;
    } else if (text::EqualsNoCase(name, "Content-Type")) {
      values.ContentType = header.Value;
    } else if (text::EqualsNoCase(name, "Referer")) {
      values.Referer = header.Value;
    } else {
      // CRLF goes between the lines and not after the last: "A: 1" and "B: 2" give "A: 1\r\nB: 2".
      // A name sent twice keeps both lines here, while for the three fields above the last value
      // wins.
      values.Headers += (values.Headers.empty() ? "" : "\r\n") + name + ": " + header.Value;
    }
  }
  return values;
}

}  // namespace

THistoryPage::THistoryPage(std::filesystem::path file, std::function<history::THistoryLimits()> limits,
                           THistoryHooks hooks, QWidget* parent)
    : QWidget(parent), file_(std::move(file)), limits_(std::move(limits)), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("TabSheetHistory"));
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(4, 4, 4, 4);
  page->setSpacing(4);
  // Makes the widgets that the layout takes below, so it has to come first.
  BuildFilterRow();
  auto* filters = new QHBoxLayout;
  filters->setSpacing(4);
  filters->addWidget(EditHistoryMatch, 2);
  filters->addWidget(ComboHistoryStatus);
  filters->addWidget(ComboHistoryMethod);
  filters->addWidget(EditHistorySince, 1);
  filters->addWidget(EditHistoryUntil, 1);
  filters->addWidget(ButtonHistoryQuery);
  page->addLayout(filters);

  model_ = new THistoryModel(this);
  TableHistory = new QTableView;
  TableHistory->setObjectName(QStringLiteral("TableHistory"));
  TableHistory->setAccessibleName(QStringLiteral("历史"));
  TableHistory->setModel(model_);
  TableHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
  TableHistory->setSelectionMode(QAbstractItemView::SingleSelection);
  TableHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TableHistory->verticalHeader()->hide();
  TableHistory->verticalHeader()->setDefaultSectionSize(18);
  TableHistory->horizontalHeader()->setStretchLastSection(false);
  TableHistory->horizontalHeader()->setSectionResizeMode(THistoryModel::Url, QHeaderView::Stretch);
  for (const int column : {THistoryModel::Time, THistoryModel::Method, THistoryModel::Status}) {
    TableHistory->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  }
  page->addWidget(TableHistory, 1);
  // Connected after setModel, which gives the table a new selection model; a connection made
  // earlier would not be to this one.
  connect(TableHistory->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          Guarded([this] { SelectionChanged(); }));
  // A double click on the row that is already current changes no row, so the signal above would
  // not open it again.
  connect(TableHistory, &QTableView::doubleClicked, this, Guarded([this] { SelectionChanged(); }));

  BuildActions();
  auto* actions = new QHBoxLayout;
  actions->setSpacing(4);
  for (QPushButton* button :
       {ButtonHistoryResend, ButtonHistorySave, ButtonHistoryCurl, ButtonHistoryDelete, ButtonHistoryClear}) {
    actions->addWidget(button);
  }
  actions->addStretch(1);
  page->addLayout(actions);
}

// The workers' link keeps its own hold on the writer: it may outlive the page and the runs that
// the window ends after its pages, and writes what they hand it before it goes.
THistoryPage::~THistoryPage() = default;

void THistoryPage::BuildFilterRow() {
  EditHistoryMatch = new QLineEdit;
  EditHistoryMatch->setObjectName(QStringLiteral("EditHistoryMatch"));
  EditHistoryMatch->setPlaceholderText(QStringLiteral("URL包含"));
  EditHistoryMatch->setAccessibleName(QStringLiteral("URL包含"));
  ComboHistoryStatus = new QComboBox;
  ComboHistoryStatus->setObjectName(QStringLiteral("ComboHistoryStatus"));
  ComboHistoryStatus->setAccessibleName(QStringLiteral("状态"));
  // The order is that of kClasses in Filter, which is indexed by the position in this list.
  ComboHistoryStatus->addItems({QStringLiteral("全部"), QStringLiteral("2xx"), QStringLiteral("3xx"),
                                QStringLiteral("4xx"), QStringLiteral("5xx"), QStringLiteral("失败")});
  ComboHistoryMethod = new QComboBox;
  ComboHistoryMethod->setObjectName(QStringLiteral("ComboHistoryMethod"));
  ComboHistoryMethod->setAccessibleName(QStringLiteral("提交动作"));
  // Position 0 means no filter by method; Filter tests for it.
  ComboHistoryMethod->addItem(QStringLiteral("全部"));
  for (const request::TRequestMethod& method : request::kRequestMethods) {
    ComboHistoryMethod->addItem(QString::fromLatin1(method.Name.data(), static_cast<qsizetype>(method.Name.size())));
  }
  EditHistorySince = new QLineEdit;
  EditHistorySince->setObjectName(QStringLiteral("EditHistorySince"));
  EditHistorySince->setPlaceholderText(QStringLiteral("从 2027-01-01 08:00"));
  EditHistorySince->setAccessibleName(QStringLiteral("从"));
  EditHistoryUntil = new QLineEdit;
  EditHistoryUntil->setObjectName(QStringLiteral("EditHistoryUntil"));
  EditHistoryUntil->setPlaceholderText(QStringLiteral("到"));
  EditHistoryUntil->setAccessibleName(QStringLiteral("到"));
  ButtonHistoryQuery = new QPushButton(QStringLiteral("查询"));
  ButtonHistoryQuery->setObjectName(QStringLiteral("ButtonHistoryQuery"));
  connect(ButtonHistoryQuery, &QPushButton::clicked, this, Guarded([this] { Refresh(); }));
  for (QLineEdit* field : {EditHistoryMatch, EditHistorySince, EditHistoryUntil}) {
    connect(field, &QLineEdit::returnPressed, this, Guarded([this] { Refresh(); }));
  }
  for (QComboBox* list : {ComboHistoryStatus, ComboHistoryMethod}) {
    // activated comes only from the user's choice, also when the same entry is chosen again, and
    // not from changes made in code.
    connect(list, &QComboBox::activated, this, Guarded([this] { Refresh(); }));
  }
}

void THistoryPage::BuildActions() {
  // Each button runs a member function of the page through Guarded; the pointer to it is captured
  // by value because the lambda outlives this call.
  const auto button = [this](const char* name, const QString& caption, void (THistoryPage::*click)()) {
    auto* made = new QPushButton(caption);
    made->setObjectName(QString::fromLatin1(name));
    connect(made, &QPushButton::clicked, this, Guarded([this, click] { (this->*click)(); }));
    return made;
  };
  ButtonHistoryResend = button("ButtonHistoryResend", QStringLiteral("重新发送"), &THistoryPage::ResendClick);
  ButtonHistorySave = button("ButtonHistorySave", QStringLiteral("保存为记录"), &THistoryPage::SaveClick);
  ButtonHistoryCurl = button("ButtonHistoryCurl", QStringLiteral("复制为curl"), &THistoryPage::CurlClick);
  ButtonHistoryDelete = button("ButtonHistoryDelete", QStringLiteral("删除"), &THistoryPage::DeleteClick);
  ButtonHistoryClear = button("ButtonHistoryClear", QStringLiteral("清空"), &THistoryPage::ClearClick);
}

void THistoryPage::SetWriting(bool on) {
  // Asked for the state it is already in, the page keeps its writer and publishes nothing.
  if (on == static_cast<bool>(writer_)) return;
  if (!on) {
    // Gives up only the page's share; the writer lives on while another holder has one.
    writer_.reset();
  } else {
    // Reports come on the writer's thread; the status bar takes them on the window's.
    QPointer<THistoryPage> page(this);
    // The limits are asked for here, so a change to them reaches the writer when writing is next
    // turned on.
    writer_ = std::make_shared<history::THistoryWriter>(file_, limits_(), [page](const std::string& text) {
      if (qApp == nullptr) return;
      QString shown = FromAnsi(text);
      // Posted to the application and not to the page, which may be destroyed on the window's
      // thread while the writer's thread is in this call. The QPointer is tested only once the
      // call runs on the window's thread.
      QMetaObject::invokeMethod(
          qApp,
          [page, shown] {
            if (page && page->hooks_.ShowStatus) page->hooks_.ShowStatus(shown);
          },
          Qt::QueuedConnection);
    });
  }
  // Also called with an empty pointer when writing goes off, so that the receiver drops its share.
  if (hooks_.PublishWriter) hooks_.PublishWriter(writer_);
}

void THistoryPage::FlushWriter() {
  if (writer_) writer_->Flush();
}

history::THistoryStore* THistoryPage::Store() {
  // Opened once and kept. If opening throws, store_ stays empty and the next call tries again. The
  // store's notice is shown only on opening.
  if (!store_) {
    store_ = std::make_unique<history::THistoryStore>(file_, limits_());
    if (!store_->Notice().empty() && hooks_.ShowStatus) hooks_.ShowStatus(FromAnsi(store_->Notice()));
  }
  return store_.get();
}

history::THistoryFilter THistoryPage::Filter() const {
  history::THistoryFilter filter;
  filter.UrlText = ToAnsi(EditHistoryMatch->text().trimmed());
  static constexpr history::TStatusClass kClasses[] = {
      history::TStatusClass::Any,         history::TStatusClass::Success,     history::TStatusClass::Redirect,
      history::TStatusClass::ClientError, history::TStatusClass::ServerError, history::TStatusClass::Failed};
  // A list without a current entry gives -1, which the clamp turns into 0, Any. Position 3, "4xx",
  // gives ClientError.
  filter.Status = kClasses[std::clamp(ComboHistoryStatus->currentIndex(), 0, 5)];
  if (ComboHistoryMethod->currentIndex() > 0) filter.Method = ToAnsi(ComboHistoryMethod->currentText());
  // A field that is empty or unreadable leaves its side of the range open. Until itself is not
  // included, so 2027-01-02 there takes sends up to the end of January 1.
  filter.Since = TimeOfField(*EditHistorySince);
  filter.Until = TimeOfField(*EditHistoryUntil);
  return filter;
}

void THistoryPage::Refresh() {
  // Looking at the page with the setting off makes no file.
  std::error_code ignored;
  // An open store, a writer or a file on disk is each enough to go on. A failed check of the file
  // counts as no file, without an exception.
  if (!store_ && !writer_ && !std::filesystem::exists(file_, ignored)) {
    model_->Show(nullptr, {});
    return;
  }
  model_->Show(Store(), Filter());
}

void THistoryPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Read again on every showing, so that sends stored while the page was hidden appear.
  RunGuarded([this] { Refresh(); });
}

std::shared_ptr<const request::TSendCapture> THistoryPage::CaptureAt(int row) {
  const std::int64_t id = model_->IdAt(row);
  if (id == 0) return nullptr;
  // The model can be behind the store: the id may belong to an entry deleted since the list was
  // read, and then nothing is returned.
  std::optional<history::THistoryEntry> entry = Store()->Get(id);
  if (!entry) return nullptr;
  return std::make_shared<const request::TSendCapture>(std::move(entry->Capture));
}

std::optional<history::THistoryEntry> THistoryPage::SelectedEntry() {
  // Without a current row the index is invalid and its row is -1, for which IdAt gives 0. Unlike
  // CaptureAt, this tells the user why there is no entry.
  const std::int64_t id = model_->IdAt(TableHistory->currentIndex().row());
  if (id == 0) {
    ShowNotice(QStringLiteral("请先选择一条历史"), NoticeIcon::Error, window());
    return std::nullopt;
  }
  std::optional<history::THistoryEntry> entry = Store()->Get(id);
  if (!entry) ShowNotice(QStringLiteral("该历史已不存在"), NoticeIcon::Error, window());
  return entry;
}

void THistoryPage::SelectionChanged() {
  // Without a row or an entry nothing is emitted.
  if (std::shared_ptr<const request::TSendCapture> capture = CaptureAt(TableHistory->currentIndex().row())) {
    emit OpenCapture(std::move(capture));
  }
}

void THistoryPage::ResendClick() {
  if (const std::optional<history::THistoryEntry> entry = SelectedEntry()) {
    // Passes the form values kept with the send, where CurlClick builds its values from the URL,
    // body and headers that went out.
    if (hooks_.Resend) hooks_.Resend(entry->Capture.Request);
  }
}

void THistoryPage::SaveClick() {
  const std::optional<history::THistoryEntry> entry = SelectedEntry();
  if (!entry) return;
  bool ok = false;
  const QString name = QInputDialog::getText(window(), QStringLiteral("保存为记录"), QStringLiteral("保存名称："),
                                             QLineEdit::Normal, {}, &ok);
  // ok tells a cancelled dialog from an empty name; an empty name goes on to the hook.
  if (!ok) return;
  // A copy, so that the new name does not touch the entry read from the store.
  TRequestFormValues values = entry->Capture.Request;
  values.Name = text::TrimControlsAndSpaces(ToAnsi(name));
  if (hooks_.SaveAsRecord) hooks_.SaveAsRecord(values);
}

void THistoryPage::CurlClick() {
  if (const std::optional<history::THistoryEntry> entry = SelectedEntry()) {
    if (hooks_.CopyAsCurl) hooks_.CopyAsCurl(AsSentValues(entry->Capture));
  }
}

void THistoryPage::DeleteClick() {
  const std::int64_t id = model_->IdAt(TableHistory->currentIndex().row());
  // Nothing selected is passed over without a notice, unlike in the other actions on a row.
  if (id == 0) return;
  Store()->Delete(id);
  // Reads the list from its first page again, as the model has no removal of single rows.
  Refresh();
}

void THistoryPage::ClearClick() {
  if (!Confirm(QStringLiteral("清空全部历史？"), window())) return;
  Store()->Clear();
  Refresh();
}

}  // namespace quillmox::gui
