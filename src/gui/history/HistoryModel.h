#pragma once
// The 历史 page's list: the sends of the store under the page's filter, newest first, read a page
// of rows at a time as the view scrolls to them, never all at once.
#include <QAbstractTableModel>
#include <cstdint>
#include <vector>

#include "core/history/HistoryStore.h"

namespace quillmox::gui {

class THistoryModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr std::size_t kPageRows = 200;
  enum TColumn { Time, Method, Status, Url, Elapsed, Size, ColumnCount };

  explicit THistoryModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  // The rows of this store under this filter, from the newest; none without a store.
  void Show(history::THistoryStore* store, history::THistoryFilter filter);
  std::int64_t IdAt(int row) const;
  // All the sends the filter takes, also those not read yet.
  std::size_t Matching() const { return matching_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 private:
  history::THistoryStore* store_ = nullptr;
  history::THistoryFilter filter_;
  std::vector<history::THistoryRow> rows_;
  std::size_t matching_ = 0;
};

}  // namespace quillmox::gui
