// The profile files of the window and the proxy group of the " 设置篇" page.
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/app/IniFile.h"
#include "core/app/ProxyConfig.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/Look.h"
#include "gui/app/MainForm.h"
#include "gui/app/PasswordStore.h"
#include "gui/app/Shell.h"

namespace quillmox::gui {
namespace {

constexpr const char* kPasswordService = "Quillmox";
constexpr const char* kPasswordKey = "ProxyPassword";

QLineEdit* NewProxyEdit(const char* objectName, int width) {
  auto* edit = new QLineEdit;
  edit->setObjectName(QString::fromLatin1(objectName));
  edit->setFixedSize(width, 20);
  return edit;
}

QLabel* NewProxyLabel(const char* caption, QWidget* buddy) {
  auto* label = new QLabel(QString::fromUtf8(caption));
  label->setBuddy(buddy);
  return label;
}

}  // namespace

void TMainForm::BuildSettingsPage() {
  // The page stacks its groups from the top: the proxy group first, the AES group below it.
  auto* page = new QVBoxLayout(TabSheet1);
  page->setContentsMargins(6, 10, 6, 6);
  page->setSpacing(8);

  GroupBoxProxy = new QGroupBox;
  GroupBoxProxy->setObjectName(QStringLiteral("GroupBoxProxy"));
  GroupBoxProxy->setAccessibleName(QStringLiteral("代理设置"));
  GroupBoxProxy->setFixedSize(376, 115);
  // The switch sits on the group's top edge, where a caption would be.
  CheckBox11 = new QCheckBox(QStringLiteral("使用代理"), GroupBoxProxy);
  CheckBox11->setObjectName(QStringLiteral("CheckBox11"));
  CheckBox11->move(10, 0);
  CheckBox11->adjustSize();
  CheckBox11->setAutoFillBackground(true);

  Edit16 = NewProxyEdit("Edit16", 256);
  Edit13 = NewProxyEdit("Edit13", 78);
  Edit33 = NewProxyEdit("Edit33", 130);
  Edit34 = NewProxyEdit("Edit34", 130);
  Edit34->setEchoMode(QLineEdit::Password);
  Edit34->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // "*"

  auto* grid = new QGridLayout(GroupBoxProxy);
  grid->setContentsMargins(10, 22, 10, 8);
  grid->setHorizontalSpacing(6);
  grid->addWidget(NewProxyLabel("代理服务器地址", Edit16), 0, 0);
  grid->addWidget(Edit16, 0, 1, 1, 3, Qt::AlignLeft);
  grid->addWidget(NewProxyLabel("代理服务器端口", Edit13), 1, 0);
  grid->addWidget(Edit13, 1, 1, 1, 3, Qt::AlignLeft);
  // The short labels of the last row sit beside their fields, not in the column of the long ones:
  // both fields fit the group's width only that way.
  auto* account = new QHBoxLayout;
  account->setSpacing(6);
  account->addWidget(NewProxyLabel("用户名", Edit33));
  account->addWidget(Edit33);
  account->addSpacing(8);
  account->addWidget(NewProxyLabel("密码", Edit34));
  account->addWidget(Edit34);
  account->addStretch(1);
  grid->addLayout(account, 2, 0, 1, 4);
  grid->setColumnStretch(4, 1);

  page->addWidget(GroupBoxProxy);
  page->addStretch(1);

  passwordStore_ = new TPasswordStore(QString::fromLatin1(kPasswordService), QString::fromLatin1(kPasswordKey), this);
  passwordStore_->OnUnreachable = [this] {
    FlashStatus(QStringLiteral("未找到系统密钥环：代理服务器密码只保存在本次运行的内存中"));
  };

  connect(CheckBox11, &QCheckBox::toggled, this, Guarded([this] { CheckBox11Click(); }));
  connect(Edit16, &QLineEdit::textChanged, this, Guarded([this] { Edit16Change(); }));
  connect(Edit13, &QLineEdit::textChanged, this, Guarded([this] { Edit13Change(); }));
  connect(Edit33, &QLineEdit::textChanged, this, Guarded([this] { Edit33Change(); }));
  connect(Edit34, &QLineEdit::textChanged, this, Guarded([this] { Edit34Change(); }));
}

void TMainForm::PublishProxySettings() {
  Services.ProxySettings.Publish(request::ProxySettings{
      .UseProxy = CheckBox11->isChecked(),
      .Server = ToAnsi(Edit16->text()),
      .Port = ToAnsi(Edit13->text()),
      .UserName = ToAnsi(Edit33->text()),
      .Password = ToAnsi(Edit34->text()),
  });
}

void TMainForm::FillProxyFields() {
  CheckBox11->setChecked(false);
  const std::string& section = app::OptionsSection();
  // A field filled with a text writes it back, as any change does.
  Edit16->setText(FromAnsi(Services.ConfigIni->ReadString(section, app::ProxyServerKey())));
  Edit13->setText(FromAnsi(Services.ConfigIni->ReadString(section, app::ProxyPortKey())));
  Edit33->setText(FromAnsi(Services.ConfigIni->ReadString(section, app::ProxyUserNameKey())));

  PublishProxySettings();
  // The secret store answers through the event loop: a store that is slow to answer (a D-Bus round
  // trip, a keyring being unlocked) does not hold up the window. Sends wait for the answer. The old
  // Config.ini key is read now, with the other fields.
  const bool legacyKept = Services.ConfigIni->ValueExists(section, app::LegacyProxyPasswordKey());
  const QString legacy = FromAnsi(Services.ConfigIni->ReadString(section, app::LegacyProxyPasswordKey()));
  passwordTyped_ = false;
  passwordStore_->ReadLater([this, legacyKept, legacy](const TPasswordStore::ReadResult& stored) {
    RunGuarded([&] {
      // What was typed before the store answered stands; it went to the store as typed.
      if (passwordTyped_) return;
      const std::string& options = app::OptionsSection();
      fillingPassword_ = true;
      Edit34->setText(stored.status == TPasswordStore::Status::Found ? stored.password : legacy);
      fillingPassword_ = false;
      PublishProxySettings();
      if (!legacyKept) return;
      // The old key goes once the store holds a password; without a store it stays where it is,
      // so that the next run still finds it.
      if (stored.status == TPasswordStore::Status::Found ||
          (stored.status == TPasswordStore::Status::Missing && !legacy.isEmpty() && passwordStore_->Write(legacy))) {
        Services.ConfigIni->DeleteKey(options, app::LegacyProxyPasswordKey());
      }
    });
  });
}

void TMainForm::AwaitProxyPassword() {
  if (!passwordStore_->Reading()) return;
  // Only a store that is slow to answer makes this wait, which then says what it waits for.
  RzStatusPane2->setText(QStringLiteral("正在等待系统密钥环读出代理服务器密码..."));
  passwordStore_->WaitForRead();
}

void TMainForm::CheckBox11Click() { PublishProxySettings(); }

void TMainForm::Edit16Change() {
  PublishProxySettings();
  Services.ConfigIni->WriteString(app::OptionsSection(), app::ProxyServerKey(), ToAnsi(Edit16->text()));
}

void TMainForm::Edit13Change() {
  PublishProxySettings();
  Services.ConfigIni->WriteString(app::OptionsSection(), app::ProxyPortKey(), ToAnsi(Edit13->text()));
}

void TMainForm::Edit33Change() {
  PublishProxySettings();
  Services.ConfigIni->WriteString(app::OptionsSection(), app::ProxyUserNameKey(), ToAnsi(Edit33->text()));
}

void TMainForm::Edit34Change() {
  PublishProxySettings();
  if (fillingPassword_) return;
  if (passwordStore_->Reading()) passwordTyped_ = true;
  passwordStore_->WriteLater(Edit34->text());
  if (Services.ConfigIni->ValueExists(app::OptionsSection(), app::LegacyProxyPasswordKey())) {
    Services.ConfigIni->DeleteKey(app::OptionsSection(), app::LegacyProxyPasswordKey());
  }
}

}  // namespace quillmox::gui
