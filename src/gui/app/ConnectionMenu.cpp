/*
 * Lets the user pick the HTTP version and connection reuse from a button's menu. FillFromConfig
 * carries the stored values into the shared settings and the check marks; later a click goes the
 * other way, from the check marks into the settings, the tool tip and then Config.ini. The
 * settings and the ini file are held by reference, so both must outlive the button.
 */
#include "gui/app/ConnectionMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "core/app/ConnectionConfig.h"
#include "core/app/IniFile.h"
#include "core/app/ProxyConfig.h"
#include "core/request/ConnectionChoices.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/Shell.h"

namespace quillmox::gui {
namespace {

// Without a tip of its own an item shows its text as the tip.
QAction* NewItem(QMenu* menu, const char* objectName, const QString& text, const QString& tip = {}) {
  QAction* item = menu->addAction(text);
  item->setObjectName(QString::fromLatin1(objectName));
  item->setCheckable(true);
  item->setToolTip(tip.isEmpty() ? text : tip);
  return item;
}

}  // namespace

TConnectionMenu::TConnectionMenu(app::TIniFile& configIni, request::TConnectionSettings& settings, QWidget* parent)
    : QToolButton(parent), configIni_(configIni), settings_(settings) {
  setObjectName(QStringLiteral("ToolButtonConnection"));
  setText(QStringLiteral("连接"));
  setAccessibleName(QStringLiteral("连接设置"));
  setPopupMode(QToolButton::InstantPopup);
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("PopupConnection"));
  menu->setToolTipsVisible(true);
  menu->addSection(QStringLiteral("HTTP 版本"));
  ActionHttp11 = NewItem(menu, "ActionHttp11", QStringLiteral("HTTP/1.1"));
  ActionHttp2 =
      NewItem(menu, "ActionHttp2", QStringLiteral("HTTP/2"),
              QStringLiteral("https 在 TLS 握手时协商 HTTP/2，服务器不支持时用 HTTP/1.1；http 仍用 HTTP/1.1"));
  ActionHttp2PriorKnowledge = NewItem(menu, "ActionHttp2PriorKnowledge", QStringLiteral("HTTP/2（含明文 h2c）"),
                                      QStringLiteral("http 也直接用 HTTP/2（h2c），服务器必须支持"));
  // An action group is exclusive by default, so checking one version unchecks the other two.
  auto* versions = new QActionGroup(this);
  for (QAction* item : {ActionHttp11, ActionHttp2, ActionHttp2PriorKnowledge}) versions->addAction(item);
  // The group starts with nothing checked. This sets only the mark; settings_ keeps what its owner
  // put there until FillFromConfig runs.
  ActionHttp11->setChecked(true);
  menu->addSeparator();
  ActionReuseConnections =
      NewItem(menu, "ActionReuseConnections", QStringLiteral("复用连接"),
              QStringLiteral("一次提交的多次发送共用到同一服务器的连接；不勾选时每次发送新建连接，收到返回后关闭"));
  setMenu(menu);
  ShowChoices();

  // triggered is the user's choice only: what FillFromConfig checks is no change to write.
  connect(versions, &QActionGroup::triggered, this,
          [this](QAction* item) { RunGuarded([&] { HttpVersionChosen(item); }); });
  connect(ActionReuseConnections, &QAction::triggered, this, Guarded([this] { ReuseChosen(); }));
}

void TConnectionMenu::FillFromConfig() {
  const std::string& section = app::OptionsSection();
  // A name that HttpVersionNamed does not know falls back to HTTP/1.1 in memory only; the text in
  // the file stays until the user picks a version.
  settings_.HttpVersion = request::HttpVersionNamed(configIni_.ReadString(section, app::HttpVersionKey()))
                              .value_or(request::THttpVersion::Http11);
  // Only "1" turns reuse on; any other text, such as "true", leaves it off.
  settings_.ReuseConnections = configIni_.ReadString(section, app::ReuseConnectionsKey()) == "1";
  switch (settings_.HttpVersion) {
    case request::THttpVersion::Http11:
      ActionHttp11->setChecked(true);
      break;
    case request::THttpVersion::Http2:
      ActionHttp2->setChecked(true);
      break;
    case request::THttpVersion::Http2PriorKnowledge:
      ActionHttp2PriorKnowledge->setChecked(true);
      break;
  }
  ActionReuseConnections->setChecked(settings_.ReuseConnections);
  // setChecked emits no triggered signal, so the handlers that refresh the tool tip have not run.
  ShowChoices();
}

// Qt moves the check mark before it emits triggered, so ShowChoices already sees the new version.
// An item that is neither of the two HTTP/2 actions counts as HTTP/1.1.
void TConnectionMenu::HttpVersionChosen(QAction* item) {
  settings_.HttpVersion = item == ActionHttp2PriorKnowledge ? request::THttpVersion::Http2PriorKnowledge
                          : item == ActionHttp2             ? request::THttpVersion::Http2
                                                            : request::THttpVersion::Http11;
  ShowChoices();
  // Written last, so the settings and the tool tip already hold the choice if the write throws.
  configIni_.WriteString(app::OptionsSection(), app::HttpVersionKey(), request::HttpVersionName(settings_.HttpVersion));
}

void TConnectionMenu::ReuseChosen() {
  // The action has already toggled when its signal arrives, so this is the new state.
  settings_.ReuseConnections = ActionReuseConnections->isChecked();
  ShowChoices();
  configIni_.WriteString(app::OptionsSection(), app::ReuseConnectionsKey(), settings_.ReuseConnections ? "1" : "0");
}

// Reads the check marks and not settings_, which is why the constructor can call it before the
// configuration is loaded. With HTTP/2 and reuse checked the tip reads "连接设置：HTTP/2 · 复用连接".
void TConnectionMenu::ShowChoices() {
  QString version = ActionHttp11->text();
  if (ActionHttp2->isChecked()) version = ActionHttp2->text();
  if (ActionHttp2PriorKnowledge->isChecked()) version = ActionHttp2PriorKnowledge->text();
  setToolTip(QStringLiteral("连接设置：%1 · %2")
                 .arg(version, ActionReuseConnections->isChecked() ? QStringLiteral("复用连接")
                                                                   : QStringLiteral("每次发送新建连接")));
}

}  // namespace quillmox::gui
