// The saved requests of Dve.ini in the list beside the request form.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QUrl>
#include <algorithm>

#include "core/app/IniFile.h"
#include "core/records/Records.h"
#include "core/text/AsciiCase.h"
#include "core/text/LineEnds.h"
#include "core/text/Trim.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/EventCallback.h"
#include "gui/app/Icons.h"
#include "gui/app/MainForm.h"
#include "gui/app/Shell.h"
#include "gui/app/VersionTexts.h"
#include "gui/records/LocaleSortedItem.h"
#include "gui/request/RequestFormPage.h"

namespace quillmox::gui {
namespace {

// The record's name as the file holds it, so that a name survives whatever its bytes are.
constexpr int kAnsiNameRole = Qt::UserRole + 1;

// Reads back the bytes NewRecordItem stored. Looking a record up by the visible text instead would
// fail for a name that does not survive the conversion to Unicode and back.
std::string RecordNameOf(const QTableWidgetItem* item) {
  const QByteArray bytes = item->data(kAnsiNameRole).toByteArray();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The item carries the name twice: as Unicode text for display and sorting, and as raw bytes for
// finding the record in Dve.ini.
QTableWidgetItem* NewRecordItem(const std::string& name) {
  auto* item = new TLocaleSortedItem(FromAnsi(name));
  item->setData(kAnsiNameRole, QByteArray(name.data(), static_cast<qsizetype>(name.size())));
  // One icon for all entries: making it per entry would dominate a long listing.
  static const QIcon icon = DocumentIcon();
  item->setIcon(icon);
  return item;
}

// Selects the item whose text equals the value, letter case ignored; none when no item does.
void SelectByText(QComboBox* box, const std::string& value) {
  // The loop ends at the first match. Without one, found stays -1, which clears the box's current
  // item instead of leaving the previous record's choice standing.
  int found = -1;
  for (int i = 0; i < box->count() && found < 0; ++i) {
    if (text::EqualsNoCase(ToAnsi(box->itemText(i)), value)) found = i;
  }
  box->setCurrentIndex(found);
}

// A pane holds line breaks as LF; a text from the file may carry CR LF.
QString MemoText(const std::string& ansi) {
  QString text = FromAnsi(ansi);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

}  // namespace

// Builds the context menu and connects the list's events. ListView139 must exist already, because
// the connections and the first resize use it at once.
void TMainForm::BuildSavedRecordsList() {
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  D1 = PopupMenu1->addAction(QStringLiteral(" 删除[&D]"));
  D1->setObjectName(QStringLiteral("D1"));
  R1 = PopupMenu1->addAction(QStringLiteral(" 刷新[&R]"));
  R1->setObjectName(QStringLiteral("R1"));
  N2 = PopupMenu1->addSeparator();
  N2->setObjectName(QStringLiteral("N2"));
  N3 = PopupMenu1->addAction(QStringLiteral(" 打开配置文件[&C]"));
  N3->setObjectName(QStringLiteral("N3"));
  SetIconsWhenFirstShown(PopupMenu1, {{D1, StandardIcon(QStyle::SP_TrashIcon)},
                                      {R1, StandardIcon(QStyle::SP_BrowserReload)},
                                      {N3, StandardIcon(QStyle::SP_DialogOpenButton)}});

  ListView139->setContextMenuPolicy(Qt::CustomContextMenu);
  ListView139->setSortingEnabled(false);  // sorted by the program, never by a header click
  // The items are enabled or disabled just before the menu opens, so they match the selection of
  // that moment.
  connect(ListView139, &QWidget::customContextMenuRequested, this, Guarded([this] {
            PopupMenu1Popup();
            PopupMenu1->popup(QCursor::pos());
          }));
  connect(ListView139, &QTableWidget::doubleClicked, this, Guarded([this] { ListView139DblClick(); }));
  connect(D1, &QAction::triggered, this, Guarded([this] { D1Click(); }));
  connect(R1, &QAction::triggered, this, Guarded([this] { LoadDev(); }));
  connect(N3, &QAction::triggered, this, Guarded([this] { N3Click(); }));
  new TEventCallback(ListView139, QEvent::Resize, [this](QEvent*) { RunGuarded([this] { ListView139Resize(); }); });
  // Sets the column width now, without waiting for a first resize event.
  ListView139Resize();
}

void TMainForm::ListSavedRecords() { LoadDev(); }

void TMainForm::LoadDev() {
  // Messages are pumped while the list fills; a second listing, save or delete must not start
  // inside this one.
  if (recordsBusy_) return;
  recordsBusy_ = true;
  // The destructor runs on each way out, an exception included, so a failed read can leave neither
  // the list frozen nor the busy flag set.
  struct Done {
    TMainForm* form;
    ~Done() {
      form->ListView139->setUpdatesEnabled(true);
      form->recordsBusy_ = false;
    }
  } done{this};

  const std::vector<std::string> names = records::ReadRecordNames(*Services.DveIni);
  ListView139->setRowCount(0);
  ListView139->setUpdatesEnabled(false);
  QStringList captions;
  for (const std::string& name : names) captions << FromAnsi(name);
  // order[row] is the index in names of the record that belongs in that row. Captions c, a, b give
  // the order 1, 2, 0, so row 0 shows names[1]. Sorting indices keeps the raw names paired with
  // their captions.
  const std::vector<int> order = LocaleSortedOrder(captions);
  ListView139->setRowCount(static_cast<int>(names.size()));
  // The rows exist before their cells do, so item() can return null for a row this loop has not
  // reached yet.
  for (std::size_t row = 0; row < order.size(); ++row) {
    PumpMessages();
    ListView139->setItem(static_cast<int>(row), 0, NewRecordItem(names[static_cast<std::size_t>(order[row])]));
  }
}

// Saves the form under the trimmed name. The name is checked first, then a clash is put to the
// user, and only then are the other fields read and written; leaving early at any of these points
// keeps the file unchanged.
void TMainForm::Button280Click() {
  if (recordsBusy_) return;
  const std::string name = text::TrimControlsAndSpaces(ToAnsi(RequestForm->Edit49->text()));
  if (name.empty()) {
    ShowNotice(QStringLiteral("未填写保存名称"), NoticeIcon::Error, this);
    return;
  }
  // Set before the first PumpMessages, because a second click handled there would start another
  // save inside this one.
  recordsBusy_ = true;
  struct Done {
    bool& busy;
    ~Done() { busy = false; }
  } done{recordsBusy_};

  PumpMessages();
  bool exists = false;
  for (const std::string& existing : records::ReadRecordNames(*Services.DveIni)) {
    PumpMessages();
    // Letter case does not make a name new: with "Login" in the file, saving "login" asks about
    // overwriting.
    if (text::EqualsNoCase(existing, name)) {
      exists = true;
      break;
    }
  }
  if (exists) {
    QMessageBox box(QMessageBox::Warning, NoticeCaption(),
                    QStringLiteral("保存名称有重复！\n\n“确定”将覆盖；“取消”进行重命名。"),
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    // The question box runs its own event loop while recordsBusy_ is still set, so a refresh or
    // delete arriving meanwhile returns at once. On Cancel the guard object clears the flag.
    if (box.exec() != QMessageBox::Ok) return;
  }

  // The default goes into the form itself, ahead of the reads below, so the form and the saved
  // record show the same count. A field of blanks counts as empty too.
  if (RequestForm->Edit46->text().trimmed().isEmpty()) RequestForm->Edit46->setText(QStringLiteral("1"));
  records::RequestRecord record;
  record.Name = name;
  record.Method = ToAnsi(RequestForm->RzComboBox36->currentText());
  record.ContentType = ToAnsi(RequestForm->RzComboBox1->currentText());
  record.UserAgent = ToAnsi(RequestForm->Edit2->text());
  record.Url = ToAnsi(RequestForm->Edit44->text());
  record.Referer = ToAnsi(RequestForm->Edit45->text());
  record.Parameters = ToAnsi(RequestForm->Memo38->toPlainText());
  record.File = ToAnsi(RequestForm->Edit1->text());
  record.Repeat = ToAnsi(RequestForm->Edit46->text());
  // The pane gives line breaks as LF, while the headers are stored with CR LF; MemoText turns them
  // back when the record is loaded.
  record.Headers = text::WithCrLfLineEnds(ToAnsi(RequestForm->Memo42->toPlainText()));
  records::WriteRecord(*Services.DveIni, record);

  PumpMessages();
  // An overwritten record already has its row. A new one is appended and then sorted into place by
  // TLocaleSortedItem, which uses the same collator as LoadDev, so a later refresh does not
  // shuffle the list.
  if (!exists) {
    const int row = ListView139->rowCount();
    ListView139->insertRow(row);
    ListView139->setItem(row, 0, NewRecordItem(name));
    ListView139->sortItems(0, Qt::AscendingOrder);
  }
  FlashStatus(QStringLiteral("保存完毕！"));
}

// selectedItems() promises no row order, so the lowest row is searched for: items in rows 7, 2 and
// 5 give the name in row 2. An empty selection gives nullopt.
std::optional<std::string> TMainForm::FirstSelectedRecord() const {
  int first = -1;
  for (const QTableWidgetItem* item : ListView139->selectedItems()) {
    if (first < 0 || item->row() < first) first = item->row();
  }
  if (first < 0) return std::nullopt;
  return RecordNameOf(ListView139->item(first, 0));
}

// Loads the first selected record into the form, replacing each field, so what was typed there and
// not saved is lost.
void TMainForm::ListView139DblClick() {
  if (recordsBusy_) return;
  const std::optional<std::string> selected = FirstSelectedRecord();
  if (!selected) return;
  const std::string& name = *selected;
  RequestForm->Edit49->setText(FromAnsi(name));
  const records::RequestRecord record = records::ReadRecord(*Services.DveIni, name);
  SelectByText(RequestForm->RzComboBox36, record.Method);
  SelectByText(RequestForm->RzComboBox1, record.ContentType);
  RequestForm->Edit2->setText(FromAnsi(record.UserAgent));
  RequestForm->Edit44->setText(FromAnsi(record.Url));
  RequestForm->Edit45->setText(FromAnsi(record.Referer));
  RequestForm->Memo38->setPlainText(MemoText(record.Parameters));
  RequestForm->Edit1->setText(FromAnsi(record.File));
  RequestForm->Edit46->setText(FromAnsi(record.Repeat));
  RequestForm->Memo42->setPlainText(MemoText(record.Headers));
  // Runs the content type's change handler once the whole record is in place, whether or not the
  // selection above has changed.
  RequestForm->RzComboBox1Change();
}

void TMainForm::D1Click() {
  if (recordsBusy_) return;
  if (!Confirm(QStringLiteral("确定删除选中的项吗？"), this)) return;
  // Goes from the bottom up because removing a row shifts those below it: with rows 2 and 5
  // selected, removing 5 first leaves 2 where it was. Each record leaves the file before its row
  // leaves the list, so an erase that throws keeps that row and the ones above it.
  for (int row = ListView139->rowCount() - 1; row >= 0; --row) {
    QTableWidgetItem* item = ListView139->item(row, 0);
    if (item == nullptr || !item->isSelected()) continue;
    records::EraseRecord(*Services.DveIni, RecordNameOf(item));
    ListView139->removeRow(row);
  }
  FlashStatus(QStringLiteral("删除记录完毕。"));
}

void TMainForm::N3Click() {
  // OpenUrl may be unset, and then the click does nothing. The path is made a file URL, which also
  // takes care of characters a plain path could not carry in a URL.
  if (Services.Shell.OpenUrl)
    Services.Shell.OpenUrl(
        QUrl::fromLocalFile(QString::fromStdString(Services.DveIni->FileName().string())).toString());
}

// Each action first follows the selection, then those that work without one are switched on again.
// A new item that needs no selection has to be added to that second group.
void TMainForm::PopupMenu1Popup() {
  const bool selected = !ListView139->selectedItems().isEmpty();
  for (QAction* action : PopupMenu1->actions()) action->setEnabled(selected);
  R1->setEnabled(true);
  N3->setEnabled(true);
}

void TMainForm::ListView139Resize() {
  // A list 165 wide gets a column of 139; one narrower than 26 gets 0, since the difference would
  // be negative.
  ListView139->horizontalHeader()->resizeSection(0, std::max(0, ListView139->width() - 26));
}

}  // namespace quillmox::gui
