#pragma once
// The " 设置篇" page (TabSheet1): the proxy group, whose fields are the proxy settings of every
// request and are kept in Config.ini (the password in the desktop's secret store), the
// " AES算法设置 " group, whose fields give the result panes' AES commands their key, and beside the
// proxy group the connection choices (ConnectionMenu.h); the answer setting 自动识别返回编码 sits on
// the proxy group's edge.
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;

namespace quillmox::app {
class TIniFile;
}
namespace quillmox::crypto {
struct TCodecKey;
}
namespace quillmox::request {
class TProxySettingsStore;
struct TConnectionSettings;
}  // namespace quillmox::request

namespace quillmox::gui {

class TAutoCharsetBox;
class TSaveHistoryBox;
class TConnectionMenu;
class TConnectionSettingsGroup;
class TPasswordStore;

class TSettingsPage : public QWidget {
  Q_OBJECT

 public:
  // `configIni` keeps the proxy fields, `proxySettings` is what every request reads, `connection`
  // what every run takes when it starts. `flashStatus` shows a text in the status bar for a
  // moment, `showStatus` until something replaces it.
  TSettingsPage(app::TIniFile& configIni, request::TProxySettingsStore& proxySettings,
                request::TConnectionSettings& connection, std::function<void(const QString&)> flashStatus,
                std::function<void(const QString&)> showStatus, QWidget* parent = nullptr);

  // The proxy group.
  QGroupBox* GroupBoxProxy = nullptr;  // "代理设置": upper group
  QCheckBox* CheckBox11 = nullptr;     // "使用代理", off at every start
  QLineEdit* Edit16 = nullptr;         // "代理服务器地址": proxy server
  QLineEdit* Edit13 = nullptr;         // "代理服务器端口": proxy port
  QComboBox* ComboBox5 = nullptr;      // "类型": HTTP, or SOCKS5 (the proxy resolves the names)
  QLineEdit* Edit33 = nullptr;         // "用户名": proxy user name
  QLineEdit* Edit34 = nullptr;         // "密码": proxy password (secret store, never Config.ini)
  void CheckBox11Click();              // publishes the proxy settings
  void Edit16Change();                 // publishes them and writes the server to Config.ini
  void Edit13Change();                 // publishes them and writes the port to Config.ini
  void ProxyTypeChosen();              // publishes them and writes the type to Config.ini
  void Edit33Change();                 // publishes them and writes the user name to Config.ini
  void Edit34Change();                 // publishes them and keeps the password in the secret store
  void FillProxyFields();              // start-up step 8, the connection group's choices too
  // Before anything that uses the proxy settings (a send, a curl command): a password the secret
  // store has not handed over yet is waited for.
  void AwaitProxyPassword();

  // The " AES算法设置 " group.
  // The AES tools' key and IV texts (ANSI), kept in step with Edit3 and Edit4; set by start-up step 9.
  std::string AesKeyText;
  std::string AesIvText;
  QGroupBox* GroupBoxAes = nullptr;  // " AES算法设置 ": lower group
  QComboBox* ComboBox3 = nullptr;    // "模式": CBC only
  QComboBox* ComboBox4 = nullptr;    // "块长": key size 128, 192 or 256 by index
  QLineEdit* Edit3 = nullptr;        // "密钥": key text
  QLineEdit* Edit4 = nullptr;        // "初始向量": IV text
  QComboBox* ComboBox1 = nullptr;    // "补码": PKCS5Padding only
  QComboBox* ComboBox2 = nullptr;    // "编码": Base64 or Hex by index
  void Edit3Change();                // AesKeyText follows
  void Edit4Change();                // AesIvText follows
  void InitAesTexts();               // start-up step 9
  // The key of the AES codecs from the fields, or none after telling the status bar what is wrong.
  std::optional<crypto::TCodecKey> AesCodecKey();

  // "自动识别返回编码": answers read in their own charset; filled at start-up step 8.
  TAutoCharsetBox* CheckBoxAutoCharset = nullptr;
  // "保存历史": every send of the window kept in History.db; filled at start-up step 8.
  TSaveHistoryBox* CheckBoxSaveHistory = nullptr;
  TConnectionMenu* ToolButtonConnection = nullptr;  // "连接": beside the proxy group
  // " 证书与超时 ", below the AES group: the certificates and time limits of every run.
  TConnectionSettingsGroup* GroupBoxTls = nullptr;

 private:
  void BuildProxyGroup();
  void BuildAesGroup();
  void PublishProxySettings();  // the fields into the proxy settings

  app::TIniFile& configIni_;
  request::TProxySettingsStore& proxySettings_;
  std::function<void(const QString&)> flashStatus_;
  std::function<void(const QString&)> showStatus_;
  TPasswordStore* passwordStore_ = nullptr;
  bool fillingPassword_ = false;
  bool passwordTyped_ = false;  // the password field was typed in before the store answered
};

}  // namespace quillmox::gui
