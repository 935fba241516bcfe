#include "gui/app/SettingsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "core/app/IniFile.h"
#include "core/app/ProxyConfig.h"
#include "core/crypto/AES.h"
#include "core/crypto/CodecTable.h"
#include "core/request/ProxySettings.h"
#include "core/text/AsciiCase.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/AutoCharsetBox.h"
#include "gui/app/ConnectionMenu.h"
#include "gui/app/ConnectionSettingsGroup.h"
#include "gui/app/PasswordStore.h"
#include "gui/app/SaveHistoryBox.h"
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

QComboBox* NewAesCombo(const char* objectName, const QStringList& items, bool enabled) {
  auto* combo = new QComboBox;
  combo->setObjectName(QString::fromLatin1(objectName));
  combo->addItems(items);
  combo->setCurrentIndex(0);
  combo->setEnabled(enabled);
  combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);  // the whole text shows
  return combo;
}

// The page's column of groups in a scroll area that fills the page. Together the groups are taller
// than the request form page: scrolled, they ask the window for no more height than that page
// does, and the window keeps its proportions.
QScrollArea* ScrolledColumn(QWidget* page) {
  auto* fill = new QVBoxLayout(page);
  fill->setContentsMargins(0, 0, 0, 0);
  auto* area = new QScrollArea(page);
  area->setObjectName(QStringLiteral("ScrollBoxSettings"));
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab goes to the fields, and the area shows the one that has the focus.
  area->setFocusPolicy(Qt::NoFocus);
  auto* column = new QWidget;
  column->setObjectName(QStringLiteral("SettingsColumn"));
  area->setWidget(column);
  // The page's own colour shows through.
  area->viewport()->setAutoFillBackground(false);
  column->setAutoFillBackground(false);
  fill->addWidget(area);
  return area;
}

QLabel* NewBuddyLabel(const char* caption, QWidget* buddy) {
  auto* label = new QLabel(QString::fromUtf8(caption));
  label->setBuddy(buddy);
  return label;
}

}  // namespace

TSettingsPage::TSettingsPage(app::TIniFile& configIni, request::TProxySettingsStore& proxySettings,
                             request::TConnectionSettings& connection, std::function<void(const QString&)> flashStatus,
                             std::function<void(const QString&)> showStatus, QWidget* parent)
    : QWidget(parent),
      configIni_(configIni),
      proxySettings_(proxySettings),
      flashStatus_(std::move(flashStatus)),
      showStatus_(std::move(showStatus)) {
  setObjectName(QStringLiteral("TabSheet1"));
  // The page stacks its groups from the top: the proxy group first, with the connection choices'
  // button beside it, the AES group below it, the certificates and time limits last.
  QScrollArea* area = ScrolledColumn(this);
  auto* page = new QVBoxLayout(area->widget());
  page->setContentsMargins(6, 10, 6, 6);
  page->setSpacing(8);
  BuildProxyGroup();
  // Made here, so that Tab reaches it after the proxy fields.
  CheckBoxAutoCharset = new TAutoCharsetBox(configIni_, GroupBoxProxy);
  ToolButtonConnection = new TConnectionMenu(configIni_, connection);
  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  top->addWidget(GroupBoxProxy);
  top->addWidget(ToolButtonConnection, 0, Qt::AlignTop);
  top->addStretch(1);
  page->addLayout(top);
  BuildAesGroup();
  page->addWidget(GroupBoxAes);
  GroupBoxTls = new TConnectionSettingsGroup(configIni_, flashStatus_);
  page->addWidget(GroupBoxTls);
  // Last, in the page's scrolled column: it makes the page no larger than its groups do.
  CheckBoxSaveHistory = new TSaveHistoryBox(configIni_);
  page->addWidget(CheckBoxSaveHistory);
  page->addStretch(1);
  // The groups 376 wide, or as wide as the AES group needs to show its lists whole (measured in the
  // window's font, which the page has from its parent).
  const int width = std::max(376, GroupBoxAes->sizeHint().width());
  GroupBoxAes->setFixedWidth(width);
  GroupBoxProxy->setFixedWidth(width);
  // The answer setting sits on the proxy group's top edge at its right end, as the proxy switch does
  // at its left: below the groups or beside them it would make the page, and with it the window's
  // top row, larger.
  CheckBoxAutoCharset->adjustSize();
  CheckBoxAutoCharset->move(width - CheckBoxAutoCharset->width() - 10, 0);
  CheckBoxAutoCharset->setAutoFillBackground(true);
  GroupBoxTls->setFixedWidth(width);
  // As wide as the groups and the scroll bar beside them, so that no group is ever cut at the side.
  area->setMinimumWidth(area->widget()->minimumSizeHint().width() + area->verticalScrollBar()->sizeHint().width());
}

// ---- the proxy group ----

