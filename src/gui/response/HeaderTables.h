#pragma once
// The 请求头, 响应头 and Cookie tabs: header fields as two columns, the cookies an answer set as
// name, value and the rest of the attributes.
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "core/request/SendCapture.h"

class QTableWidget;

namespace quillmox::gui {

QTableWidget* MakeHeaderTable(const QString& objectName, const QStringList& columns);
void FillHeaderTable(QTableWidget& table, const std::vector<request::TCapturedHeader>& headers);
// Each Set-Cookie value: its name and value before the first ';', the attributes after it.
void FillCookieTable(QTableWidget& table, const std::vector<std::string>& setCookieValues);

}  // namespace quillmox::gui
