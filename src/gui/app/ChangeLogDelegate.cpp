/*
 * Turns the change log text into list rows and draws them. FillChangeLog stores on each row a flag
 * saying whether it is a heading, and the delegate's paint reads that flag back to choose the
 * look, so the text is parsed once and not at each repaint.
 */
#include "gui/app/ChangeLogDelegate.h"

#include <QListWidget>
#include <QPainter>

#include "gui/app/Look.h"

namespace quillmox::gui {

void TChangeLogDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const bool heading = index.data(kHeadingRole).toBool();
  QStyleOptionViewItem item = option;
  initStyleOption(&item, index);
  painter->save();
  const bool selected = item.state & QStyle::State_Selected;
  // Headings keep their own colours only while unselected; a selected row takes the palette's
  // highlight pair so that its text stays readable.
  if (heading) {
    painter->fillRect(item.rect, selected ? item.palette.highlight() : QBrush(QColor(0xE4, 0xEC, 0xF7)));
    painter->setPen(selected ? item.palette.highlightedText().color() : kNavy);
    QFont font = item.font;
    font.setBold(true);
    painter->setFont(font);
    painter->drawText(item.rect.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, item.text);
    painter->setPen(QColor(0x9C, 0xB4, 0xD8));
    // The bottom edge still lies inside the row: at top 0 and height 16 it is y = 15.
    painter->drawLine(item.rect.bottomLeft(), item.rect.bottomRight());
  } else {
    if (selected) painter->fillRect(item.rect, item.palette.highlight());
    painter->setPen(selected ? item.palette.highlightedText().color() : item.palette.text().color());
    painter->setFont(item.font);
    painter->drawText(item.rect.adjusted(16, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, item.text);
  }
  painter->restore();
}

QSize TChangeLogDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  size.setHeight(kRowHeight);
  return size;
}

void FillChangeLog(QListWidget* list, const QString& changeLog) {
  list->clear();
  // An empty text still gives one blank row.
  const QStringList lines = changeLog.split(QStringLiteral("\r\n"));
  for (const QString& line : lines) {
    auto* item = new QListWidgetItem(list);
    const bool heading = line.startsWith(QStringLiteral("//"));
    item->setText(heading ? line.mid(2) : line);
    item->setData(TChangeLogDelegate::kHeadingRole, heading);
  }
}

}  // namespace quillmox::gui
