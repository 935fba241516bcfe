// The constants page's environments (the list above the table and its menu, the status bar's pane)
// and the 机密 marks of its rows.
#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>

#include "core/app/IniFile.h"
#include "core/records/Environments.h"
#include "core/records/SecretValues.h"
#include "core/text/AsciiCase.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/Icons.h"
#include "gui/app/Shell.h"
#include "gui/app/WindowServices.h"
#include "gui/records/ConstantsPage.h"
#include "gui/records/EnvironmentDialogs.h"
#include "gui/records/SecretConstantsStore.h"

namespace quillmox::gui {
namespace {

// Counted from 0, after the name in column 0 and the value in column 1; the cell there carries the
// check box.
constexpr int kSecretColumn = 2;

// The tables (the base table first, as "") that hold the name.
std::vector<std::string> TablesWith(const records::TConstantsFile& file, std::string_view name) {
  // Names are compared without regard to ASCII case, so "#Tel#" finds a stored "#tel#".
  const auto has = [name](const std::vector<records::Constant>& constants) {
    return std::any_of(constants.begin(), constants.end(),
                       [name](const records::Constant& constant) { return text::EqualsNoCase(constant.Name, name); });
  };
  std::vector<std::string> tables;
  // A constant held by the base table and by 测试 gives {"", "测试"}; an empty result means that no
  // table stores the name.
  if (has(file.Base)) tables.emplace_back();
  for (const records::TEnvironment& environment : file.Environments) {
    if (has(environment.Constants)) tables.push_back(environment.Name);
  }
  return tables;
}

// Reads a value from one table, where an empty table name, or one that Find does not know, means
// the base table. A missing constant gives an empty string, just like a stored empty value, so
// SecretMarkChange asks TablesWith first and looks only in tables that hold the name.
std::string ValueIn(const records::TConstantsFile& file, const std::string& table, std::string_view name) {
  const records::TEnvironment* environment = table.empty() ? nullptr : file.Find(table);
  const std::vector<records::Constant>& constants = environment != nullptr ? environment->Constants : file.Base;
  for (const records::Constant& constant : constants) {
    if (text::EqualsNoCase(constant.Name, name)) return constant.Value;
  }
  return {};
}

}  // namespace

// Creates the widgets that FillEnvironmentList and EditedTable use, so it has to run before them.
// The returned layout has no parent yet: the caller must add it to the page's layout, which then
// takes over the label, the list and the button.
QHBoxLayout* TConstantsPage::BuildEnvironmentRow() {
  auto* label = new QLabel(QStringLiteral("环境"));
  ComboBoxEnv = new QComboBox;
  ComboBoxEnv->setObjectName(QStringLiteral("ComboBoxEnv"));
  ComboBoxEnv->setAccessibleName(QStringLiteral("环境"));
  ComboBoxEnv->setToolTip(QStringLiteral("选中的环境的常量优先于基础表；“（无）”只用基础表"));
  label->setBuddy(ComboBoxEnv);
  PopEnv = new QMenu(this);
  PopEnv->setObjectName(QStringLiteral("PopEnv"));
  NEnvAdd = PopEnv->addAction(QStringLiteral(" 新增环境[&A]…"));
  NEnvAdd->setObjectName(QStringLiteral("NEnvAdd"));
  NEnvRename = PopEnv->addAction(QStringLiteral(" 环境改名[&R]…"));
  NEnvRename->setObjectName(QStringLiteral("NEnvRename"));
  NEnvDelete = PopEnv->addAction(QStringLiteral(" 删除环境[&D]"));
  NEnvDelete->setObjectName(QStringLiteral("NEnvDelete"));
  PopEnv->addSeparator();
  NEnvHosts = PopEnv->addAction(QStringLiteral(" 编辑hosts[&H]…"));
  NEnvHosts->setObjectName(QStringLiteral("NEnvHosts"));
  SetIconsWhenFirstShown(PopEnv, {{NEnvAdd, StandardIcon(QStyle::SP_FileDialogNewFolder)},
                                  {NEnvDelete, StandardIcon(QStyle::SP_TrashIcon)}});
  ButtonEnv = new QToolButton;
  ButtonEnv->setObjectName(QStringLiteral("ButtonEnv"));
  ButtonEnv->setAccessibleName(QStringLiteral("环境管理"));
  ButtonEnv->setText(QStringLiteral("…"));
  ButtonEnv->setMenu(PopEnv);
  ButtonEnv->setPopupMode(QToolButton::InstantPopup);
  ButtonEnv->setFixedHeight(ComboBoxEnv->sizeHint().height());

  // The status bar's pane; the window places it there, and it shows while an environment is active.
  EnvironmentPane = new QLabel(this);
  EnvironmentPane->setObjectName(QStringLiteral("EnvironmentPane"));
  EnvironmentPane->setAccessibleName(QStringLiteral("环境"));
  EnvironmentPane->hide();

  // Filling the list also changes its index. Without the fillingRows_ check each fill would count
  // as a choice by the user, write the active environment and load the constants again.
  connect(ComboBoxEnv, &QComboBox::currentIndexChanged, this, [this] {
    if (!fillingRows_) RunGuarded([this] { ComboBoxEnvChange(); });
  });
  connect(PopEnv, &QMenu::aboutToShow, this, Guarded([this] { PopEnvPopup(); }));
  connect(NEnvAdd, &QAction::triggered, this, Guarded([this] { NEnvAddClick(); }));
  connect(NEnvRename, &QAction::triggered, this, Guarded([this] { NEnvRenameClick(); }));
  connect(NEnvDelete, &QAction::triggered, this, Guarded([this] { NEnvDeleteClick(); }));
  connect(NEnvHosts, &QAction::triggered, this, Guarded([this] { NEnvHostsClick(); }));

  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  row->addWidget(label);
  row->addWidget(ComboBoxEnv, 1);
  row->addWidget(ButtonEnv);
  return row;
}

void TConstantsPage::FillEnvironmentList(const records::TConstantsFile& file) {
  // The earlier value is kept and put back below, so a fill that runs inside a larger one does not
  // lower the flag too soon.
  const bool wasFilling = std::exchange(fillingRows_, true);
  ComboBoxEnv->clear();
  // Entry 0 stands for no environment; EditedTable relies on this position, not on the text.
  ComboBoxEnv->addItem(FromAnsi(records::NoEnvironmentName()));
  for (const records::TEnvironment& environment : file.Environments) ComboBoxEnv->addItem(FromAnsi(environment.Name));
  // An active name that is not in the list gives index -1, which leaves the list without a choice,
  // and EditedTable then answers as for entry 0.
  ComboBoxEnv->setCurrentIndex(file.Active.empty() ? 0 : ComboBoxEnv->findText(FromAnsi(file.Active)));
  fillingRows_ = wasFilling;
  EnvironmentPane->setText(QStringLiteral("环境 ") + FromAnsi(file.Active));
  // Shown only once the status bar holds it: a pane without a parent would be a window of its own.
  if (EnvironmentPane->parentWidget() != this) EnvironmentPane->setVisible(!file.Active.empty());
  const QString header =
      file.Active.empty() ? QStringLiteral("常量") : QStringLiteral("常量（%1）").arg(FromAnsi(file.Active));
  // The table owns its header items and deletes the one replaced here. With 测试 active the header
  // reads 常量（测试）.
  ListView1->setHorizontalHeaderItem(1, new QTableWidgetItem(header));
  PopEnvPopup();
}

// Gives the chosen environment's name, or an empty string for the base table. Both index 0 and
// index -1 (nothing chosen) count as the base table.
std::string TConstantsPage::EditedTable() const {
  return ComboBoxEnv->currentIndex() > 0 ? ToAnsi(ComboBoxEnv->currentText()) : std::string();
}

// The flag lies in the name cell's user data; a missing cell or one without that data counts as
// not in the base table.
bool TConstantsPage::RowInBase(int row) const {
  const QTableWidgetItem* cell = ListView1->item(row, 0);
  return cell != nullptr && cell->data(Qt::UserRole).toBool();
}

bool TConstantsPage::RowIsSecret(int row) const {
  const QTableWidgetItem* cell = ListView1->item(row, kSecretColumn);
  return cell != nullptr && cell->checkState() == Qt::Checked;
}

void TConstantsPage::ComboBoxEnvChange() {
  // The choice is written first because LoadConstants reads Config.ini again and would otherwise
  // show the previous environment.
  records::SetActiveEnvironment(*services_.ConfigIni, EditedTable());
  LoadConstants();
}

// Renaming, deleting and the hosts need a chosen environment, while adding stays possible without
// one. It runs when the menu opens and also after each fill, so the actions match the list in
// between too.
void TConstantsPage::PopEnvPopup() {
  const bool chosen = !EditedTable().empty();
  NEnvRename->setEnabled(chosen);
  NEnvDelete->setEnabled(chosen);
  NEnvHosts->setEnabled(chosen);
}

namespace {

// A name typed for an environment, or none after saying why it cannot be one.
std::optional<std::string> CheckedEnvironmentName(const QString& typed, const records::TConstantsFile& file,
                                                  std::string_view renamed, QWidget* owner) {
  // Trimmed before the check, so a name made of blanks alone is judged as an empty one.
  const std::string name = ToAnsi(typed.trimmed());
  if (!records::IsStorableEnvironmentName(name)) {
    ShowNotice(QStringLiteral("环境名称不能为空，不能是“（无）”，不能以“[”或“;”开头，也不能包含“=”、“]”或换行。"),
               NoticeIcon::Information, owner);
    return std::nullopt;
  }
  const records::TEnvironment* same = file.Find(name);
  // Finding the environment that is being renamed is no clash, so "dev" may become "Dev". When
  // adding, renamed is empty and an existing name is refused.
  if (same != nullptr && !text::EqualsNoCase(same->Name, renamed)) {
    ShowNotice(QStringLiteral("存在相同的环境名称！"), NoticeIcon::Information, owner);
    return std::nullopt;
  }
  return name;
}

}  // namespace

void TConstantsPage::NEnvAddClick() {
  const std::optional<QString> typed = AskEnvironmentName(window(), QStringLiteral("新增环境"), {});
  if (!typed) return;
  // The file is read after the dialog has closed, so the name is checked against the environments
  // stored by then.
  const std::optional<std::string> name =
      CheckedEnvironmentName(*typed, records::ReadConstantsFile(*services_.ConfigIni), {}, window());
  if (!name) return;
  records::AddEnvironment(*services_.ConfigIni, *name);
  LoadConstants();
}

void TConstantsPage::NEnvRenameClick() {
  const std::string old = EditedTable();
  if (old.empty()) return;
  const std::optional<QString> typed = AskEnvironmentName(window(), QStringLiteral("环境改名"), FromAnsi(old));
  if (!typed) return;
  const std::optional<std::string> name =
      CheckedEnvironmentName(*typed, records::ReadConstantsFile(*services_.ConfigIni), old, window());
  // This comparison is exact: an unchanged name ends here without a write, while a change of case
  // alone still goes through.
  if (!name || *name == old) return;
  AwaitSecretValues();
  // Config.ini and the secret values are both keyed by the environment's name, so both must change
  // together; otherwise the secret values would stay under the old name.
  records::RenameEnvironment(*services_.ConfigIni, old, *name);
  services_.SecretConstants.RenameTable(old, *name);
  secretStore_->Save();
  LoadConstants();
}

void TConstantsPage::NEnvDeleteClick() {
  const std::string name = EditedTable();
  if (name.empty()) return;
  if (!Confirm(QStringLiteral("确定删除环境“%1”及其常量和hosts吗？").arg(FromAnsi(name)), window())) return;
  AwaitSecretValues();
  // The environment goes from both places, the file and the secret values, so that a later
  // environment of the same name does not pick up old secrets.
  records::DeleteEnvironment(*services_.ConfigIni, name);
  services_.SecretConstants.EraseTable(name);
  secretStore_->Save();
  LoadConstants();
}

void TConstantsPage::NEnvHostsClick() {
  const std::string name = EditedTable();
  if (name.empty()) return;
  const records::TConstantsFile file = records::ReadConstantsFile(*services_.ConfigIni);
  const records::TEnvironment* environment = file.Find(name);
  // An environment that is no longer in the file starts with an empty list of mappings.
  QString text =
      FromAnsi(records::HostsText(environment != nullptr ? environment->Hosts : std::vector<records::THostMapping>{}));
  // A text that cannot be read comes back for correction.
  for (;;) {
    const std::optional<QString> typed = AskHostsText(window(), FromAnsi(name), text);
    if (!typed) return;
    // Kept outside the try block, so the next round opens with what the user typed, not with the
    // stored text.
    text = *typed;
    try {
      // The text is parsed before WriteHostsMap is entered, so a line that cannot be read leaves
      // the stored map untouched. Only EHostsLine leads to another round; other exceptions leave
      // the loop.
      records::WriteHostsMap(*services_.ConfigIni, name, records::ParseHostsText(ToAnsi(text)));
      services_.FlashStatus(QStringLiteral("hosts 已保存"));
      return;
    } catch (const records::EHostsLine& error) {
      ShowNotice(FromAnsi(error.what()), NoticeIcon::Information, window());
    }
  }
}

// Moves a constant's values between Config.ini and the secret store after its box was changed. The
// mark belongs to the name, not to one environment, so the values of all tables that hold the name
// move together, whichever environment is shown.
void TConstantsPage::SecretMarkChange(int row) {
  const QTableWidgetItem* nameCell = ListView1->item(row, 0);
  if (nameCell == nullptr) return;
  const std::string name = ToAnsi(nameCell->text());
  const bool secret = RowIsSecret(row);
  records::TConstantsFile file = records::ReadConstantsFile(*services_.ConfigIni);
  const std::vector<std::string> tables = TablesWith(file, name);
  // The box is compared with the mark in the file; when they agree there is nothing to move.
  if (tables.empty() || file.IsSecret(name) == secret) {
    // Only a stored constant has values to move; the box goes back.
    const bool wasFilling = std::exchange(fillingRows_, true);
    ListView1->item(row, kSecretColumn)->setCheckState(file.IsSecret(name) ? Qt::Checked : Qt::Unchecked);
    fillingRows_ = wasFilling;
    if (tables.empty()) {
      ShowNotice(QStringLiteral("请先填写这个常量的值，再把它设为机密。"), NoticeIcon::Information, window());
    }
    return;
  }
  AwaitSecretValues();
  if (secret) {
    // Into the store first, out of the file after: the value is never in neither.
    for (const std::string& table : tables) services_.SecretConstants.Set(table, name, ValueIn(file, table, name));
    secretStore_->Save();
    records::MarkSecretConstant(*services_.ConfigIni, name);
  } else {
    // The way back mirrors this: the values are collected while the store still has them, written
    // to the file, and erased from the store last. An exception while writing the file therefore
    // leaves the store as it was.
    std::vector<records::TTableValue> values;
    values.reserve(tables.size());
    for (const std::string& table : tables) {
      values.push_back({table, services_.SecretConstants.SecretValue(table, name).value_or(std::string())});
    }
    records::UnmarkSecretConstant(*services_.ConfigIni, name, values);
    for (const std::string& table : tables) services_.SecretConstants.Erase(table, name);
    secretStore_->Save();
  }
  LoadConstants();
}

void TConstantsPage::AwaitSecretValues() { secretStore_->Await(); }

}  // namespace quillmox::gui
