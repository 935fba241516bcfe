/*
 * Puts off the making of icons by passing functions around instead of images. StandardIcon and
 * ThemedIcon return such makers, and SetIconsWhenFirstShown keeps them until the menu is about to
 * open, then runs each one. DocumentIcon paints its picture at once.
 */
#include "gui/app/Icons.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <memory>

namespace quillmox::gui {

// The actions are held as plain pointers, so they must still exist when the menu first opens.
void SetIconsWhenFirstShown(QMenu* menu, std::vector<std::pair<QAction*, TIconMaker>> icons) {
  auto pending = std::make_shared<std::vector<std::pair<QAction*, TIconMaker>>>(std::move(icons));
  QObject::connect(
      menu, &QMenu::aboutToShow, menu,
      [pending] {
        for (const auto& [action, make] : *pending) action->setIcon(make());
        pending->clear();
      },
      Qt::SingleShotConnection);
}

TIconMaker StandardIcon(QStyle::StandardPixmap which) {
  return [which] { return QApplication::style()->standardIcon(which); };
}

// The maker keeps the pointer, not a copy of the name: pass a string literal.
TIconMaker ThemedIcon(const char* themeName, QStyle::StandardPixmap fallback) {
  return [themeName, fallback] {
    return QIcon::fromTheme(QString::fromLatin1(themeName), QApplication::style()->standardIcon(fallback));
  };
}

QIcon DocumentIcon() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath sheet;
  sheet.moveTo(3.5, 1.5);
  sheet.lineTo(9.5, 1.5);
  sheet.lineTo(12.5, 4.5);
  sheet.lineTo(12.5, 14.5);
  sheet.lineTo(3.5, 14.5);
  sheet.closeSubpath();
  painter.setPen(QPen(QColor(0x70, 0x70, 0x70), 1));
  painter.setBrush(Qt::white);
  painter.drawPath(sheet);
  painter.drawPolyline(QPolygonF({QPointF(9.5, 1.5), QPointF(9.5, 4.5), QPointF(12.5, 4.5)}));
  return QIcon(pixmap);
}

}  // namespace quillmox::gui
