#include "gui/response/PhaseChart.h"

#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <array>

namespace quillmox::gui {
namespace {

constexpr int kRowGap = 6;
constexpr int kMargin = 8;

// One hue a phase, readable on the light and the dark palette alike.
const std::array<QColor, 5> kPhaseColors{QColor(0x4E, 0x79, 0xA7), QColor(0xF2, 0x8E, 0x2B), QColor(0x76, 0xB7, 0xB2),
                                         QColor(0x59, 0xA1, 0x4F), QColor(0xB0, 0x7A, 0xA1)};

}  // namespace

std::vector<TPhase> PhasesOf(const request::TSendTimes& times) {
  const double lookup = std::max(0.0, times.Lookup);
  const double connect = std::max(0.0, times.Connect);
  const double tls = std::max(0.0, times.Tls);
  const double wait = std::max(0.0, times.FirstByte);
  const double download = std::max(0.0, times.Total - lookup - connect - tls - wait);
  std::vector<TPhase> phases;
  double at = 0;
  for (const auto& [label, ms] : {std::pair{QStringLiteral("解析"), lookup}, std::pair{QStringLiteral("连接"), connect},
                                  std::pair{QStringLiteral("TLS"), tls}, std::pair{QStringLiteral("首字节"), wait},
                                  std::pair{QStringLiteral("下载"), download}}) {
    phases.push_back(TPhase{label, at, ms});
    at += ms;
  }
  return phases;
}

QString MsText(double ms) {
  if (ms >= 1000) return QStringLiteral("%1 s").arg(ms / 1000, 0, 'f', 2);
  return QStringLiteral("%1 ms").arg(ms, 0, 'f', 1);
}

TPhaseChart::TPhaseChart(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PhaseChart"));
  setAccessibleName(QStringLiteral("耗时"));
}

void TPhaseChart::SetTimes(const request::TSendTimes& times) {
  phases_ = PhasesOf(times);
  total_ = phases_.back().Start + phases_.back().Duration;
  QStringList words;
  for (const TPhase& phase : phases_) words << phase.Label + QLatin1Char(' ') + MsText(phase.Duration);
  words << QStringLiteral("共 ") + MsText(std::max(total_, times.Total));
  setAccessibleDescription(words.join(QStringLiteral("，")));
  update();
}

void TPhaseChart::Clear() {
  phases_.clear();
  total_ = 0;
  setAccessibleDescription(QString());
  update();
}

QSize TPhaseChart::sizeHint() const {
  const int row = fontMetrics().height() + kRowGap;
  return {360, 2 * kMargin + 6 * row};
}

QSize TPhaseChart::minimumSizeHint() const { return {160, 2 * kMargin + 6 * (fontMetrics().height() + 2)}; }

void TPhaseChart::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QFontMetrics metrics = fontMetrics();
  const int row = metrics.height() + kRowGap;
  int labelWidth = 0;
  int valueWidth = metrics.horizontalAdvance(MsText(99999));
  for (const TPhase& phase : phases_) {
    labelWidth = std::max(labelWidth, metrics.horizontalAdvance(phase.Label));
    valueWidth = std::max(valueWidth, metrics.horizontalAdvance(MsText(phase.Duration)));
  }
  const int barLeft = kMargin + labelWidth + kMargin;
  const int barWidth = std::max(1, width() - barLeft - valueWidth - 2 * kMargin);
  const QColor text = palette().color(QPalette::WindowText);
  int y = kMargin;
  for (std::size_t i = 0; i < phases_.size(); ++i) {
    const TPhase& phase = phases_[i];
    painter.setPen(text);
    painter.drawText(QRect(kMargin, y, labelWidth, row - kRowGap), Qt::AlignLeft | Qt::AlignVCenter, phase.Label);
    if (total_ > 0) {
      const int left = barLeft + static_cast<int>(barWidth * phase.Start / total_);
      const int wide = std::max(phase.Duration > 0 ? 2 : 0, static_cast<int>(barWidth * phase.Duration / total_));
      painter.fillRect(QRect(left, y + 2, wide, row - kRowGap - 4), kPhaseColors[i % kPhaseColors.size()]);
    }
    painter.setPen(text);
    painter.drawText(QRect(barLeft + barWidth + kMargin, y, valueWidth, row - kRowGap),
                     Qt::AlignRight | Qt::AlignVCenter, MsText(phase.Duration));
    y += row;
  }
  if (!phases_.empty()) {
    painter.drawText(QRect(barLeft + barWidth + kMargin - 100, y, valueWidth + 100, row - kRowGap),
                     Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("共 ") + MsText(total_));
  }
}

}  // namespace quillmox::gui
