#pragma once
// The check box "自动识别返回编码" of the settings page: while it is on, every run started reads its
// answers in their own charset (core/request/AnswerCharset.h). Off by default; kept in Config.ini,
// written only when the user changes it, so a file stays as it was until then.
#include <QCheckBox>

namespace quillmox::app {
class TIniFile;
}

namespace quillmox::gui {

class TAutoCharsetBox : public QCheckBox {
  Q_OBJECT

 public:
  explicit TAutoCharsetBox(const app::TIniFile& configIni, QWidget* parent = nullptr);

  // Start-up step 8: the setting from Config.ini.
  void Fill();

 private:
  void Clicked();  // writes the setting to Config.ini

  const app::TIniFile& configIni_;
};

}  // namespace quillmox::gui
