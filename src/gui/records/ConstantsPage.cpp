/*
 * Shows the constants of Config.ini in a table and writes each edit back as soon as it is
 * committed. A double click remembers the row's name and value and lays one of two line edits over
 * the cell; Enter or a loss of focus then commits it to the table and the file. The remembered
 * name is the key under which the file is changed, so it must follow each rename. The name cell of
 * the edited row is held by pointer, which survives sorting but not the removal of its row.
 */
#include "gui/records/ConstantsPage.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/app/IniFile.h"
#include "core/records/Constants.h"
#include "core/text/AsciiCase.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/EventCallback.h"
#include "gui/app/Icons.h"
#include "gui/app/Look.h"
#include "gui/app/Shell.h"
#include "gui/app/WindowServices.h"
#include "gui/records/LocaleSortedItem.h"
#include "gui/records/SessionValuesBox.h"

namespace quillmox::gui {
namespace {

// The example row that LoadConstants shows when the file has no constants.
constexpr const char* kDefaultConstantName = "#tel#";
constexpr const char* kDefaultConstantValue = "13912345678";
constexpr const char* kNewConstantName = "#New#";

// Sorting the table compares the items through their own operator, so a cell must be of this class
// to take part in the locale's order.
QTableWidgetItem* NewCell(const QString& text) {
  auto* item = new TLocaleSortedItem(text);
  item->setForeground(kNavy);
  return item;
}

// The editor starts hidden, and that matters: the commit methods and PlaceConstantEditors take a
// hidden editor as one not in use.
QLineEdit* NewCellEditor(const char* objectName, const char* accessibleName, QWidget* parent) {
  auto* editor = new QLineEdit(parent);
  editor->setObjectName(QString::fromLatin1(objectName));
  editor->setAccessibleName(QString::fromUtf8(accessibleName));
  editor->hide();
  return editor;
}

}  // namespace

// Builds and connects the widgets but reads no constants; the table stays empty until
// LoadConstants runs.
TConstantsPage::TConstantsPage(TWindowServices& services, QWidget* parent) : QWidget(parent), services_(services) {
  setObjectName(QStringLiteral("TabSheet5"));
  ListView1 = new QTableWidget(0, 2);
  ListView1->setObjectName(QStringLiteral("ListView1"));
  ListView1->setAccessibleName(QStringLiteral("常量"));
  ListView1->setHorizontalHeaderLabels({QStringLiteral("变量名"), QStringLiteral("常量")});
  ListView1->horizontalHeader()->setStretchLastSection(false);
  ListView1->horizontalHeader()->resizeSection(0, 120);
  ListView1->horizontalHeader()->resizeSection(1, 140);
  ListView1->verticalHeader()->hide();
  ListView1->setShowGrid(true);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
  // The table's own editing stays off, because its cells are edited through LVEdit1 and LVEdit2,
  // which check the input and write the file.
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView1->setSortingEnabled(false);  // sorted by name by the program, never by a header click
  ListView1->setContextMenuPolicy(Qt::CustomContextMenu);

  Label1 = new QLabel(QStringLiteral("「变量名」必须以类似\"#123#\"这样的形式命名，才可在HTTP请求中起"));
  Label1->setObjectName(QStringLiteral("Label1"));
  Label15 = new QLabel(QStringLiteral("到与内置参数等同的效果，不可与内置参数重名。"));
  Label15->setObjectName(QStringLiteral("Label15"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->setSpacing(2);
  layout->addWidget(ListView1, 1);
  // A value saved into the table shows there at once; an editor open over the old rows closes.
  SessionValuesBox = new TSessionValuesBox(services_, [this] {
    LVEdit1->hide();
    LVEdit2->hide();
    editedNameCell_ = nullptr;
    LoadConstants();
  });
  layout->addWidget(SessionValuesBox);
  layout->addWidget(Label1);
  layout->addWidget(Label15);

  // The editors float over the table's cells; they are children of the page, not of the layout.
  LVEdit1 = NewCellEditor("LVEdit1", "变量名编辑", this);
  LVEdit2 = NewCellEditor("LVEdit2", "常量编辑", this);

  PopCons = new QMenu(this);
  PopCons->setObjectName(QStringLiteral("PopCons"));
  N8 = PopCons->addAction(QStringLiteral(" 新增常量[&N]"));
  N8->setObjectName(QStringLiteral("N8"));
  D2 = PopCons->addAction(QStringLiteral(" 删除常量[&D]"));
  D2->setObjectName(QStringLiteral("D2"));
  SetIconsWhenFirstShown(
      PopCons, {{N8, StandardIcon(QStyle::SP_FileDialogNewFolder)}, {D2, StandardIcon(QStyle::SP_TrashIcon)}});

  // The items are enabled or disabled before the menu opens, so they match the selection at that
  // moment.
  connect(ListView1, &QWidget::customContextMenuRequested, this, Guarded([this] {
            PopConsPopup();
            PopCons->popup(QCursor::pos());
          }));
  connect(ListView1, &QTableWidget::doubleClicked, this, [this](const QModelIndex& index) {
    RunGuarded([this, index] { ListView1DblClick(index.row(), index.column()); });
  });
  connect(N8, &QAction::triggered, this, Guarded([this] { N8Click(); }));
  connect(D2, &QAction::triggered, this, Guarded([this] { D2Click(); }));
  connect(LVEdit1, &QLineEdit::returnPressed, this, Guarded([this] { LVEdit1Exit(); }));
  connect(LVEdit2, &QLineEdit::returnPressed, this, Guarded([this] { LVEdit2Exit(); }));
  // Leaving an editor commits it; a message box taking the focus is not leaving it.
  for (QLineEdit* editor : {LVEdit1, LVEdit2}) {
    // Enter and the loss of focus may both arrive for one edit. The first commit hides the editor,
    // and the second finds it hidden and does nothing.
    new TEventCallback(editor, QEvent::FocusOut, [this, editor](QEvent* event) {
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
      // Switching to another window or opening the editor's own context menu keeps the edit open.
      if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
      RunGuarded([this, editor] { editor == LVEdit1 ? LVEdit1Exit() : LVEdit2Exit(); });
    });
  }
  // The editor follows its cell when the table scrolls or its columns change width.
  const auto follow = [this] { PlaceConstantEditors(); };
  connect(ListView1->verticalScrollBar(), &QScrollBar::valueChanged, this, follow);
  connect(ListView1->horizontalScrollBar(), &QScrollBar::valueChanged, this, follow);
  connect(ListView1->horizontalHeader(), &QHeaderView::sectionResized, this, follow);
}

void TConstantsPage::LoadConstantsTable() { LoadConstants(); }

// Rebuilds the whole table from the file. Dropping the rows deletes their items, so an open editor
// must be closed and editedNameCell_ cleared beforehand, as the callback of SessionValuesBox does.
void TConstantsPage::LoadConstants() {
  const std::vector<records::Constant> constants = records::ReadConstants(*services_.ConfigIni);
  ListView1->setRowCount(0);
  if (constants.empty()) {
    // Shown only; it reaches the file when one of its cells is committed.
    ListView1->insertRow(0);
    ListView1->setItem(0, 0, NewCell(QString::fromUtf8(kDefaultConstantName)));
    ListView1->setItem(0, 1, NewCell(QString::fromUtf8(kDefaultConstantValue)));
    return;
  }
  ListView1->setUpdatesEnabled(false);
  QStringList names;
  for (const records::Constant& constant : constants) names << FromAnsi(constant.Name);
  // Each entry is an index into constants: the names {"b", "a"} give {1, 0}, so row 0 shows
  // constants[1]. Name and value are both taken through that index and stay together.
  const std::vector<int> order = LocaleSortedOrder(names);
  ListView1->setRowCount(static_cast<int>(constants.size()));
  for (std::size_t row = 0; row < order.size(); ++row) {
    PumpMessages();
    const auto i = static_cast<std::size_t>(order[row]);
    ListView1->setItem(static_cast<int>(row), 0, NewCell(names[static_cast<qsizetype>(i)]));
    ListView1->setItem(static_cast<int>(row), 1, NewCell(FromAnsi(constants[i].Value)));
  }
  ListView1->setUpdatesEnabled(true);
}

void TConstantsPage::PlaceConstantEditors() {
  for (QLineEdit* editor : {LVEdit1, LVEdit2}) {
    if (!editor->isVisible() || editedNameCell_ == nullptr) continue;
    const int column = editor == LVEdit1 ? 0 : 1;
    // The row is asked from the item each time, since sorting may have moved it.
    QTableWidgetItem* cell = ListView1->item(editedNameCell_->row(), column);
    if (cell == nullptr) continue;
    const QRect rect = ListView1->visualItemRect(cell);
    // The cell's rectangle is relative to the table's viewport while the editor is a child of the
    // page, so the corner has to be mapped.
    editor->setGeometry(QRect(ListView1->viewport()->mapTo(this, rect.topLeft()), rect.size()));
    editor->raise();
  }
}

void TConstantsPage::ListView1DblClick(int row, int column) {
  // Only columns 0 and 1 have an editor.
  if (ListView1->selectedItems().isEmpty() || row < 0 || column < 0 || column > 1) return;
  QTableWidgetItem* nameCell = ListView1->item(row, 0);
  QTableWidgetItem* valueCell = ListView1->item(row, 1);
  if (nameCell == nullptr || valueCell == nullptr) return;
  // A refused name edit still open ends with the next name edit.
  if (column == 0) LVEdit1->hide();
  // The commit methods need the state before the edit: the old name to find the entry in the file,
  // and the value to go along with a rename.
  rememberedName_ = ToAnsi(nameCell->text());
  rememberedValue_ = ToAnsi(valueCell->text());
  editedNameCell_ = nameCell;
  QLineEdit* editor = column == 0 ? LVEdit1 : LVEdit2;
  editor->setText(column == 0 ? nameCell->text() : valueCell->text());
  // Shown before it is placed, because PlaceConstantEditors skips hidden editors.
  editor->show();
  PlaceConstantEditors();
  editor->setFocus(Qt::MouseFocusReason);
  editor->selectAll();
}

// Commits a new name: it is checked against the other rows and the rules for stored names, then
// goes into the table and the file. A refused name leaves the editor open and the file unchanged.
void TConstantsPage::LVEdit1Exit() {
  // A notice or the hiding of the editor can take the focus and call this again;
  // committingConstant_ stops that inner call.
  if (!LVEdit1->isVisible() || committingConstant_ || editedNameCell_ == nullptr) return;
  committingConstant_ = true;
  // Lowers the flag on every way out, exceptions included; a flag left up would block all later
  // commits.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{committingConstant_};

  const std::string name = ToAnsi(LVEdit1->text());
  bool duplicate = false;
  for (int row = 0; row < ListView1->rowCount() && !duplicate; ++row) {
    const QTableWidgetItem* cell = ListView1->item(row, 0);
    // The edited cell itself is left out, so an unchanged name or a mere change of case is
    // accepted. Another row with "#TEL#" does refuse "#tel#".
    duplicate = cell != nullptr && cell != editedNameCell_ && text::EqualsNoCase(ToAnsi(cell->text()), name);
  }
  if (duplicate) {
    ShowNotice(QStringLiteral("存在相同的变量名！"), NoticeIcon::Information, window());
    LVEdit1->setFocus(Qt::OtherFocusReason);
    return;
  }
  if (!records::IsStorableConstantName(name)) {
    ShowNotice(QStringLiteral("变量名不能为空，不能以空格、“[”或“;”开头或以空格结尾，也不能包含“=”或换行。"),
               NoticeIcon::Information, window());
    LVEdit1->setFocus(Qt::OtherFocusReason);
    return;
  }
  LVEdit1->hide();
  editedNameCell_->setText(FromAnsi(name));
  // The row may move here, but editedNameCell_ still points to the same item.
  ListView1->sortItems(0, Qt::AscendingOrder);
  // The remembered name is still the old one at this point. It is updated only afterwards, so that
  // a following value is written under the new name.
  records::RenameConstant(*services_.ConfigIni, rememberedName_, name, rememberedValue_);
  rememberedName_ = name;
}

// Commits a value under the remembered name. It shares committingConstant_ with LVEdit1Exit, so
// neither commit can start inside the other.
void TConstantsPage::LVEdit2Exit() {
  if (!LVEdit2->isVisible() || committingConstant_ || editedNameCell_ == nullptr) return;
  committingConstant_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{committingConstant_};

  if (!records::IsStorableConstantName(rememberedName_)) {
    // A name that was never stored (or never could be) is first given a storable one.
    LVEdit2->hide();
    ShowNotice(QStringLiteral("请先修改变量名：变量名不能为空，也不能包含“=”或换行。"), NoticeIcon::Information,
               window());
    return;
  }
  LVEdit2->hide();
  const QString value = LVEdit2->text();
  // The value cell is found through the name cell's present row, because a rename may have sorted
  // the row elsewhere since the editor opened.
  if (QTableWidgetItem* valueCell = ListView1->item(editedNameCell_->row(), 1)) valueCell->setText(value);
  rememberedValue_ = ToAnsi(value);
  records::WriteConstant(*services_.ConfigIni, rememberedName_, rememberedValue_);
}

// Adds the row to the table only; the file is not touched until one of its cells is committed.
void TConstantsPage::N8Click() {
  const int row = ListView1->rowCount();
  ListView1->insertRow(row);
  QTableWidgetItem* nameCell = NewCell(QString::fromUtf8(kNewConstantName));
  ListView1->setItem(row, 0, nameCell);
  // The empty cell is needed, as a double click on a row without a value item is ignored.
  ListView1->setItem(row, 1, NewCell(QString()));
  ListView1->sortItems(0, Qt::AscendingOrder);
  rememberedName_ = kNewConstantName;
  rememberedValue_.clear();
}

void TConstantsPage::D2Click() {
  const QList<QTableWidgetItem*> selected = ListView1->selectedItems();
  if (selected.isEmpty()) return;
  if (!Confirm(QStringLiteral("确定删除选中的项吗？"), window())) return;
  // Whole rows are selected, one at a time, so the first selected cell already tells the row.
  const int row = selected.front()->row();
  QTableWidgetItem* nameCell = ListView1->item(row, 0);
  // Removing the row deletes its items, so the pointer must be cleared and the editors hidden
  // first.
  if (nameCell == editedNameCell_) {
    LVEdit1->hide();
    LVEdit2->hide();
    editedNameCell_ = nullptr;
  }
  const std::string name = ToAnsi(nameCell->text());
  // A row whose name cannot be stored has no entry to delete and only leaves the table.
  if (records::IsStorableConstantName(name)) records::DeleteConstant(*services_.ConfigIni, name);
  ListView1->removeRow(row);
}

void TConstantsPage::PopConsPopup() {
  const bool selected = !ListView1->selectedItems().isEmpty();
  // Everything is set by the selection first, then adding is enabled again, as it needs none.
  for (QAction* action : PopCons->actions()) action->setEnabled(selected);
  N8->setEnabled(true);
}

}  // namespace quillmox::gui
