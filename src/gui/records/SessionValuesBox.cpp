/*
 * Shows the values extracted during this session in a small table and writes a chosen one to
 * Config.ini as a constant. A timer runs while the box is visible and calls ShowSessionValues,
 * which rebuilds the rows when the session's generation number has changed. The cells are for
 * display and may be shortened, so saving takes the name bytes from the row and asks the session
 * for the value. After a save, the constantsSaved callback tells the owner of the box.
 */
#include "gui/records/SessionValuesBox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>
#include <string>

#include "core/app/IniFile.h"
#include "core/records/Constants.h"
#include "core/request/SessionValues.h"
#include "core/text/GbkBytes.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/Look.h"
#include "gui/app/Shell.h"
#include "gui/app/WindowServices.h"

namespace quillmox::gui {
namespace {

// A cell shows the start of a long value (a token of 1 MB would make every repaint slow); saving
// takes the whole value from the session.
constexpr std::size_t kShownBytes = 400;

QTableWidgetItem* NewCell(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setForeground(kNavy);
  return item;
}

// A value of 400 bytes is shown whole, one of 401 is cut and gets an ellipsis. The cut goes to a
// GBK character boundary, since half of a two-byte character would show as a wrong one.
QString ShownValue(const std::string& value) {
  if (value.size() <= kShownBytes) return FromAnsi(value);
  return FromAnsi(std::string_view(value).substr(0, text::GbkBoundaryAtOrAfter(value, 0, kShownBytes))) +
         QStringLiteral("…");
}

}  // namespace

// Builds the widgets and the timer but does not start it; that is left to showEvent, so a box that
// is never shown does no polling.
TSessionValuesBox::TSessionValuesBox(TWindowServices& services, std::function<void()> constantsSaved, QWidget* parent)
    : QWidget(parent), services_(services), constantsSaved_(std::move(constantsSaved)) {
  setObjectName(QStringLiteral("SessionValuesBox"));
  LabelSessionValues = new QLabel(QStringLiteral("本次提取的值（未保存）"));
  LabelSessionValues->setObjectName(QStringLiteral("LabelSessionValues"));
  StyleFormLabel(LabelSessionValues);
  SetHint(LabelSessionValues, QStringLiteral("请求的「提取」规则从返回中取得的值，优先于上面的常量，\r\n"
                                             "用于之后的每次请求；关闭程序即丢弃，除非存为常量。"));
  ListViewSession = new QTableWidget(0, 2);
  ListViewSession->setObjectName(QStringLiteral("ListViewSession"));
  ListViewSession->setAccessibleName(QStringLiteral("提取的值"));
  ListViewSession->setHorizontalHeaderLabels({QStringLiteral("变量名"), QStringLiteral("值")});
  ListViewSession->horizontalHeader()->resizeSection(0, 120);
  ListViewSession->horizontalHeader()->setStretchLastSection(true);
  ListViewSession->verticalHeader()->hide();
  ListViewSession->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListViewSession->setSelectionMode(QAbstractItemView::SingleSelection);
  ListViewSession->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LabelSessionValues->setBuddy(ListViewSession);
  // Two rows of one line show, more scroll: the constants above keep the page's height.
  ListViewSession->verticalHeader()->setDefaultSectionSize(ListViewSession->fontMetrics().lineSpacing() + 6);
  // Room for the header and two rows: with a line spacing of 14, a row is 20 high and the table is
  // the header plus 44.
  ListViewSession->setFixedHeight(ListViewSession->horizontalHeader()->sizeHint().height() +
                                  2 * ListViewSession->verticalHeader()->defaultSectionSize() + 4);
  ButtonSaveSessionValue = new QPushButton(QStringLiteral("存为常量"));
  ButtonSaveSessionValue->setObjectName(QStringLiteral("ButtonSaveSessionValue"));
  ButtonSaveSessionValue->setFixedSize(72, 25);
  ButtonSaveSessionValue->setEnabled(false);
  SetHint(ButtonSaveSessionValue, QStringLiteral("把选中的值写入上面的常量表（Config.ini）"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  auto* top = new QHBoxLayout;
  top->addWidget(LabelSessionValues);
  top->addStretch(1);
  top->addWidget(ButtonSaveSessionValue);
  layout->addLayout(top);
  layout->addWidget(ListViewSession);

  refresh_ = new QTimer(this);
  refresh_->setInterval(kRefreshIntervalMs);
  connect(refresh_, &QTimer::timeout, this, Guarded([this] { ShowSessionValues(); }));
  // Keeps the button in step with the selection, also when a rebuild of the table changes it.
  connect(ListViewSession, &QTableWidget::itemSelectionChanged, this,
          [this] { ButtonSaveSessionValue->setEnabled(!ListViewSession->selectedItems().isEmpty()); });
  connect(ButtonSaveSessionValue, &QPushButton::clicked, this, Guarded([this] { ButtonSaveSessionValueClick(); }));
}

// Fills the table at once, as the timer's first tick comes only after a full interval.
void TSessionValuesBox::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  RunGuarded([this] { ShowSessionValues(); });
  refresh_->start();
}

// A hidden box stops polling; the next showEvent catches up on what has changed.
void TSessionValuesBox::hideEvent(QHideEvent* event) {
  refresh_->stop();
  QWidget::hideEvent(event);
}

void TSessionValuesBox::ShowSessionValues() {
  // Compares generation numbers so that a tick without changes copies no values and leaves the
  // table alone.
  const std::uint64_t generation = services_.SessionValues->Generation();
  if (generation == shownGeneration_) return;
  // Noted before the values are read: a change that slips in between raises the number again and
  // is shown at the next tick. The other order could miss it.
  shownGeneration_ = generation;
  // The selection stays on its name while the values change.
  QByteArray selected;
  // The selected item may stand in either column, so its row is used to reach column 0, where the
  // name bytes are.
  if (const QList<QTableWidgetItem*> items = ListViewSession->selectedItems(); !items.isEmpty()) {
    selected = ListViewSession->item(items.front()->row(), 0)->data(Qt::UserRole).toByteArray();
  }
  const std::vector<records::Constant> values = services_.SessionValues->Values();
  ListViewSession->setRowCount(static_cast<int>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int row = static_cast<int>(i);
    QTableWidgetItem* name = NewCell(FromAnsi(values[i].Name));
    // The name as the session holds it: saving must not go through Unicode and back.
    name->setData(Qt::UserRole, QByteArray::fromStdString(values[i].Name));
    // setItem deletes the cell it replaces, so old rows can be overwritten without being cleared
    // first.
    ListViewSession->setItem(row, 0, name);
    ListViewSession->setItem(row, 1, NewCell(ShownValue(values[i].Value)));
    // Done after both cells are in place, so that the whole row is selected. If the chosen name
    // moves from row 0 to row 2, the selection moves with it.
    if (!selected.isEmpty() && name->data(Qt::UserRole).toByteArray() == selected) ListViewSession->selectRow(row);
  }
}

void TSessionValuesBox::ButtonSaveSessionValueClick() {
  const QList<QTableWidgetItem*> items = ListViewSession->selectedItems();
  if (items.isEmpty()) return;
  const std::string name =
      ListViewSession->item(items.front()->row(), 0)->data(Qt::UserRole).toByteArray().toStdString();
  // The session is asked again because the cell may hold a shortened text. The value saved is
  // therefore the current one, which can be newer than the one on display; if the name is gone by
  // now, nothing is written.
  const std::optional<std::string> value = services_.SessionValues->Find(name);
  if (!value) return;
  records::WriteConstant(*services_.ConfigIni, name, *value);
  // Called after the write, so that a listener reading Config.ini finds the new constant there.
  if (constantsSaved_) constantsSaved_();
  if (services_.FlashStatus) services_.FlashStatus(QStringLiteral("已存为常量 %1").arg(FromAnsi(name)));
}

}  // namespace quillmox::gui
