/*
 * Sets the fonts, colours and tooltip behaviour that other widgets take over. The colour helpers
 * copy a widget's palette, change some roles and set it back, which leaves its other colours
 * alone. InstallBalloonHints works on the whole application, SetHint on one widget.
 */
#include "gui/app/Look.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QToolTip>
#include <QWidget>

namespace quillmox::gui {

// The families are tried in order, and the size is in pixels, so it does not follow a point size.
QFont BaseFont() {
  QFont font;
  font.setFamilies(
      {QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
  font.setPixelSize(12);
  return font;
}

QFont PaneFont() {
  QFont font;
  font.setFamilies(
      {QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC")});
  font.setPixelSize(12);
  return font;
}

void SetHint(QWidget* widget, const QString& hint) {
  QString text = hint;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  widget->setToolTip(text);
  widget->setToolTipDuration(kHintDisplayMs);
}

// Three roles, because editors, labels and buttons each draw their text with a different one.
void SetTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Text, color);
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::ButtonText, color);
  widget->setPalette(palette);
}

void SetBaseColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Base, color);
  widget->setPalette(palette);
}

void StyleFormLabel(QLabel* label) {
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  SetTextColor(label, kTeal);
}

int TBalloonHintStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                 QStyleHintReturn* returnData) const {
  if (hint == SH_ToolTip_WakeUpDelay) return kHintDelayMs;
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void InstallBalloonHints() {
  // The check keeps a second call from stacking one proxy on another. The proxy gets the style's
  // name and makes its own base style, since setStyle deletes the application's previous one.
  if (dynamic_cast<TBalloonHintStyle*>(QApplication::style()) == nullptr) {
    QApplication::setStyle(new TBalloonHintStyle(QApplication::style()->name()));
  }
  QPalette palette = QToolTip::palette();
  palette.setColor(QPalette::ToolTipBase, kTipYellow);
  palette.setColor(QPalette::ToolTipText, Qt::black);
  QToolTip::setPalette(palette);
  QFont font;
  font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("WenQuanYi Micro Hei")});
  font.setPixelSize(11);
  QToolTip::setFont(font);
}

}  // namespace quillmox::gui
