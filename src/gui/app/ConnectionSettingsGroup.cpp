/*
 * Holds the certificate, password and time-limit fields of the settings page and hands them to a
 * request's options. FillFields loads them from Config.ini, and the handlers set up in Connect
 * write each edit back at once; filling_ is true during a fill so that loading is not taken for an
 * edit. The password goes through TPasswordStore instead of Config.ini and arrives later than the
 * rest, so passwordTyped_ notes whether the user was quicker. ApplyTo reads the widgets, not the
 * file, and is where the limits are checked for range.
 */
#include "gui/app/ConnectionSettingsGroup.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <utility>

#include "core/app/ConnectionConfig.h"
#include "core/app/IniFile.h"
#include "core/app/ProxyConfig.h"
#include "core/request/MyQQ.h"
#include "core/text/ParseInteger.h"
#include "core/text/Trim.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/Look.h"
#include "gui/app/PasswordStore.h"
#include "gui/app/Shell.h"

namespace quillmox::gui {
namespace {

// The two names together identify the saved entry; with either changed, a password stored earlier
// would no longer be found.
constexpr const char* kPasswordService = "Quillmox";
constexpr const char* kPasswordKey = "ClientCertificatePassword";
// A day, as the command line's options allow.
constexpr int kMaxMilliseconds = 86'400'000;

// Made without a parent, like the other widgets of these helpers; it gets one when Build adds it
// to a layout of the group, so a widget left out of the layouts would have no owner.
QLineEdit* NewEdit(const char* objectName) {
  auto* edit = new QLineEdit;
  edit->setObjectName(QString::fromLatin1(objectName));
  edit->setFixedHeight(20);
  return edit;
}

// The button shows only "…", so `what` has to serve as both its accessible name and its hint.
QToolButton* NewChooser(const char* objectName, const QString& what) {
  auto* button = new QToolButton;
  button->setObjectName(QString::fromLatin1(objectName));
  button->setText(QStringLiteral("…"));
  button->setAccessibleName(what);
  button->setFixedSize(23, 21);
  SetHint(button, what);
  return button;
}

// A field of milliseconds; empty, it shows the default it holds.
QLineEdit* NewLimit(const char* objectName, int least, const QString& empty, const QString& hint) {
  auto* edit = new QLineEdit;
  edit->setObjectName(QString::fromLatin1(objectName));
  // The validator does not guarantee a usable number: an empty field, or "0" where `least` is 1,
  // counts as unfinished input and stays, and setText from FillFields is not validated at all.
  // TypedLimit therefore checks the range again.
  edit->setValidator(new QIntValidator(least, kMaxMilliseconds, edit));
  edit->setPlaceholderText(empty);
  edit->setFixedSize(60, 20);
  SetHint(edit, hint);
  return edit;
}

QLabel* NewBuddyLabel(const QString& caption, QWidget* buddy) {
  auto* label = new QLabel(caption);
  label->setBuddy(buddy);
  return label;
}

QString Milliseconds(std::chrono::milliseconds value) { return QString::number(value.count()); }

// The field's limit, or none when it is empty or holds no number from `least` to a day.
std::optional<std::chrono::milliseconds> TypedLimit(const QLineEdit* field, int least) {
  const std::optional<std::int32_t> value = text::TryParseInteger(text::TrimControlsAndSpaces(ToAnsi(field->text())));
  // With `least` 1 a typed "0" gives none, as does 86400001, one past the day; with `least` 0, as
  // for the total time, "0" comes through as a limit of zero that the caller must handle.
  if (!value || *value < least || *value > kMaxMilliseconds) return std::nullopt;
  return std::chrono::milliseconds(*value);
}

}  // namespace

TConnectionSettingsGroup::TConnectionSettingsGroup(app::TIniFile& configIni,
                                                   std::function<void(const QString&)> flashStatus, QWidget* parent)
    : QGroupBox(QStringLiteral(" 证书与超时 "), parent), configIni_(configIni), flashStatus_(std::move(flashStatus)) {
  setObjectName(QStringLiteral("GroupBoxTls"));
  // Build comes first because Connect attaches handlers to the widgets it makes; the password's
  // handler also needs passwordStore_, hence the store between the two.
  Build();
  passwordStore_ = new TPasswordStore(QString::fromLatin1(kPasswordService), QString::fromLatin1(kPasswordKey), this);
  // Set before FillFields starts the first read. flashStatus_ is called without a test, so the
  // group must be given a real function: an empty one would throw here.
  passwordStore_->OnUnreachable = [this] {
    flashStatus_(QStringLiteral("未找到系统密钥环：客户端证书密码只保存在本次运行的内存中"));
  };
  Connect();
}

void TConnectionSettingsGroup::Build() {
  EditCaFile = NewEdit("EditCaFile");
  SetHint(EditCaFile, QStringLiteral("PEM 格式的 CA 证书文件，与系统的证书一同用于验证服务器"));
  ButtonCaFile = NewChooser("ButtonCaFile", QStringLiteral("选择 CA 文件"));
  CheckBoxInsecure = new QCheckBox(QStringLiteral("不验证证书"));
  CheckBoxInsecure->setObjectName(QStringLiteral("CheckBoxInsecure"));
  SetHint(CheckBoxInsecure, QStringLiteral("不验证服务器的证书和主机名（不安全，每条状态行都会注明）"));
  EditClientCertificate = NewEdit("EditClientCertificate");
  SetHint(EditClientCertificate,
          QStringLiteral("服务器要求客户端证书时出示：PEM（含私钥或另选私钥）或 PKCS#12（.p12、.pfx）"));
  ButtonClientCertificate = NewChooser("ButtonClientCertificate", QStringLiteral("选择客户端证书"));
  EditClientPassword = NewEdit("EditClientPassword");
  EditClientPassword->setEchoMode(QLineEdit::Password);
  EditClientPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // "*"
  EditClientPassword->setFixedWidth(78);
  SetHint(EditClientPassword, QStringLiteral("PKCS#12 文件或加密私钥的密码，保存在系统密钥环中"));
  EditClientKey = NewEdit("EditClientKey");
  SetHint(EditClientKey, QStringLiteral("PEM 证书文件中没有私钥时，私钥所在的文件"));
  ButtonClientKey = NewChooser("ButtonClientKey", QStringLiteral("选择私钥文件"));
  // The placeholder comes from the same constant that ApplyTo compares with, so the default shown
  // in the empty field is the one ApplyTo goes by.
  EditConnectTimeout = NewLimit("EditConnectTimeout", 1, Milliseconds(request::kDefaultConnectTimeout),
                                QStringLiteral("连接（含 TLS 握手）最多等待的毫秒数"));
  EditReadTimeout = NewLimit("EditReadTimeout", 1, Milliseconds(request::kDefaultReadTimeout),
                             QStringLiteral("连接后最多多少毫秒收不到任何数据"));
  // Zero is allowed here, unlike in the two fields above, because it stands for no limit.
  EditMaxTime = NewLimit("EditMaxTime", 0, QStringLiteral("不限"),
                         QStringLiteral("整个请求（含跳转）最多用时的毫秒数，空或 0 为不限"));

  // Given the group as parent, the grid becomes its layout, and the widgets added to it become the
  // group's children.
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(10, 14, 10, 8);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(4);
  grid->addWidget(NewBuddyLabel(QStringLiteral("CA文件"), EditCaFile), 0, 0);
  grid->addWidget(EditCaFile, 0, 1);
  grid->addWidget(ButtonCaFile, 0, 2);
  grid->addWidget(CheckBoxInsecure, 0, 3, 1, 2);
  grid->addWidget(NewBuddyLabel(QStringLiteral("客户端证书"), EditClientCertificate), 1, 0);
  grid->addWidget(EditClientCertificate, 1, 1);
  grid->addWidget(ButtonClientCertificate, 1, 2);
  grid->addWidget(NewBuddyLabel(QStringLiteral("密码"), EditClientPassword), 1, 3);
  grid->addWidget(EditClientPassword, 1, 4);
  grid->addWidget(NewBuddyLabel(QStringLiteral("私钥"), EditClientKey), 2, 0);
  grid->addWidget(EditClientKey, 2, 1);
  grid->addWidget(ButtonClientKey, 2, 2);
  // The three limits on one row, each caption beside its field.
  auto* limits = new QHBoxLayout;
  limits->setSpacing(4);
  limits->addWidget(NewBuddyLabel(QStringLiteral("连接时限"), EditConnectTimeout));
  limits->addWidget(EditConnectTimeout);
  limits->addSpacing(6);
  limits->addWidget(NewBuddyLabel(QStringLiteral("读取"), EditReadTimeout));
  limits->addWidget(EditReadTimeout);
  limits->addSpacing(6);
  limits->addWidget(NewBuddyLabel(QStringLiteral("总计"), EditMaxTime));
  limits->addWidget(EditMaxTime);
  limits->addWidget(new QLabel(QStringLiteral("毫秒")));
  limits->addStretch(1);
  // Spans all five columns, so the widths of the limit fields do not push the certificate columns
  // apart.
  grid->addLayout(limits, 3, 0, 1, 5);
  // Column 1 takes the spare width, so the three path fields grow with the window while captions
  // and buttons keep their size.
  grid->setColumnStretch(1, 1);
}

void TConnectionSettingsGroup::Connect() {
  const auto writes = [this](QLineEdit* field, const std::string& key) {
    // The handler keeps the key's address, not a copy, so each key function must return a
    // reference to a string that outlives the group; a temporary would leave the pointer dangling.
    connect(field, &QLineEdit::textChanged, this, Guarded([this, field, key = &key] {
              // Every change is written as it stands, half-typed numbers included; the range
              // matters only when ApplyTo reads the field.
              if (!filling_) configIni_.WriteString(app::OptionsSection(), *key, ToAnsi(field->text()));
            }));
  };
  writes(EditCaFile, app::CaFileKey());
  writes(EditClientCertificate, app::ClientCertificateKey());
  writes(EditClientKey, app::ClientKeyKey());
  writes(EditConnectTimeout, app::ConnectTimeoutKey());
  writes(EditReadTimeout, app::ReadTimeoutKey());
  writes(EditMaxTime, app::MaxTimeKey());
  connect(CheckBoxInsecure, &QCheckBox::toggled, this, Guarded([this] {
            if (!filling_) {
              configIni_.WriteString(app::OptionsSection(), app::InsecureKey(),
                                     CheckBoxInsecure->isChecked() ? "1" : "0");
            }
          }));
  connect(EditClientPassword, &QLineEdit::textChanged, this, Guarded([this] {
            // The stored password put in by FillFields must neither be written back to the store
            // nor count as typed.
            if (filling_) return;
            // Typing while the read is still pending is noted, so that the late answer does not
            // replace the user's text.
            if (passwordStore_->Reading()) passwordTyped_ = true;
            passwordStore_->WriteLater(EditClientPassword->text());
          }));
  const QString certificates = QStringLiteral("证书 (*.pem *.crt *.cer);;*.* (*)");
  connect(ButtonCaFile, &QToolButton::clicked, this, Guarded([this, certificates] {
            ChooseFile(EditCaFile, QStringLiteral("请选择 CA 证书文件"), certificates);
          }));
  connect(ButtonClientCertificate, &QToolButton::clicked, this, Guarded([this] {
            ChooseFile(EditClientCertificate, QStringLiteral("请选择客户端证书"),
                       QStringLiteral("证书 (*.pem *.crt *.p12 *.pfx);;*.* (*)"));
          }));
  connect(ButtonClientKey, &QToolButton::clicked, this, Guarded([this] {
            ChooseFile(EditClientKey, QStringLiteral("请选择私钥文件"), QStringLiteral("私钥 (*.pem *.key);;*.* (*)"));
          }));
}

void TConnectionSettingsGroup::ChooseFile(QLineEdit* field, const QString& title, const QString& filter) {
  // The dialog opens in the folder of the file now named; with an empty field it gets no folder
  // and Qt chooses the start.
  const QString start = field->text().isEmpty() ? QString() : QFileInfo(field->text()).absolutePath();
  const QString path = QFileDialog::getOpenFileName(window(), title, start, filter);
  // A cancelled dialog gives an empty path and leaves the field alone. A chosen path fires
  // textChanged and so is saved by the same handler as typed text.
  if (!path.isEmpty()) field->setText(path);
}

void TConnectionSettingsGroup::FillFields() {
  const std::string& section = app::OptionsSection();
  // setText and setChecked emit their signals before they return, so the flag has to span all the
  // fills below; without it, loading would write the values straight back to Config.ini.
  filling_ = true;
  EditCaFile->setText(FromAnsi(configIni_.ReadString(section, app::CaFileKey())));
  // Only "1", with spaces around it allowed, turns verification off; any other text leaves it on.
  CheckBoxInsecure->setChecked(text::TrimControlsAndSpaces(configIni_.ReadString(section, app::InsecureKey())) == "1");
  EditClientCertificate->setText(FromAnsi(configIni_.ReadString(section, app::ClientCertificateKey())));
  EditClientKey->setText(FromAnsi(configIni_.ReadString(section, app::ClientKeyKey())));
  EditConnectTimeout->setText(FromAnsi(configIni_.ReadString(section, app::ConnectTimeoutKey())));
  EditReadTimeout->setText(FromAnsi(configIni_.ReadString(section, app::ReadTimeoutKey())));
  EditMaxTime->setText(FromAnsi(configIni_.ReadString(section, app::MaxTimeKey())));
  filling_ = false;
  // Cleared before the read starts, so the flag speaks only of typing done during this read.
  passwordTyped_ = false;
  passwordStore_->ReadLater([this](const TPasswordStore::ReadResult& stored) {
    RunGuarded([&] {
      // What was typed before the store answered stands; it went to the store as typed.
      if (passwordTyped_ || stored.status != TPasswordStore::Status::Found) return;
      // The answer can come long after the flag was dropped above, so it is raised again around
      // this one fill.
      filling_ = true;
      EditClientPassword->setText(stored.password);
      filling_ = false;
    });
  });
}

// Puts the current fields into the options of a run. Limits that are empty, out of range or equal
// to the default are not assigned, so the options must arrive with their defaults already set.
void TConnectionSettingsGroup::ApplyTo(request::TMyQQOptions& options) {
  // A run started soon after start-up can come before the store has answered; without the wait it
  // could go out with the password field still empty.
  if (passwordStore_->Reading()) passwordStore_->WaitForRead();
  request::TTlsOptions& tls = options.Tls;
  tls.CaFile = text::TrimControlsAndSpaces(ToAnsi(EditCaFile->text()));
  tls.Insecure = CheckBoxInsecure->isChecked();
  tls.ClientCertificate.Certificate = text::TrimControlsAndSpaces(ToAnsi(EditClientCertificate->text()));
  tls.ClientCertificate.Key = text::TrimControlsAndSpaces(ToAnsi(EditClientKey->text()));
  // Not trimmed as the paths are, since a space can be part of a password.
  tls.ClientCertificate.Password = ToAnsi(EditClientPassword->text());
  if (const auto limit = TypedLimit(EditConnectTimeout, 1); limit && *limit != request::kDefaultConnectTimeout) {
    options.ConnectTimeout = *limit;
  }
  if (const auto limit = TypedLimit(EditReadTimeout, 1); limit && *limit != request::kDefaultReadTimeout) {
    options.ReadTimeout = *limit;
  }
  // Empty, "0" and invalid text all leave MaxTime as it was; "30000" limits the whole request to
  // 30 seconds.
  if (const auto limit = TypedLimit(EditMaxTime, 0); limit && limit->count() > 0) options.MaxTime = *limit;
}

}  // namespace quillmox::gui
