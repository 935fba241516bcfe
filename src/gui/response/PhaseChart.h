#pragma once
// The 耗时 tab: one bar a phase of the last request (look-up, connect, TLS, waiting for the first
// byte, download), each starting where the one before ended, so the chart reads as a timeline.
#include <QString>
#include <QWidget>
#include <vector>

#include "core/request/SendResult.h"

namespace quillmox::gui {

struct TPhase {
  QString Label;
  double Start = 0;  // ms from the request's start
  double Duration = 0;
};

// The phases of the times; download is what the total leaves after the others (never below 0).
std::vector<TPhase> PhasesOf(const request::TSendTimes& times);
// "12.3 ms", or "1.25 s" past a second.
QString MsText(double ms);

class TPhaseChart : public QWidget {
  Q_OBJECT

 public:
  explicit TPhaseChart(QWidget* parent = nullptr);
  // Also the accessible description: every phase and the total in words.
  void SetTimes(const request::TSendTimes& times);
  void Clear();
  const std::vector<TPhase>& Phases() const { return phases_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<TPhase> phases_;
  double total_ = 0;
};

}  // namespace quillmox::gui
