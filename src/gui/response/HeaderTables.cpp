#include "gui/response/HeaderTables.h"

#include <QHeaderView>
#include <QTableWidget>
#include <string_view>

#include "gui/app/AnsiQt.h"

namespace quillmox::gui {
namespace {

void SetRow(QTableWidget& table, int row, const QStringList& cells) {
  for (int column = 0; column < cells.size(); ++column) {
    auto* item = new QTableWidgetItem(cells[column]);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    table.setItem(row, column, item);
  }
}

QString Trimmed(std::string_view text) { return FromAnsi(text).trimmed(); }

}  // namespace

QTableWidget* MakeHeaderTable(const QString& objectName, const QStringList& columns) {
  auto* table = new QTableWidget(0, static_cast<int>(columns.size()));
  table->setObjectName(objectName);
  table->setAccessibleName(objectName);
  table->setHorizontalHeaderLabels(columns);
  table->verticalHeader()->setVisible(false);
  table->horizontalHeader()->setStretchLastSection(true);
  table->setWordWrap(false);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  return table;
}

void FillHeaderTable(QTableWidget& table, const std::vector<request::TCapturedHeader>& headers) {
  table.setRowCount(static_cast<int>(headers.size()));
  for (int row = 0; row < static_cast<int>(headers.size()); ++row) {
    const request::TCapturedHeader& header = headers[static_cast<std::size_t>(row)];
    SetRow(table, row, {FromAnsi(header.Name), FromAnsi(header.Value)});
  }
  table.resizeColumnToContents(0);
}

void FillCookieTable(QTableWidget& table, const std::vector<std::string>& setCookieValues) {
  table.setRowCount(static_cast<int>(setCookieValues.size()));
  for (int row = 0; row < static_cast<int>(setCookieValues.size()); ++row) {
    const std::string_view value = setCookieValues[static_cast<std::size_t>(row)];
    const std::string_view pair = value.substr(0, value.find(';'));
    const std::size_t equals = pair.find('=');
    const std::string_view attributes = pair.size() < value.size() ? value.substr(pair.size() + 1) : std::string_view();
    SetRow(table, row,
           {Trimmed(pair.substr(0, equals)),
            equals == std::string_view::npos ? QString() : Trimmed(pair.substr(equals + 1)), Trimmed(attributes)});
  }
  table.resizeColumnToContents(0);
}

}  // namespace quillmox::gui
