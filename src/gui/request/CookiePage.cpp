#include "gui/request/CookiePage.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>

#include "core/request/CookieJar.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/Look.h"
#include "gui/app/Shell.h"
#include "gui/app/WindowServices.h"
#include "gui/request/CookieFileKeeper.h"

namespace quillmox::gui {
namespace {

const QString kSeparator(76, u'-');

QString RefusalText(request::TCookieRefusal refusal) {
  switch (refusal) {
    case request::TCookieRefusal::NoNameValuePair:
      return QStringLiteral("没有“名称=值”");
    case request::TCookieRefusal::EmptyName:
      return QStringLiteral("名称为空");
    case request::TCookieRefusal::ForeignDomain:
      return QStringLiteral("Domain 与来源不符");
    case request::TCookieRefusal::PublicSuffix:
      return QStringLiteral("Domain 是公共后缀");
    case request::TCookieRefusal::None:
      break;
  }
  return QStringLiteral("未能识别");
}

QLabel* NewCookieLabel(const char* objectName, const char* caption, QWidget* buddy) {
  auto* label = new QLabel(QString::fromUtf8(caption));
  label->setObjectName(QString::fromLatin1(objectName));
  StyleFormLabel(label);
  label->setBuddy(buddy);
  return label;
}

QPlainTextEdit* NewCookieMemo(const char* objectName, int width, int height, const char* hint) {
  auto* memo = new QPlainTextEdit;
  memo->setObjectName(QString::fromLatin1(objectName));
  memo->setFixedSize(width, height);
  memo->setTabChangesFocus(true);
  SetHint(memo, QString::fromUtf8(hint));
  return memo;
}

QPushButton* NewCookieButton(const char* objectName, const char* caption) {
  auto* button = new QPushButton(QString::fromUtf8(caption));
  button->setObjectName(QString::fromLatin1(objectName));
  button->setFixedSize(78, 25);
  return button;
}

// The row's cookie as the jar knows it: name, domain and path are what a delete names.
constexpr int kNameRole = Qt::UserRole;
constexpr int kDomainRole = Qt::UserRole + 1;
constexpr int kPathRole = Qt::UserRole + 2;

}  // namespace

TCookiePage::TCookiePage(TWindowServices& services, QWidget* parent) : QWidget(parent), services_(services) {
  setObjectName(QStringLiteral("TabSheet134"));
  Memo2 = NewCookieMemo("Memo2", 370, 39, "输入Cookie来源的URL，可自动生成对应参数的Domain信息");
  Memo1 = NewCookieMemo("Memo1", 370, 60, "cookie内容如：\r\nuser=abc;pwd=666;sid=9527;path=/; domain=www.example.com");
  Button168 = NewCookieButton("Button168", "增加Cookie");
  Button265 = NewCookieButton("Button265", "显示Cookie");
  Button255 = NewCookieButton("Button255", "清除Cookie");
  CheckBoxSaveCookies = new QCheckBox(QStringLiteral("保存Cookie"));
  CheckBoxSaveCookies->setObjectName(QStringLiteral("CheckBoxSaveCookies"));
  SetHint(CheckBoxSaveCookies,
          QStringLiteral("Cookie保存在程序目录的 Cookies.txt 中，下次启动时读入（curl -b/-c 的格式）"));
  cookieFile_ = new TCookieFileKeeper(services_, this);
  ListCookies = new QListWidget;
  ListCookies->setObjectName(QStringLiteral("ListCookies"));
  ListCookies->setMinimumWidth(200);
  ListCookies->setAccessibleName(QStringLiteral("当前Cookie"));
  ListCookies->setContextMenuPolicy(Qt::ActionsContextMenu);
  SetHint(ListCookies, QStringLiteral("当前的Cookie，右键或Delete键删除选中的一条"));
  ActionDeleteCookie = new QAction(QStringLiteral("删除此Cookie(&D)"), ListCookies);
  ActionDeleteCookie->setObjectName(QStringLiteral("ActionDeleteCookie"));
  ActionDeleteCookie->setShortcut(QKeySequence::Delete);
  ActionDeleteCookie->setShortcutContext(Qt::WidgetShortcut);
  ActionDeleteCookie->setEnabled(false);
  ListCookies->addAction(ActionDeleteCookie);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(6, 6, 6, 4);
  grid->setVerticalSpacing(3);
  grid->addWidget(NewCookieLabel("LabelCookieUrl", "Cookie获取的URL地址", Memo2), 0, 0);
  grid->addWidget(Memo2, 1, 0);
  grid->addWidget(NewCookieLabel("LabelCookieText", "Cookie内容", Memo1), 2, 0);
  grid->addWidget(Memo1, 3, 0);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button168);
  buttons->addWidget(Button265);
  buttons->addWidget(Button255);
  buttons->addSpacing(8);
  buttons->addWidget(CheckBoxSaveCookies);
  buttons->addStretch(1);
  grid->addLayout(buttons, 4, 0);
  grid->addWidget(ListCookies, 0, 1, 6, 1);
  grid->setRowStretch(5, 1);
  grid->setColumnStretch(1, 1);

