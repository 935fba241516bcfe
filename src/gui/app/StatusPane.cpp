#include "gui/app/StatusPane.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <algorithm>

namespace quillmox::gui {
namespace {

constexpr QChar kEllipsis(0x2026);

// The pane for assistive technology: its name says which pane it is, its description and value
// carry the whole text however the pane cuts it.
class TStatusPaneAccessible : public QAccessibleWidget {
 public:
  explicit TStatusPaneAccessible(TStatusPane* pane) : QAccessibleWidget(pane, QAccessible::StaticText) {}

  QString text(QAccessible::Text kind) const override {
    const auto* pane = static_cast<const TStatusPane*>(widget());
    switch (kind) {
      case QAccessible::Name:
        return pane->accessibleName().isEmpty() ? pane->text() : pane->accessibleName();
      case QAccessible::Description:
      case QAccessible::Value:
        return pane->text();
      default:
        return QAccessibleWidget::text(kind);
    }
  }
};

QAccessibleInterface* StatusPaneInterface(const QString& className, QObject* object) {
  if (className != QLatin1String(TStatusPane::staticMetaObject.className())) return nullptr;
  auto* pane = qobject_cast<TStatusPane*>(object);
  return pane == nullptr ? nullptr : new TStatusPaneAccessible(pane);
}

}  // namespace

TStatusPane::TStatusPane(QWidget* parent) : QLabel(parent) {
  // Qt keeps its accessibility factories for the process; this one goes in once.
  static const bool installed = [] {
    QAccessible::installFactory(&StatusPaneInterface);
    return true;
  }();
  static_cast<void>(installed);
}

QString TStatusPane::ShownText() const {
  QString whole = text();
  // A link or other rich text is shown as QLabel lays it out.
  if (textFormat() == Qt::RichText || (textFormat() == Qt::AutoText && Qt::mightBeRichText(whole))) return whole;
  const int room = contentsRect().width() - 2 * margin();
  return fontMetrics().elidedText(whole, Qt::ElideRight, std::max(room, 0));
}

QSize TStatusPane::minimumSizeHint() const {
  const int frame = width() - contentsRect().width();
  return {fontMetrics().horizontalAdvance(kEllipsis) + frame + 2 * margin(), QLabel::minimumSizeHint().height()};
}

void TStatusPane::paintEvent(QPaintEvent* event) {
  const QString shown = ShownText();
  SyncToolTip(shown);
  if (shown == text()) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  drawFrame(&painter);
  const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
  style()->drawItemText(&painter, area, static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment())),
                        palette(), isEnabled(), shown, foregroundRole());
}

bool TStatusPane::event(QEvent* event) {
  // The tooltip follows a text set while the pane was not painted.
  if (event->type() == QEvent::ToolTip) SyncToolTip(ShownText());
  return QLabel::event(event);
}

void TStatusPane::SyncToolTip(const QString& shown) {
  const QString tip = shown == text() ? QString() : text();
  if (toolTip() != tip) setToolTip(tip);
}

}  // namespace quillmox::gui
