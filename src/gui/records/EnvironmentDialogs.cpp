/*
 * Asks the user for an environment's name or for its hosts text in a modal dialog. Each function
 * builds its dialog on the stack, waits in exec and returns the text only when OK was chosen. The
 * text comes back exactly as typed; trimming, checking and storing it are left to the caller.
 */
#include "gui/records/EnvironmentDialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "gui/app/Look.h"

namespace quillmox::gui {
namespace {

// The dialog owns the buttons, which do no more than end exec with accepted or rejected.
QDialogButtonBox* OkCancel(QDialog& dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  return buttons;
}

}  // namespace

std::optional<QString> AskEnvironmentName(QWidget* owner, const QString& title, const QString& name) {
  QDialog dialog(owner);
  dialog.setObjectName(QStringLiteral("EnvironmentNameDialog"));
  dialog.setWindowTitle(title);
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel(QStringLiteral("环境名称（如 开发、测试、生产）："), &dialog);
  StyleFormLabel(label);
  auto* edit = new QLineEdit(name, &dialog);
  edit->setObjectName(QStringLiteral("EnvironmentName"));
  // With the old name selected, typing replaces it at once in a rename.
  edit->selectAll();
  layout->addWidget(label);
  layout->addWidget(edit);
  layout->addWidget(OkCancel(dialog));
  dialog.resize(300, dialog.sizeHint().height());
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return edit->text();
}

std::optional<QString> AskHostsText(QWidget* owner, const QString& environment, const QString& text) {
  QDialog dialog(owner);
  dialog.setObjectName(QStringLiteral("HostsDialog"));
  dialog.setWindowTitle(QStringLiteral("环境“%1”的hosts").arg(environment));
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel(QStringLiteral("每行一条：主机[:端口] 地址，如 api.example.com 10.0.0.5；\n"
                                          "也可粘贴hosts文件的行（地址 主机…）。本环境的请求按此连接。"),
                           &dialog);
  StyleFormLabel(label);
  // Starts with the caller's text, so a refused input can be passed in again and corrected.
  auto* edit = new QPlainTextEdit(text, &dialog);
  edit->setObjectName(QStringLiteral("HostsText"));
  edit->setFont(PaneFont());
  layout->addWidget(label);
  layout->addWidget(edit, 1);
  layout->addWidget(OkCancel(dialog));
  dialog.resize(420, 260);
  // Cancelling gives no value, which differs from accepting an empty text.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return edit->toPlainText();
}

}  // namespace quillmox::gui
