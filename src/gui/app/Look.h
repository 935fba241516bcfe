#pragma once
// Colours, fonts and hints shared by the window's pages.
#include <QColor>
#include <QFont>
#include <QProxyStyle>
#include <QString>

class QWidget;
class QLabel;

namespace quillmox::gui {

inline const QColor kTipYellow{0xFF, 0xFF, 0xE1};
inline const QColor kMaroon{0x80, 0x00, 0x00};
inline const QColor kTeal{0x00, 0x80, 0x80};
inline const QColor kNavy{0x00, 0x00, 0x80};
inline const QColor kBlue{0x00, 0x00, 0xFF};
inline const QColor kRed{0xFF, 0x00, 0x00};

inline constexpr int kHintDelayMs = 60;
inline constexpr int kHintDisplayMs = 10000;

// The window's base font: 12-pixel SimSun where it exists, a CJK sans serif otherwise.
QFont BaseFont();
// The result panes' font: 12-pixel Microsoft YaHei where it exists.
QFont PaneFont();

// The hint shown as a balloon when the pointer rests on the widget. "\r\n" in the text breaks the line.
void SetHint(QWidget* widget, const QString& hint);

void SetTextColor(QWidget* widget, const QColor& color);
void SetBaseColor(QWidget* widget, const QColor& color);
// Bold teal caption of a form label.
void StyleFormLabel(QLabel* label);

// Balloon timing of the hints: they appear 60 ms after the pointer rests.
class TBalloonHintStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override;
};

// Installs the hint timing and the balloon look on the application.
void InstallBalloonHints();

}  // namespace quillmox::gui
