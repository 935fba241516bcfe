#pragma once
#include <QStyledItemDelegate>

class QListWidget;

namespace quillmox::gui {

// Rows of the change log: "//" lines drawn as group headings (without the prefix), the entries
// under them indented. Every row is 16 pixels high.
class TChangeLogDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  static constexpr int kRowHeight = 16;
  // Item data role that marks a heading row.
  static constexpr int kHeadingRole = Qt::UserRole + 1;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Fills the list with the lines of the change log (Unicode text, lines split at CR LF).
void FillChangeLog(QListWidget* list, const QString& changeLog);

}  // namespace quillmox::gui
