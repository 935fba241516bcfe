/*
 * Feeds a table view from the history store, one page of rows at a time. Show counts the matches
 * and reads the first page; canFetchMore and fetchMore then add further rows as the view asks,
 * going on from the id of the last row loaded. The store is only borrowed, so it must outlive its
 * use here or be replaced through Show.
 */
#include "gui/history/HistoryModel.h"

#include <QDateTime>
#include <QLocale>

#include "gui/app/AnsiQt.h"

namespace quillmox::gui {

void THistoryModel::Show(history::THistoryStore* store, history::THistoryFilter filter) {
  // Between begin and end of the reset the view drops its old indexes, so rows, filter and count
  // can change together.
  beginResetModel();
  store_ = store;
  filter_ = std::move(filter);
  rows_.clear();
  matching_ = 0;
  if (store_ != nullptr) {
    matching_ = store_->Count(filter_);
    rows_ = store_->List(filter_, 0, kPageRows);
  }
  endResetModel();
}

std::int64_t THistoryModel::IdAt(int row) const {
  // 0 stands for no row, which also covers the row -1 of an invalid index; callers test for it.
  return row >= 0 && static_cast<std::size_t>(row) < rows_.size() ? rows_[static_cast<std::size_t>(row)].Id : 0;
}

int THistoryModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and the cells of a flat table have no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int THistoryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant THistoryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || static_cast<std::size_t>(index.row()) >= rows_.size()) return {};
  const history::THistoryRow& row = rows_[static_cast<std::size_t>(index.row())];
  if (role == Qt::TextAlignmentRole && (index.column() == Elapsed || index.column() == Size)) {
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  }
  if (role == Qt::ToolTipRole && index.column() == Url) return FromAnsi(row.StatusLine);
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case Time:
      return QDateTime::fromMSecsSinceEpoch(
                 std::chrono::duration_cast<std::chrono::milliseconds>(row.Time.time_since_epoch()).count())
          .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case Method:
      return FromAnsi(row.Method);
    case Status:
      return row.Status > 0 ? QString::number(row.Status) : QStringLiteral("失败");
    case Url:
      return FromAnsi(row.Url);
    case Elapsed:
      return QStringLiteral("%1 ms").arg(row.ElapsedMs, 0, 'f', 1);
    case Size:
      return QLocale::c().toString(static_cast<qulonglong>(row.BodyBytes));
    default:
      return {};
  }
}

QVariant THistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // In the order of TColumn, since the section number is the index.
  static const QString titles[] = {QStringLiteral("时间"), QStringLiteral("动作"), QStringLiteral("状态"),
                                   QStringLiteral("URL"),  QStringLiteral("用时"), QStringLiteral("大小")};
  return section >= 0 && section < ColumnCount ? titles[section] : QVariant();
}

bool THistoryModel::canFetchMore(const QModelIndex& parent) const {
  // With 450 matches the rows grow from 200 to 400 to 450, and then this turns false.
  return !parent.isValid() && store_ != nullptr && rows_.size() < matching_;
}

void THistoryModel::fetchMore(const QModelIndex& parent) {
  if (!canFetchMore(parent)) return;
  history::THistoryFilter next = filter_;
  // Going on from an id instead of an offset keeps sends stored since the last read from shifting
  // the page and repeating rows.
  next.BeforeId = rows_.empty() ? 0 : rows_.back().Id;
  std::vector<history::THistoryRow> more = store_->List(next, 0, kPageRows);
  if (more.empty()) {
    // Sends dropped meanwhile (the limits, another process): the count was more than is there.
    matching_ = rows_.size();
    return;
  }
  const int first = static_cast<int>(rows_.size());
  // Qt wants the last row included: 200 more rows after the first 200 are 200 to 399.
  beginInsertRows({}, first, first + static_cast<int>(more.size()) - 1);
  rows_.insert(rows_.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  endInsertRows();
}

}  // namespace quillmox::gui
