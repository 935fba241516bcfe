// The request form (or a saved record) as a curl command (复制为curl), and a pasted curl command
// into the form (从curl导入).
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>
#include <string>
#include <string_view>

#include "core/app/IniFile.h"
#include "core/request/CookieJar.h"
#include "core/request/CurlCommand.h"
#include "core/request/CurlImport.h"
#include "core/request/DveThread.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/Look.h"
#include "gui/app/Shell.h"
#include "gui/app/WindowServices.h"
#include "gui/request/RequestFormPage.h"

namespace quillmox::gui {
namespace {

// The dialog that takes the pasted command. Empty when it is cancelled.
std::optional<QString> AskForCurlCommand(QWidget* owner) {
  // The dialog lives on the stack and owns its children, so the text has to be read before this
  // function returns.
  QDialog dialog(owner);
  dialog.setObjectName(QStringLiteral("CurlImportDialog"));
  dialog.setWindowTitle(QStringLiteral("从curl导入"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel(
      QStringLiteral("粘贴 curl 命令（浏览器开发者工具的「复制为 cURL」，bash 或 cmd 格式均可）："), &dialog);
  StyleFormLabel(label);
  auto* edit = new QPlainTextEdit(&dialog);
  edit->setObjectName(QStringLiteral("CurlImportText"));
  edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  edit->setFont(PaneFont());
  const QString clipboard = QGuiApplication::clipboard()->text();
  // The clipboard fills the box only when its text starts with "curl", leading blanks and letter
  // case ignored; other clipboard text is left out and the box opens empty.
  if (clipboard.trimmed().startsWith(QStringLiteral("curl"), Qt::CaseInsensitive)) edit->setPlainText(clipboard);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(label);
  layout->addWidget(edit, 1);
  layout->addWidget(buttons);
  dialog.resize(560, 300);
  // exec() runs its own event loop until the dialog closes. OK on an empty box yields an empty
  // string, not nullopt, so ImportCurl still runs on it.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return edit->toPlainText();
}

}  // namespace

void TRequestFormPage::BuildCurlCommands() {
  PopupMenu2 = new QMenu(this);
  PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
  N15 = PopupMenu2->addAction(QStringLiteral(" 复制为curl[&U]"));
  N15->setObjectName(QStringLiteral("N15"));
  N16 = PopupMenu2->addAction(QStringLiteral(" 从curl导入[&I]…"));
  N16->setObjectName(QStringLiteral("N16"));

  SpeedButton7 = new QToolButton;
  SpeedButton7->setObjectName(QStringLiteral("SpeedButton7"));
  SpeedButton7->setText(QStringLiteral("curl"));
  SpeedButton7->setAccessibleName(QStringLiteral("curl 命令"));
  SpeedButton7->setMenu(PopupMenu2);
  SpeedButton7->setPopupMode(QToolButton::InstantPopup);
  SpeedButton7->setFixedSize(44, 25);
  SetHint(SpeedButton7, QStringLiteral("复制为curl / 从curl导入"));
  repeatRow_->insertWidget(repeatRow_->indexOf(Button282), SpeedButton7);

  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, Guarded([this] { PopupMenu2->popup(QCursor::pos()); }));
  connect(N15, &QAction::triggered, this, Guarded([this] { N15Click(); }));
  connect(N16, &QAction::triggered, this, Guarded([this] { N16Click(); }));
}

void TRequestFormPage::N15Click() { CopyAsCurl(ReadForm()); }

void TRequestFormPage::CopyAsCurl(const TRequestFormValues& values) {
  hooks_.AwaitProxyPassword();
  request::TRequestContext context;
  context.CookieJar = &services_.Jar();
  context.Proxy = &services_.ProxySettings;
  context.Config = services_.ConfigIni.get();
  context.Environment.Secrets = &services_.SecretConstants;
  context.SessionValues.Store = services_.SessionValues;
  context.SessionOptions.HttpVersion = services_.Connection.HttpVersion;
  // The method and the upload path as the form would hold them.
  const std::string command = request::CurlCommandFor(request::StartOfRecord(values), ToAnsi(FromAnsi(values.Method)),
                                                      ToAnsi(FromAnsi(values.File)), context);
  QGuiApplication::clipboard()->setText(QString::fromUtf8(command.data(), static_cast<qsizetype>(command.size())));
  services_.FlashStatus(QStringLiteral("已复制为 curl 命令"));
}

void TRequestFormPage::N16Click() {
  if (const std::optional<QString> command = AskForCurlCommand(&window_)) ImportCurl(*command);
}

void TRequestFormPage::ImportCurl(const QString& command) {
  const QByteArray utf8 = command.toUtf8();
  const request::TCurlImport form =
      request::ImportCurlCommand(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
  // A clean form: no save name, so that saving cannot overwrite the record loaded before, and one run.
  WriteForm(request::RecordOfImport(form));

  // The command's cookies are in the 请求头 field: the shared jar stays as it was.
  if (form.Notices.empty()) {
    services_.FlashStatus(QStringLiteral("已从 curl 命令导入"));
    return;
  }
  QString text = QStringLiteral("已从 curl 命令导入。请注意：");
  for (const std::string& notice : form.Notices) text += QStringLiteral("\n• ") + FromAnsi(notice);
  ShowNotice(text, NoticeIcon::Information, &window_);
}

}  // namespace quillmox::gui
