#include "gui/response/ResponseSummary.h"

#include <QLocale>
#include <QStringList>

#include "gui/app/AnsiQt.h"
#include "gui/response/PhaseChart.h"

namespace quillmox::gui {

TOutcome OutcomeOf(const request::TSendCapture& capture) {
  const request::TSendResult& result = capture.Result;
  if (result.Failure == request::TSendFailure::Stopped) return TOutcome::Stopped;
  const long status = result.Status;
  if (status >= 200 && status < 300) return TOutcome::Success;
  if (status >= 300 && status < 400) return TOutcome::Redirect;
  if (status >= 400 && status < 500) return TOutcome::ClientError;
  if (status >= 500 && status < 600) return TOutcome::ServerError;
  return TOutcome::Failure;
}

QColor OutcomeColor(TOutcome outcome) {
  switch (outcome) {
    case TOutcome::Success:
      return {0x00, 0x80, 0x00};
    case TOutcome::Redirect:
      return {0x00, 0x50, 0xC8};
    case TOutcome::ClientError:
      return {0xC8, 0x5A, 0x00};
    case TOutcome::ServerError:
      return {0xC0, 0x00, 0x00};
    case TOutcome::Failure:
      return {0x80, 0x00, 0x00};
    case TOutcome::Stopped:
      return {0x70, 0x70, 0x70};
  }
  return {};
}

QString OutcomeText(const request::TSendCapture& capture) {
  const request::TSendResult& result = capture.Result;
  switch (OutcomeOf(capture)) {
    case TOutcome::Stopped:
      return QStringLiteral("已停止");
    case TOutcome::Failure:
      return QStringLiteral("失败");
    default:
      break;
  }
  QString text = QString::number(result.Status);
  if (!result.ReasonPhrase.empty()) text += QLatin1Char(' ') + FromAnsi(result.ReasonPhrase);
  return text;
}

QString SummaryText(const request::TSendCapture& capture) {
  QStringList parts;
  const QString url = FromAnsi(capture.FinalUrl.empty() ? capture.Url : capture.FinalUrl);
  parts << FromAnsi(capture.Method) + QLatin1Char(' ') + url;
  if (!capture.Hops.empty()) parts << QStringLiteral("重定向 %1 次").arg(capture.Hops.size());
  parts << MsText(capture.Result.ElapsedMs > 0 ? capture.Result.ElapsedMs : capture.Result.Times.Total);
  const qulonglong size = capture.Body ? capture.Body->Size() : capture.Result.BodyBytes;
  parts << QLocale::c().toString(size) + QStringLiteral(" 字节");
  return parts.join(QStringLiteral(" · "));
}

QString HopsText(const request::TSendCapture& capture) {
  QStringList lines;
  for (const request::TCapturedHop& hop : capture.Hops) {
    lines << QString::number(hop.Status) + QLatin1Char(' ') + FromAnsi(hop.Url);
  }
  if (lines.isEmpty()) return {};
  lines << QStringLiteral("→ ") + QString::number(capture.Result.Status) + QLatin1Char(' ') +
               FromAnsi(capture.FinalUrl);
  return lines.join(QLatin1Char('\n'));
}

}  // namespace quillmox::gui
