#pragma once
// A table cell that sorts by the platform's locale-aware text comparison.
#include <QString>
#include <QTableWidgetItem>

namespace quillmox::gui {

class TLocaleSortedItem : public QTableWidgetItem {
 public:
  using QTableWidgetItem::QTableWidgetItem;
  bool operator<(const QTableWidgetItem& other) const override {
    return QString::localeAwareCompare(text(), other.text()) < 0;
  }
};

}  // namespace quillmox::gui
