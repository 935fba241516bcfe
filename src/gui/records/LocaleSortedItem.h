#pragma once
// Table cells that sort by the platform's locale-aware text comparison.
#include <QCollator>
#include <QString>
#include <QStringList>
#include <QTableWidgetItem>
#include <algorithm>
#include <numeric>
#include <vector>

namespace quillmox::gui {

// The comparison of the user's locale, shared by every sorted list of the window.
inline const QCollator& LocaleCollator() {
  static const QCollator collator{QLocale::system()};
  return collator;
}

class TLocaleSortedItem : public QTableWidgetItem {
 public:
  using QTableWidgetItem::QTableWidgetItem;
  bool operator<(const QTableWidgetItem& other) const override {
    return LocaleCollator().compare(text(), other.text()) < 0;
  }
};

// The order in which the texts sort, by the same comparison; each text's collation key is made
// once, so that filling a long list costs little more than reading it.
inline std::vector<int> LocaleSortedOrder(const QStringList& texts) {
  std::vector<QCollatorSortKey> keys;
  keys.reserve(static_cast<std::size_t>(texts.size()));
  for (const QString& text : texts) keys.push_back(LocaleCollator().sortKey(text));
  std::vector<int> order(static_cast<std::size_t>(texts.size()));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    return keys[static_cast<std::size_t>(a)].compare(keys[static_cast<std::size_t>(b)]) < 0;
  });
  return order;
}

}  // namespace quillmox::gui
