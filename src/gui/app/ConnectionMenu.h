#pragma once
// The connection choices of the settings page: the HTTP version and the connection reuse of every
// request run, kept in Config.ini once the user chooses them. The defaults are the program's own:
// HTTP/1.1 on a fresh connection for every send. A button with a menu beside the proxy group:
// the page has no height to spare for another group without making the window taller.
#include <QToolButton>

class QAction;

namespace quillmox::app {
class TIniFile;
}
namespace quillmox::request {
struct TConnectionSettings;
}

namespace quillmox::gui {

class TConnectionMenu : public QToolButton {
  Q_OBJECT

 public:
  // `settings` is what each run takes when it starts.
  TConnectionMenu(app::TIniFile& configIni, request::TConnectionSettings& settings, QWidget* parent = nullptr);

  // The menu's items, one version checked at a time.
  QAction* ActionHttp11 = nullptr;               // "HTTP/1.1"
  QAction* ActionHttp2 = nullptr;                // "HTTP/2": over https, agreed on in the TLS handshake
  QAction* ActionHttp2PriorKnowledge = nullptr;  // "HTTP/2（含明文 h2c）"
  QAction* ActionReuseConnections = nullptr;     // "复用连接"
  // Start-up step 8: the choices of Config.ini into the items and the settings; writes nothing.
  void FillFromConfig();

 private:
  void HttpVersionChosen(QAction* item);
  void ReuseChosen();
  void ShowChoices();  // the tool tip names what is chosen

  app::TIniFile& configIni_;
  request::TConnectionSettings& settings_;
};

}  // namespace quillmox::gui
