#pragma once
// The settings page's group 证书与超时: a CA file beside the system's certificates, no verification
// at all, a client certificate with its key and password, and the three time limits of a send. The
// fields are kept in Config.ini as typed (the password in the desktop's secret store, as the
// proxy's); every run takes them when it starts. A field at its default leaves the session's own
// value, so an empty Config.ini sends as the program always did.
#include <QGroupBox>
#include <QString>
#include <functional>

class QCheckBox;
class QLineEdit;
class QToolButton;

namespace quillmox::app {
class TIniFile;
}
namespace quillmox::request {
struct TMyQQOptions;
}

namespace quillmox::gui {

class TPasswordStore;

class TConnectionSettingsGroup : public QGroupBox {
 public:
  // `flashStatus` tells of a secret store that cannot be reached.
  TConnectionSettingsGroup(app::TIniFile& configIni, std::function<void(const QString&)> flashStatus,
                           QWidget* parent = nullptr);

  QLineEdit* EditCaFile = nullptr;             // "CA文件"
  QToolButton* ButtonCaFile = nullptr;         // "…": chooses it
  QCheckBox* CheckBoxInsecure = nullptr;       // "不验证证书"
  QLineEdit* EditClientCertificate = nullptr;  // "客户端证书": PEM or PKCS#12
  QToolButton* ButtonClientCertificate = nullptr;
  QLineEdit* EditClientPassword = nullptr;  // "密码": of the PKCS#12 file or the key (secret store)
  QLineEdit* EditClientKey = nullptr;       // "私钥": the PEM key when the certificate's file lacks it
  QToolButton* ButtonClientKey = nullptr;
  // The time limits in milliseconds; an empty field holds the default its placeholder shows.
  QLineEdit* EditConnectTimeout = nullptr;  // "连接时限"
  QLineEdit* EditReadTimeout = nullptr;     // "读取": of silence
  QLineEdit* EditMaxTime = nullptr;         // "总计": the whole send, "不限" (empty or 0)

  // The fields from Config.ini, writing nothing back; the password is asked of the store without
  // waiting. Start-up step 8, with the proxy fields.
  void FillFields();
  // The fields into a run's session options: the TLS choices, and each time limit that holds a
  // number other than its default (a field that is empty or holds no number leaves the session's
  // own). A password the store has not handed over yet is waited for.
  void ApplyTo(request::TMyQQOptions& options);

 private:
  void Build();
  void Connect();
  void ChooseFile(QLineEdit* field, const QString& title, const QString& filter);

  app::TIniFile& configIni_;
  std::function<void(const QString&)> flashStatus_;
  TPasswordStore* passwordStore_ = nullptr;
  bool filling_ = false;        // the fields are being filled: nothing is written
  bool passwordTyped_ = false;  // the password was typed before the store answered
};

}  // namespace quillmox::gui
