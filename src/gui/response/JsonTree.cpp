#include "gui/response/JsonTree.h"

#include <nlohmann/json.hpp>
#include <string>

namespace quillmox::gui {
namespace {

// The parser's events made into nodes; returning false stops the parser.
class TTreeBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  TTreeBuilder(TJsonTree& tree, const std::atomic<bool>* cancel) : tree_(tree), cancel_(cancel) {
    open_.push_back(&tree_.Root);
  }
  bool Failed() const { return failed_; }

  bool null() override { return Scalar(QStringLiteral("null")); }
  bool boolean(bool value) override { return Scalar(value ? QStringLiteral("true") : QStringLiteral("false")); }
  bool number_integer(number_integer_t value) override { return Scalar(QString::number(value)); }
  bool number_unsigned(number_unsigned_t value) override { return Scalar(QString::number(value)); }
  bool number_float(number_float_t /*value*/, const string_t& written) override {
    return Scalar(QString::fromStdString(written));
  }
  bool string(string_t& value) override { return Scalar(QString::fromUtf8(value.data(), Size(value))); }
  bool binary(binary_t& /*value*/) override { return Scalar(QString()); }
  bool start_object(std::size_t /*elements*/) override { return Open(); }
  bool start_array(std::size_t /*elements*/) override { return Open(); }
  bool end_object() override { return Close(QLatin1Char('{'), QLatin1Char('}')); }
  bool end_array() override { return Close(QLatin1Char('['), QLatin1Char(']')); }
  bool key(string_t& name) override {
    key_ = QString::fromUtf8(name.data(), Size(name));
    return true;
  }
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                   const nlohmann::detail::exception& /*error*/) override {
    failed_ = true;
    return false;
  }

 private:
  static qsizetype Size(const std::string& text) { return static_cast<qsizetype>(text.size()); }

  TJsonNode* Add() {
    if (tree_.Nodes >= TJsonTree::kMaxNodes) {
      tree_.Cut = true;
      return nullptr;
    }
    if (tree_.Nodes % 4096 == 0 && cancel_ != nullptr && cancel_->load(std::memory_order_relaxed)) {
      failed_ = true;
      return nullptr;
    }
    TJsonNode* parent = open_.back();
    auto node = std::make_unique<TJsonNode>();
    node->Parent = parent;
    node->Row = static_cast<int>(parent->Children.size());
    node->Key = key_.isNull() ? QStringLiteral("[%1]").arg(node->Row) : std::exchange(key_, QString());
    parent->Children.push_back(std::move(node));
    ++tree_.Nodes;
    return parent->Children.back().get();
  }

  bool Scalar(QString value) {
    TJsonNode* node = Add();
    if (node == nullptr) return false;
    node->Value = std::move(value);
    return true;
  }

  bool Open() {
    TJsonNode* node = Add();
    if (node == nullptr) return false;
    open_.push_back(node);
    return true;
  }

  bool Close(QChar open, QChar close) {
    TJsonNode* node = open_.back();
    open_.pop_back();
    node->Value = open + QString::number(node->Children.size()) + close;
    key_ = QString();
    return true;
  }

  TJsonTree& tree_;
  const std::atomic<bool>* cancel_;
  std::vector<TJsonNode*> open_;
  QString key_;  // the next value's member name; null inside an array
  bool failed_ = false;
};

}  // namespace

std::shared_ptr<const TJsonTree> BuildJsonTree(std::string_view json, const std::atomic<bool>* cancel) {
  auto tree = std::make_shared<TJsonTree>();
  TTreeBuilder builder(*tree, cancel);
  nlohmann::json::sax_parse(json.begin(), json.end(), &builder, nlohmann::json::input_format_t::json, true);
  if (builder.Failed() || tree->Root.Children.empty()) return nullptr;
  return tree;
}

TJsonTreeModel::TJsonTreeModel(std::shared_ptr<const TJsonTree> tree, QObject* parent)
    : QAbstractItemModel(parent), tree_(std::move(tree)) {}

const TJsonNode* TJsonTreeModel::NodeOf(const QModelIndex& index) const {
  return index.isValid() ? static_cast<const TJsonNode*>(index.internalPointer()) : &tree_->Root;
}

QModelIndex TJsonTreeModel::index(int row, int column, const QModelIndex& parent) const {
  const TJsonNode* node = NodeOf(parent);
  if (row < 0 || column < 0 || column > 1 || row >= static_cast<int>(node->Children.size())) return {};
  return createIndex(row, column, node->Children[static_cast<std::size_t>(row)].get());
}

QModelIndex TJsonTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  const TJsonNode* parent = NodeOf(child)->Parent;
  if (parent == nullptr || parent == &tree_->Root) return {};
  return createIndex(parent->Row, 0, const_cast<TJsonNode*>(parent));
}

int TJsonTreeModel::rowCount(const QModelIndex& parent) const {
  if (parent.column() > 0) return 0;
  return static_cast<int>(NodeOf(parent)->Children.size());
}

int TJsonTreeModel::columnCount(const QModelIndex& /*parent*/) const { return 2; }

QVariant TJsonTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
  const TJsonNode* node = NodeOf(index);
  return index.column() == 0 ? node->Key : node->Value;
}

QVariant TJsonTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return section == 0 ? QStringLiteral("名称") : QStringLiteral("值");
}

}  // namespace quillmox::gui
