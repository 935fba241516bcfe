#pragma once
// The small dialogs of the constants page's environments: a name, and a hosts map as text.
#include <QString>
#include <optional>

class QWidget;

namespace quillmox::gui {

// "EnvironmentNameDialog" with the line edit "EnvironmentName"; none when cancelled.
std::optional<QString> AskEnvironmentName(QWidget* owner, const QString& title, const QString& name);

// "HostsDialog" with the text box "HostsText", one mapping a line; none when cancelled.
std::optional<QString> AskHostsText(QWidget* owner, const QString& environment, const QString& text);

}  // namespace quillmox::gui
