#pragma once
// The "常量篇" page: section 常量 of Config.ini in a table with in-place editors, the environments
// over it (one chosen in the list above the table is the active one, whose values the table shows
// and edits) and the 机密 mark of each constant. The page is the tab TabSheet5 of the inner page
// control.
#include <QWidget>
#include <string>

class QAction;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QTableWidget;
class QTableWidgetItem;
class QToolButton;

namespace quillmox::records {
struct TConstantsFile;
}

namespace quillmox::gui {

class TSecretConstantsStore;
struct TWindowServices;
class TSessionValuesBox;

class TConstantsPage : public QWidget {
  Q_OBJECT

 public:
  // Builds the page; the constants are read from the services' Config.ini, at start-up step 18
  // and after.
  explicit TConstantsPage(TWindowServices& services, QWidget* parent = nullptr);

  QTableWidget* ListView1 = nullptr;              // "常量": columns "变量名", "常量" and "机密"
  QLineEdit* LVEdit1 = nullptr;                   // "变量名编辑": in-place editor of a name
  QLineEdit* LVEdit2 = nullptr;                   // "常量编辑": in-place editor of a value
  QLabel* Label1 = nullptr;                       // the naming rule, first line ("「变量名」必须以类似…")
  QLabel* Label15 = nullptr;                      // the naming rule, second line
  QMenu* PopCons = nullptr;                       // context menu of ListView1
  QAction* N8 = nullptr;                          // " 新增常量[&N]"
  QAction* D2 = nullptr;                          // " 删除常量[&D]"
  TSessionValuesBox* SessionValuesBox = nullptr;  // the values taken from answers, under the table
  void LoadConstantsTable();                      // start-up step 18, and the secret store's first read
  void LoadConstants();                           // Config.ini's constants into ListView1
  void ListView1DblClick(int row, int column);    // opens the editor of the cell under the mouse
  void LVEdit1Exit();                             // commits a name; also on Enter
  void LVEdit2Exit();                             // commits a value; also on Enter
  void N8Click();                                 // a new row "#New#"
  void D2Click();                                 // deletes the selected constant, after asking
  void PopConsPopup();                            // items that need a selection follow it

  // ---- ConstantsEnvironments.cpp: the environments and the secret constants ----
  QComboBox* ComboBoxEnv = nullptr;   // "环境": （无） and the environments; the one chosen is active
  QToolButton* ButtonEnv = nullptr;   // "环境管理": opens PopEnv
  QMenu* PopEnv = nullptr;            // the environment commands
  QAction* NEnvAdd = nullptr;         // " 新增环境[&A]…"
  QAction* NEnvRename = nullptr;      // " 环境改名[&R]…"
  QAction* NEnvDelete = nullptr;      // " 删除环境[&D]"
  QAction* NEnvHosts = nullptr;       // " 编辑hosts[&H]…"
  QLabel* EnvironmentPane = nullptr;  // "环境": the status bar's pane naming the active environment
  void ComboBoxEnvChange();           // makes the chosen environment active
  void NEnvAddClick();                // a new environment, which becomes the active one
  void NEnvRenameClick();             // renames the active environment
  void NEnvDeleteClick();             // deletes the active environment, after asking
  void NEnvHostsClick();              // edits the active environment's hosts map
  void PopEnvPopup();                 // the commands of an environment need one chosen
  void SecretMarkChange(int row);     // the row's 机密 box: its values to or from the secret store
  // Before a send or a curl command: the secret store's first answer is waited for.
  void AwaitSecretValues();

 private:
  void PlaceConstantEditors();
  QHBoxLayout* BuildEnvironmentRow();                             // the list of environments and its menu
  void FillEnvironmentList(const records::TConstantsFile& file);  // ComboBoxEnv and EnvironmentPane
  // The table the page edits: the active environment's name, empty for the base table.
  std::string EditedTable() const;
  // Whether a row's name is the base table's (with an environment chosen, its name is edited there).
  bool RowInBase(int row) const;
  bool RowIsSecret(int row) const;

  TWindowServices& services_;
  TSecretConstantsStore* secretStore_ = nullptr;
  bool committingConstant_ = false;
  bool fillingRows_ = false;  // the table is being filled: its check boxes change nothing
  std::string rememberedName_;
  std::string rememberedValue_;
  QTableWidgetItem* editedNameCell_ = nullptr;
};

}  // namespace quillmox::gui