void TSettingsPage::BuildProxyGroup() {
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
  grid->addWidget(NewBuddyLabel("代理服务器地址", Edit16), 0, 0);
  grid->addWidget(Edit16, 0, 1, 1, 3, Qt::AlignLeft);
  ComboBox5 = new QComboBox;
  ComboBox5->setObjectName(QStringLiteral("ComboBox5"));
  ComboBox5->addItems({QStringLiteral("HTTP"), QStringLiteral("SOCKS5")});
  ComboBox5->setItemData(1, QStringLiteral("域名由代理服务器解析（socks5h）"), Qt::ToolTipRole);
  grid->addWidget(NewBuddyLabel("代理服务器端口", Edit13), 1, 0);
  // The type sits beside the port, so the group keeps its height.
  auto* portAndType = new QHBoxLayout;
  portAndType->setSpacing(6);
  portAndType->addWidget(Edit13);
  portAndType->addSpacing(8);
  portAndType->addWidget(NewBuddyLabel("类型", ComboBox5));
  portAndType->addWidget(ComboBox5);
  portAndType->addStretch(1);
  grid->addLayout(portAndType, 1, 1, 1, 3);
  // The short labels of the last row sit beside their fields, not in the column of the long ones:
  // both fields fit the group's width only that way.
  auto* account = new QHBoxLayout;
  account->setSpacing(6);
  account->addWidget(NewBuddyLabel("用户名", Edit33));
  account->addWidget(Edit33);
  account->addSpacing(8);
  account->addWidget(NewBuddyLabel("密码", Edit34));
  account->addWidget(Edit34);
  account->addStretch(1);
  grid->addLayout(account, 2, 0, 1, 4);
  grid->setColumnStretch(4, 1);

  passwordStore_ = new TPasswordStore(QString::fromLatin1(kPasswordService), QString::fromLatin1(kPasswordKey), this);
  passwordStore_->OnUnreachable = [this] {
    flashStatus_(QStringLiteral("未找到系统密钥环：代理服务器密码只保存在本次运行的内存中"));
  };

  connect(CheckBox11, &QCheckBox::toggled, this, Guarded([this] { CheckBox11Click(); }));
  connect(Edit16, &QLineEdit::textChanged, this, Guarded([this] { Edit16Change(); }));
  connect(Edit13, &QLineEdit::textChanged, this, Guarded([this] { Edit13Change(); }));
  // Only a type the user chooses is written; FillProxyFields's is no change.
  connect(ComboBox5, &QComboBox::activated, this, Guarded([this] { ProxyTypeChosen(); }));
  connect(Edit33, &QLineEdit::textChanged, this, Guarded([this] { Edit33Change(); }));
  connect(Edit34, &QLineEdit::textChanged, this, Guarded([this] { Edit34Change(); }));
}

void TSettingsPage::PublishProxySettings() {
  proxySettings_.Publish(request::ProxySettings{
      .UseProxy = CheckBox11->isChecked(),
      .Server = ToAnsi(Edit16->text()),
      .Port = ToAnsi(Edit13->text()),
      .UserName = ToAnsi(Edit33->text()),
      .Password = ToAnsi(Edit34->text()),
      .Type = ComboBox5->currentIndex() == 1 ? request::TProxyType::Socks5Hostname : request::TProxyType::Http,
  });
}

void TSettingsPage::FillProxyFields() {
  CheckBox11->setChecked(false);
  const std::string& section = app::OptionsSection();
  // A field filled with a text writes it back, as any change does.
  Edit16->setText(FromAnsi(configIni_.ReadString(section, app::ProxyServerKey())));
  Edit13->setText(FromAnsi(configIni_.ReadString(section, app::ProxyPortKey())));
  Edit33->setText(FromAnsi(configIni_.ReadString(section, app::ProxyUserNameKey())));
  ComboBox5->setCurrentIndex(text::EqualsNoCase(configIni_.ReadString(section, app::ProxyTypeKey()), "SOCKS5") ? 1 : 0);
  ToolButtonConnection->FillFromConfig();

  PublishProxySettings();
  GroupBoxTls->FillFields();
  // The secret store answers through the event loop: a store that is slow to answer (a D-Bus round
  // trip, a keyring being unlocked) does not hold up the window. Sends wait for the answer. The old
  // Config.ini key is read now, with the other fields.
  const bool legacyKept = configIni_.ValueExists(section, app::LegacyProxyPasswordKey());
  const QString legacy = FromAnsi(configIni_.ReadString(section, app::LegacyProxyPasswordKey()));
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
        configIni_.DeleteKey(options, app::LegacyProxyPasswordKey());
      }
    });
  });
}

void TSettingsPage::AwaitProxyPassword() {
  if (!passwordStore_->Reading()) return;
  // Only a store that is slow to answer makes this wait, which then says what it waits for.
  showStatus_(QStringLiteral("正在等待系统密钥环读出代理服务器密码..."));
  passwordStore_->WaitForRead();
}

void TSettingsPage::CheckBox11Click() { PublishProxySettings(); }

