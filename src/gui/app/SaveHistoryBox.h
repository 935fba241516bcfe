#pragma once
// The check box "保存历史" of the settings page: while it is on, every send of the window goes to
// History.db (the 历史 page). Off by default; kept in Config.ini, written only when the user changes
// it, so a file stays as it was until then.
#include <QCheckBox>
#include <functional>

namespace quillmox::app {
class TIniFile;
}

namespace quillmox::gui {

class TSaveHistoryBox : public QCheckBox {
  Q_OBJECT

 public:
  explicit TSaveHistoryBox(const app::TIniFile& configIni, QWidget* parent = nullptr);

  // Start-up step 8: the setting from Config.ini; Turned follows.
  void Fill();
  // The setting is on or off now: at Fill and at every click.
  std::function<void(bool on)> Turned;

 private:
  void Clicked();  // writes the setting to Config.ini

  const app::TIniFile& configIni_;
};

}  // namespace quillmox::gui