  connect(Button168, &QPushButton::clicked, this, Guarded([this] { Button168Click(); }));
  connect(Button265, &QPushButton::clicked, this, Guarded([this] { Button265Click(); }));
  connect(Button255, &QPushButton::clicked, this, Guarded([this] { Button255Click(); }));
  connect(ActionDeleteCookie, &QAction::triggered, this, Guarded([this] { DeleteCurrentCookie(); }));
  connect(ListCookies, &QListWidget::currentItemChanged, this,
          [this](const QListWidgetItem* current) { ActionDeleteCookie->setEnabled(current != nullptr); });
  // Every change the user makes, a click or an assistive tool's toggle (which emits no click); the
  // start-up step sets the box from Config.ini without writing anything.
  connect(CheckBoxSaveCookies, &QCheckBox::toggled, this, Guarded([this] { CheckBoxSaveCookiesClick(); }));
}

void TCookiePage::Button168Click() {
  const std::string cookieText = ToAnsi(Memo1->toPlainText());
  const std::string urlText = ToAnsi(Memo2->toPlainText());
  if (cookieText.size() < 3 || urlText.size() < 3) {
    services_.AppendLog(QStringLiteral("〖报错〗请正确填写Cookie内容！\r\n") + kSeparator);
    return;
  }
  // An origin that is no URL throws; the guard shows its text and nothing more is logged.
  std::vector<request::TRefusedCookieLine> refused;
  const std::size_t added = services_.Jar().AddLines(cookieText, urlText, &refused);
  for (const request::TRefusedCookieLine& line : refused) {
    services_.AppendLog(QStringLiteral("〖未添加〗") + FromAnsi(line.Line) + QStringLiteral("：") +
                        RefusalText(line.Refusal));
  }
  if (added > 0) {
    RefreshCookieList();
    services_.AppendLog(QStringLiteral("【Quillmox】添加Cookie完毕！\r\n") + kSeparator);
  } else if (!refused.empty()) {
    services_.AppendLog(kSeparator);
  } else {
    // Only blank lines: there was no cookie in the text at all.
    services_.AppendLog(QStringLiteral("〖报错〗请正确填写Cookie内容！\r\n") + kSeparator);
  }
}

void TCookiePage::Button265Click() {
  services_.AppendLog(QStringLiteral("【Quillmox】当前Cookie信息如下："));
  // The lines are taken under the jar's read lock and shown after it is released, so that a
  // worker waiting to store a cookie is not held up by the pane.
  const std::vector<std::string> lines = services_.Jar().ListLines();
  RefreshCookieList();
  for (const std::string& line : lines) services_.AppendLog(FromAnsi(line));
  for (std::size_t i = 0; i < lines.size(); ++i) PumpMessages();
  services_.AppendLog(kSeparator);
}

void TCookiePage::CheckBoxSaveCookiesClick() { cookieFile_->Turn(CheckBoxSaveCookies->isChecked()); }

void TCookiePage::LoadSavedCookies() {
  {
    const QSignalBlocker filling(CheckBoxSaveCookies);
    CheckBoxSaveCookies->setChecked(cookieFile_->SettingOn());
  }
  cookieFile_->Start();
}

void TCookiePage::Button255Click() {
  services_.Jar().Clear();
  RefreshCookieList();
  services_.AppendLog(QStringLiteral("【Quillmox】清除Cookie完毕！\r\n") + kSeparator);
}

void TCookiePage::RefreshCookieList() {
  // A copy taken under the jar's read lock, so that the rows are made without holding it.
  const std::vector<request::TCookie> cookies = services_.Jar().Cookies();
  ListCookies->clear();
  for (const request::TCookie& cookie : cookies) {
    auto* item = new QListWidgetItem(
        FromAnsi(cookie.Name + "=" + cookie.Value + "; Domain=" + cookie.Domain + "; Path=" + cookie.Path),
        ListCookies);
    // The jar's bytes as they are: a name need not survive the way through Unicode and back.
    item->setData(kNameRole, QByteArray::fromStdString(cookie.Name));
    item->setData(kDomainRole, QByteArray::fromStdString(cookie.Domain));
    item->setData(kPathRole, QByteArray::fromStdString(cookie.Path));
  }
  ActionDeleteCookie->setEnabled(ListCookies->currentItem() != nullptr);
}

void TCookiePage::DeleteCurrentCookie() {
  const QListWidgetItem* item = ListCookies->currentItem();
  if (item == nullptr) return;
  const int row = ListCookies->currentRow();
  services_.Jar().Erase(item->data(kNameRole).toByteArray().toStdString(),
                        item->data(kDomainRole).toByteArray().toStdString(),
                        item->data(kPathRole).toByteArray().toStdString());
  RefreshCookieList();
  // The next row takes the deleted one's place, so that Delete can be pressed again.
  if (ListCookies->count() > 0) ListCookies->setCurrentRow(std::min(row, ListCookies->count() - 1));
}

void TCookiePage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Request runs store cookies while the page is away.
  RefreshCookieList();
}

}  // namespace quillmox::gui
