#pragma once
// The "常量篇" page: section 常量 of Config.ini in a table with in-place editors. The page is the
// tab TabSheet5 of the inner page control.
#include <QWidget>
#include <string>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTableWidget;
class QTableWidgetItem;

namespace quillmox::gui {

struct TWindowServices;
class TSessionValuesBox;

class TConstantsPage : public QWidget {
  Q_OBJECT

 public:
  // Builds the page; the constants are read from the services' Config.ini, at start-up step 18
  // and after.
  explicit TConstantsPage(TWindowServices& services, QWidget* parent = nullptr);

  QTableWidget* ListView1 = nullptr;              // "常量": columns "变量名" and "常量"
  QLineEdit* LVEdit1 = nullptr;                   // "变量名编辑": in-place editor of a name
  QLineEdit* LVEdit2 = nullptr;                   // "常量编辑": in-place editor of a value
  QLabel* Label1 = nullptr;                       // the naming rule, first line ("「变量名」必须以类似…")
  QLabel* Label15 = nullptr;                      // the naming rule, second line
  QMenu* PopCons = nullptr;                       // context menu of ListView1
  QAction* N8 = nullptr;                          // " 新增常量[&N]"
  QAction* D2 = nullptr;                          // " 删除常量[&D]"
  TSessionValuesBox* SessionValuesBox = nullptr;  // the values taken from answers, under the table
  void LoadConstantsTable();                      // start-up step 18
  void LoadConstants();                           // Config.ini's constants into ListView1
  void ListView1DblClick(int row, int column);    // opens the editor of the cell under the mouse
  void LVEdit1Exit();                             // commits a name; also on Enter
  void LVEdit2Exit();                             // commits a value; also on Enter
  void N8Click();                                 // a new row "#New#"
  void D2Click();                                 // deletes the selected constant, after asking
  void PopConsPopup();                            // items that need a selection follow it

 private:
  void PlaceConstantEditors();

  TWindowServices& services_;
  bool committingConstant_ = false;
  std::string rememberedName_;
  std::string rememberedValue_;
  QTableWidgetItem* editedNameCell_ = nullptr;
};

}  // namespace quillmox::gui
