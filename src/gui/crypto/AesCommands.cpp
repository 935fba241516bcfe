// The " AES算法设置 " group of the settings page, whose fields give the AES commands of the result
// panes' menu (rows of the codec table, gui/text/ResultPanes.h) their key.
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "core/crypto/AES.h"
#include "core/crypto/CodecTable.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/MainForm.h"
#include "gui/app/Shell.h"

namespace quillmox::gui {
namespace {

QComboBox* NewCombo(const char* objectName, const QStringList& items, bool enabled) {
  auto* combo = new QComboBox;
  combo->setObjectName(QString::fromLatin1(objectName));
  combo->addItems(items);
  combo->setCurrentIndex(0);
  combo->setEnabled(enabled);
  combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);  // the whole text shows
  return combo;
}

QLabel* NewBuddyLabel(const char* caption, QWidget* buddy) {
  auto* label = new QLabel(QString::fromUtf8(caption));
  label->setBuddy(buddy);
  return label;
}

}  // namespace

void TMainForm::BuildAesSettings() {
  GroupBoxAes = new QGroupBox(QStringLiteral(" AES算法设置 "));
  GroupBoxAes->setObjectName(QStringLiteral("GroupBoxAes"));
  ComboBox3 = NewCombo("ComboBox3", {QStringLiteral("CBC(Cipher-Block Chaining)模式")}, false);
  ComboBox4 = NewCombo("ComboBox4", {QStringLiteral("128"), QStringLiteral("192"), QStringLiteral("256")}, true);
  Edit3 = new QLineEdit(FromAnsi(crypto::kDefaultAESKeyText));
  Edit3->setObjectName(QStringLiteral("Edit3"));
  Edit4 = new QLineEdit(FromAnsi(crypto::kDefaultAESIVText));
  Edit4->setObjectName(QStringLiteral("Edit4"));
  ComboBox1 = NewCombo("ComboBox1", {QStringLiteral("PKCS5Padding")}, false);
  ComboBox2 = NewCombo("ComboBox2", {QStringLiteral("Base64"), QStringLiteral("Hex")}, true);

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

  // The page holds the proxy group, then this group, then a stretch.
  auto* page = qobject_cast<QVBoxLayout*>(TabSheet1->layout());
  page->insertWidget(1, GroupBoxAes);
  // Both groups 376 wide, or as wide as this one needs to show its lists whole.
  const int width = std::max(376, GroupBoxAes->sizeHint().width());
  GroupBoxAes->setFixedWidth(width);
  GroupBoxProxy->setFixedWidth(width);

  connect(Edit3, &QLineEdit::textChanged, this, Guarded([this] { Edit3Change(); }));
  connect(Edit4, &QLineEdit::textChanged, this, Guarded([this] { Edit4Change(); }));
}

void TMainForm::Edit3Change() { AesKeyText = ToAnsi(Edit3->text()); }
void TMainForm::Edit4Change() { AesIvText = ToAnsi(Edit4->text()); }

std::optional<crypto::TCodecKey> TMainForm::AesCodecKey() {
  // Key check first, then the IV's length; either stops the command with a status message.
  if (const auto problem = crypto::AESSettingsProblem(ToAnsi(Edit3->text()), ToAnsi(Edit4->text()))) {
    FlashStatus(FromAnsi(*problem));
    return std::nullopt;
  }
  return crypto::TCodecKey{.KeyText = AesKeyText,
                           .Iv = crypto::IVFromText(AesIvText),
                           .Size = static_cast<crypto::TAESKeySize>(ComboBox4->currentIndex()),
                           .Encoding = static_cast<crypto::TAESTextEncoding>(ComboBox2->currentIndex())};
}

}  // namespace quillmox::gui
