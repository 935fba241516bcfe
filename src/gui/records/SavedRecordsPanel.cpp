/*
 * Keeps a table of the record names in Dve.ini and carries out the commands of its context menu.
 * LoadDev fills the table; saving, loading, deleting, copying and running then go back to the file
 * by the name bytes stored in an item, as the table holds no other part of a record. Listing and
 * saving set busy_ while they pump messages, and the commands that would disturb them return while
 * it is set. Values pass to and from the request form through form_, while CopyAsCurl and
 * RunInOrder are callbacks that are skipped as long as they are unset.
 */
#include "gui/records/SavedRecordsPanel.h"

#include <QAction>
#include <QHeaderView>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QStyle>
#include <QTableWidget>
#include <QUrl>
#include <algorithm>
#include <string>
#include <vector>

#include "core/app/IniFile.h"
#include "core/records/Records.h"
#include "core/text/AsciiCase.h"
#include "core/text/Trim.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/EventCallback.h"
#include "gui/app/Icons.h"
#include "gui/app/Look.h"
#include "gui/app/Shell.h"
#include "gui/app/VersionTexts.h"
#include "gui/app/WindowServices.h"
#include "gui/records/LocaleSortedItem.h"

namespace quillmox::gui {
namespace {

// The record's name as the file holds it, so that a name survives whatever its bytes are.
constexpr int kAnsiNameRole = Qt::UserRole + 1;

// Gives the key for the record functions. The visible text is not used, because converting it back
// could yield other bytes than the file holds.
std::string RecordNameOf(const QTableWidgetItem* item) {
  const QByteArray bytes = item->data(kAnsiNameRole).toByteArray();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Text and sort order come from the Unicode form of the name, file access from the bytes kept
// under kAnsiNameRole; both are set here so that they cannot drift apart.
QTableWidgetItem* NewRecordItem(const std::string& name) {
  auto* item = new TLocaleSortedItem(FromAnsi(name));
  item->setData(kAnsiNameRole, QByteArray(name.data(), static_cast<qsizetype>(name.size())));
  // One icon for all entries: making it per entry would dominate a long listing.
  static const QIcon icon = DocumentIcon();
  item->setIcon(icon);
  return item;
}

// The table is made without a parent, so it belongs to whichever widget lays it out. Selecting
// whole rows, several at a time, is what lets deleting and running work on more than one record.
QTableWidget* NewRecordList() {
  auto* list = new QTableWidget(0, 1);
  list->setObjectName(QStringLiteral("ListView139"));
  list->setAccessibleName(QStringLiteral("保存的记录"));
  list->setHorizontalHeaderLabels({QStringLiteral("保存的记录")});
  list->horizontalHeader()->resizeSection(0, 140);
  list->verticalHeader()->hide();
  list->setShowGrid(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // 165 pixels at least; the window's spare width widens it with the form.
  list->setMinimumWidth(165);
  list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  SetHint(list, QStringLiteral("双击选中记录到左侧"));
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  list->setSortingEnabled(false);  // sorted by the program, never by a header click
  return list;
}

}  // namespace

// Makes the list before the menu, which is its child, and before the connections that use both.
// The services and the form are held by reference and must outlive the panel.
TSavedRecordsPanel::TSavedRecordsPanel(TWindowServices& services, IRequestFormAccess& form, QObject* parent)
    : QObject(parent), services_(services), form_(form) {
  setObjectName(QStringLiteral("SavedRecordsPanel"));
  ListView139 = NewRecordList();

  PopupMenu1 = new QMenu(ListView139);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  D1 = PopupMenu1->addAction(QStringLiteral(" 删除[&D]"));
  D1->setObjectName(QStringLiteral("D1"));
  R1 = PopupMenu1->addAction(QStringLiteral(" 刷新[&R]"));
  R1->setObjectName(QStringLiteral("R1"));
  N19 = PopupMenu1->addAction(QStringLiteral(" 按顺序运行所选[&Q]"));
  N19->setObjectName(QStringLiteral("N19"));
  N2 = PopupMenu1->addSeparator();
  N2->setObjectName(QStringLiteral("N2"));
  N3 = PopupMenu1->addAction(QStringLiteral(" 打开配置文件[&C]"));
  N3->setObjectName(QStringLiteral("N3"));
  N20 = PopupMenu1->addAction(QStringLiteral(" 导入HAR文件[&H]…"));
  N20->setObjectName(QStringLiteral("N20"));
  N17 = PopupMenu1->addSeparator();
  N17->setObjectName(QStringLiteral("N17"));
  N18 = PopupMenu1->addAction(QStringLiteral(" 复制为curl[&U]"));
  N18->setObjectName(QStringLiteral("N18"));
  SetIconsWhenFirstShown(PopupMenu1, {{D1, StandardIcon(QStyle::SP_TrashIcon)},
                                      {R1, StandardIcon(QStyle::SP_BrowserReload)},
                                      {N3, StandardIcon(QStyle::SP_DialogOpenButton)}});

  // PopupMenu1Popup has to come first, or the menu would open with the states of an earlier
  // selection.
  connect(ListView139, &QWidget::customContextMenuRequested, this, Guarded([this] {
            PopupMenu1Popup();
            PopupMenu1->popup(QCursor::pos());
          }));
  connect(ListView139, &QTableWidget::doubleClicked, this, Guarded([this] { ListView139DblClick(); }));
  connect(D1, &QAction::triggered, this, Guarded([this] { D1Click(); }));
  connect(R1, &QAction::triggered, this, Guarded([this] { LoadDev(); }));
  connect(N3, &QAction::triggered, this, Guarded([this] { N3Click(); }));
  connect(N20, &QAction::triggered, this, Guarded([this] { N20Click(); }));
  connect(N18, &QAction::triggered, this, Guarded([this] { N18Click(); }));
  connect(N19, &QAction::triggered, this, Guarded([this] { N19Click(); }));
  new TEventCallback(ListView139, QEvent::Resize, [this](QEvent*) { RunGuarded([this] { ListView139Resize(); }); });
  // Gives the column its width before any resize event has come.
  ListView139Resize();
}

// Looked up at each call, not stored: the list has no parent when the panel is built, and its
// window is known only after it has been laid out.
QWidget* TSavedRecordsPanel::Owner() const { return ListView139->window(); }

void TSavedRecordsPanel::ListSavedRecords() { LoadDev(); }

// Reads the names anew and rebuilds each row, so the selection is lost. While busy_ is set the
// call does nothing and is not made up for later.
void TSavedRecordsPanel::LoadDev() {
  if (busy_) return;
  busy_ = true;
  // Undoes both settings on each way out, also when reading the names throws; otherwise the panel
  // would refuse further commands.
  struct Done {
    TSavedRecordsPanel* panel;
    ~Done() {
      panel->ListView139->setUpdatesEnabled(true);
      panel->busy_ = false;
    }
  } done{this};

  const std::vector<std::string> names = records::ReadRecordNames(*services_.DveIni);
  ListView139->setRowCount(0);
  // Painting is held back while the rows fill, since the message pump in the loop would otherwise
  // repaint a half-filled list.
  ListView139->setUpdatesEnabled(false);
  QStringList captions;
  for (const std::string& name : names) captions << FromAnsi(name);
  const std::vector<int> order = LocaleSortedOrder(captions);
  ListView139->setRowCount(static_cast<int>(names.size()));
  for (std::size_t row = 0; row < order.size(); ++row) {
    PumpMessages();
    // Row numbers are positions in the sorted list, and order maps them to names. If the third
    // name sorts first, order[0] is 2 and row 0 gets names[2].
    ListView139->setItem(static_cast<int>(row), 0, NewRecordItem(names[static_cast<std::size_t>(order[row])]));
  }
}

// Saves the form as a record, asking first when the name is taken. The form is read twice: here
// for the name alone, and again after the question for the values to be stored.
void TSavedRecordsPanel::Button280Click() {
  if (busy_) return;
  const std::string name = text::TrimControlsAndSpaces(form_.ReadForm().Name);
  if (name.empty()) {
    ShowNotice(QStringLiteral("未填写保存名称"), NoticeIcon::Error, Owner());
    return;
  }
  // Must be set ahead of the first message pump, which can deliver another click on the same
  // button.
  busy_ = true;
  struct Done {
    bool& busy;
    ~Done() { busy = false; }
  } done{busy_};

  PumpMessages();
  bool exists = false;
  for (const std::string& existing : records::ReadRecordNames(*services_.DveIni)) {
    PumpMessages();
    // The comparison ignores letter case, so "Ping" clashes with a stored "ping".
    if (text::EqualsNoCase(existing, name)) {
      exists = true;
      break;
    }
  }
  if (exists) {
    QMessageBox box(QMessageBox::Warning, NoticeCaption(),
                    QStringLiteral("保存名称有重复！\n\n“确定”将覆盖；“取消”进行重命名。"),
                    QMessageBox::Ok | QMessageBox::Cancel, Owner());
    // busy_ remains set while the box is open, which keeps the other commands out of a save that
    // waits for its answer. Cancel returns with nothing written.
    if (box.exec() != QMessageBox::Ok) return;
  }

  // Comes before the second ReadForm, so that the record gets the filled-in count and not the
  // blank.
  form_.FillBlankRepeatCount();
  TRequestFormValues record = form_.ReadForm();
  // ReadForm gives the name as typed. The trimmed name is the one checked for a clash, so it must
  // also be the one written.
  record.Name = name;
  records::WriteRecord(*services_.DveIni, record);

  PumpMessages();
  // Overwriting keeps the existing row; another one would list the record twice until the next
  // refresh. A new row is added at the end and sorted in by the collator LoadDev uses.
  if (!exists) {
    const int row = ListView139->rowCount();
    ListView139->insertRow(row);
    ListView139->setItem(row, 0, NewRecordItem(name));
    ListView139->sortItems(0, Qt::AscendingOrder);
  }
  services_.FlashStatus(QStringLiteral("保存完毕！"));
}

// The smallest row number is searched for because the selection can come in the order of clicking.
// The row's own item then gives the name, or nullopt stands for no selection.
std::optional<std::string> TSavedRecordsPanel::FirstSelectedRecord() const {
  int first = -1;
  for (const QTableWidgetItem* item : ListView139->selectedItems()) {
    if (first < 0 || item->row() < first) first = item->row();
  }
  if (first < 0) return std::nullopt;
  return RecordNameOf(ListView139->item(first, 0));
}

// Reads the record from the file at the moment of the click, so a change made to Dve.ini since the
// last listing is picked up.
void TSavedRecordsPanel::ListView139DblClick() {
  if (busy_) return;
  const std::optional<std::string> selected = FirstSelectedRecord();
  if (!selected) return;
  form_.WriteForm(records::ReadRecord(*services_.DveIni, *selected));
}

// Collects first and changes afterwards: the names go to the file together, then the rows go from
// the list. If the write throws, the row loop is never reached.
void TSavedRecordsPanel::D1Click() {
  if (busy_) return;
  if (!Confirm(QStringLiteral("确定删除选中的项吗？"), Owner())) return;
  std::vector<std::string> names;
  std::vector<int> rows;
  for (int row = ListView139->rowCount() - 1; row >= 0; --row) {
    QTableWidgetItem* item = ListView139->item(row, 0);
    if (item == nullptr || !item->isSelected()) continue;
    names.push_back(RecordNameOf(item));
    rows.push_back(row);
  }
  // One write for all of them: a failed write leaves every record, in the file and in the list.
  records::EraseRecords(*services_.DveIni, names);
  // The rows were collected from the bottom up, for example 5 then 2, so removing one does not
  // shift those still to come.
  for (const int row : rows) ListView139->removeRow(row);
  services_.FlashStatus(QStringLiteral("删除记录完毕。"));
}

void TSavedRecordsPanel::N3Click() {
  // Without a handler set, the click is ignored.
  if (services_.Shell.OpenUrl)
    services_.Shell.OpenUrl(
        QUrl::fromLocalFile(QString::fromStdString(services_.DveIni->FileName().string())).toString());
}

void TSavedRecordsPanel::N18Click() {
  const std::optional<std::string> name = FirstSelectedRecord();
  if (!name) return;
  const TRequestFormValues record = records::ReadRecord(*services_.DveIni, *name);
  if (CopyAsCurl) CopyAsCurl(record);
}

// Walks the rows instead of the selected items, so the records run from top to bottom however they
// were clicked. All are read before RunInOrder gets them, so an error while reading starts no run.
void TSavedRecordsPanel::N19Click() {
  if (busy_ || !RunInOrder) return;
  std::vector<TRequestFormValues> selected;
  for (int row = 0; row < ListView139->rowCount(); ++row) {
    const QTableWidgetItem* item = ListView139->item(row, 0);
    if (item != nullptr && item->isSelected())
      selected.push_back(records::ReadRecord(*services_.DveIni, RecordNameOf(item)));
  }
  RunInOrder(selected);
}

void TSavedRecordsPanel::PopupMenu1Popup() {
  const bool selected = !ListView139->selectedItems().isEmpty();
  // Disables the whole menu when nothing is selected; the lines below switch back on what needs no
  // selection. Refreshing and importing must stay available, or an empty list could not be filled
  // from here.
  for (QAction* action : PopupMenu1->actions()) action->setEnabled(selected);
  R1->setEnabled(true);
  N3->setEnabled(true);
  N20->setEnabled(true);
}

void TSavedRecordsPanel::ListView139Resize() {
  // The column stays 26 pixels narrower than the list, and the lower bound of 0 covers a list
  // narrower than that.
  ListView139->horizontalHeader()->resizeSection(0, std::max(0, ListView139->width() - 26));
}

}  // namespace quillmox::gui
