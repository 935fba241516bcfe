#pragma once
// The 树 mode of a JSON body: its members and elements as a tree the user folds open. Built off the
// window's thread from the parser's events, never as a whole document, and bounded: past kMaxNodes
// the rest is left out (the tree says so), so a body of any size makes a tree of bounded size.
#include <QAbstractItemModel>
#include <QString>
#include <atomic>
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace quillmox::gui {

struct TJsonNode {
  QString Key;    // the member's name, or "[n]" for an element
  QString Value;  // a scalar as written; "{n}" or "[n]" for a container of n items
  TJsonNode* Parent = nullptr;
  int Row = 0;
  std::vector<std::unique_ptr<TJsonNode>> Children;
};

struct TJsonTree {
  static constexpr std::size_t kMaxNodes = 200000;
  TJsonNode Root;         // holds the body's one value as its child
  bool Cut = false;       // kMaxNodes were reached and the rest is not in the tree
  std::size_t Nodes = 0;  // nodes in the tree
};

// None when `json` (UTF-8) is no JSON or `cancel` was raised.
std::shared_ptr<const TJsonTree> BuildJsonTree(std::string_view json, const std::atomic<bool>* cancel = nullptr);

class TJsonTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  explicit TJsonTreeModel(std::shared_ptr<const TJsonTree> tree, QObject* parent = nullptr);
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  // The tree, for freeing elsewhere once no view shows the model; the model is unusable after.
  std::shared_ptr<const TJsonTree> ReleaseTree() { return std::move(tree_); }

 private:
  const TJsonNode* NodeOf(const QModelIndex& index) const;
  std::shared_ptr<const TJsonTree> tree_;
};

}  // namespace quillmox::gui