void TSettingsPage::Edit16Change() {
  PublishProxySettings();
  configIni_.WriteString(app::OptionsSection(), app::ProxyServerKey(), ToAnsi(Edit16->text()));
}

void TSettingsPage::Edit13Change() {
  PublishProxySettings();
  configIni_.WriteString(app::OptionsSection(), app::ProxyPortKey(), ToAnsi(Edit13->text()));
}

void TSettingsPage::ProxyTypeChosen() {
  PublishProxySettings();
  configIni_.WriteString(app::OptionsSection(), app::ProxyTypeKey(), ToAnsi(ComboBox5->currentText()));
}

void TSettingsPage::Edit33Change() {
  PublishProxySettings();
  configIni_.WriteString(app::OptionsSection(), app::ProxyUserNameKey(), ToAnsi(Edit33->text()));
}

void TSettingsPage::Edit34Change() {
  PublishProxySettings();
  if (fillingPassword_) return;
  if (passwordStore_->Reading()) passwordTyped_ = true;
  passwordStore_->WriteLater(Edit34->text());
  if (configIni_.ValueExists(app::OptionsSection(), app::LegacyProxyPasswordKey())) {
    configIni_.DeleteKey(app::OptionsSection(), app::LegacyProxyPasswordKey());
  }
}

// ---- the AES group ----

void TSettingsPage::BuildAesGroup() {
  GroupBoxAes = new QGroupBox(QStringLiteral(" AES算法设置 "));
  GroupBoxAes->setObjectName(QStringLiteral("GroupBoxAes"));
  ComboBox3 = NewAesCombo("ComboBox3", {QStringLiteral("CBC(Cipher-Block Chaining)模式")}, false);
  ComboBox4 = NewAesCombo("ComboBox4", {QStringLiteral("128"), QStringLiteral("192"), QStringLiteral("256")}, true);
  Edit3 = new QLineEdit(FromAnsi(crypto::kDefaultAESKeyText));
  Edit3->setObjectName(QStringLiteral("Edit3"));
  Edit4 = new QLineEdit(FromAnsi(crypto::kDefaultAESIVText));
  Edit4->setObjectName(QStringLiteral("Edit4"));
  ComboBox1 = NewAesCombo("ComboBox1", {QStringLiteral("PKCS5Padding")}, false);
  ComboBox2 = NewAesCombo("ComboBox2", {QStringLiteral("Base64"), QStringLiteral("Hex")}, true);

  auto* grid = new QGridLayout(GroupBoxAes);
  grid->setContentsMargins(10, 14, 10, 8);
  grid->setHorizontalSpacing(6);
  grid->addWidget(NewBuddyLabel("模式", ComboBox3), 0, 0);
  grid->addWidget(ComboBox3, 0, 1);
  grid->addWidget(NewBuddyLabel("块长", ComboBox4), 0, 2);
  grid->addWidget(ComboBox4, 0, 3);
  grid->addWidget(NewBuddyLabel("密钥", Edit3), 1, 0);
  grid->addWidget(Edit3, 1, 1, 1, 3);
  grid->addWidget(NewBuddyLabel("初始向量", Edit4), 2, 0);
  grid->addWidget(Edit4, 2, 1, 1, 3);
  grid->addWidget(NewBuddyLabel("补码", ComboBox1), 3, 0);
  grid->addWidget(ComboBox1, 3, 1);
  grid->addWidget(NewBuddyLabel("编码", ComboBox2), 3, 2);
  grid->addWidget(ComboBox2, 3, 3);
  grid->setColumnStretch(1, 1);

  connect(Edit3, &QLineEdit::textChanged, this, Guarded([this] { Edit3Change(); }));
  connect(Edit4, &QLineEdit::textChanged, this, Guarded([this] { Edit4Change(); }));
}

void TSettingsPage::Edit3Change() { AesKeyText = ToAnsi(Edit3->text()); }
void TSettingsPage::Edit4Change() { AesIvText = ToAnsi(Edit4->text()); }

void TSettingsPage::InitAesTexts() {
  AesKeyText = crypto::kDefaultAESKeyText;
  AesIvText = crypto::kDefaultAESIVText;
}

std::optional<crypto::TCodecKey> TSettingsPage::AesCodecKey() {
  // Key check first, then the IV's length; either stops the command with a status message.
  if (const auto problem = crypto::AESSettingsProblem(ToAnsi(Edit3->text()), ToAnsi(Edit4->text()))) {
    flashStatus_(FromAnsi(*problem));
    return std::nullopt;
  }
  return crypto::TCodecKey{.KeyText = AesKeyText,
                           .Iv = crypto::IVFromText(AesIvText),
                           .Size = static_cast<crypto::TAESKeySize>(ComboBox4->currentIndex()),
                           .Encoding = static_cast<crypto::TAESTextEncoding>(ComboBox2->currentIndex())};
}

}  // namespace quillmox::gui
