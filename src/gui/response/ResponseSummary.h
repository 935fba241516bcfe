#pragma once
// The response view's top line: the outcome in its colour, the method and final URL, the redirects,
// the time and the size.
#include <QColor>
#include <QString>

#include "core/request/SendCapture.h"

namespace quillmox::gui {

enum class TOutcome { Success, Redirect, ClientError, ServerError, Failure, Stopped };

TOutcome OutcomeOf(const request::TSendCapture& capture);
// Dark enough to read on the window's light base in every look: green, blue, orange, red, dark
// red, grey.
QColor OutcomeColor(TOutcome outcome);
// "200 OK", "404 Not Found", "失败", "已停止".
QString OutcomeText(const request::TSendCapture& capture);
// "GET https://example.test/final · 重定向 2 次 · 123.4 ms · 1,234 字节".
QString SummaryText(const request::TSendCapture& capture);
// One line a hop: "301 https://example.test/a", then the final "→ 200 https://example.test/b".
QString HopsText(const request::TSendCapture& capture);

}  // namespace quillmox::gui
