#pragma once
// The saved requests of Dve.ini in the list beside the request form, with its context menu.
// A plain object holding its widgets: the window lays ListView139 out in the top row of " HTTP/S"
// and hands "保存>>" of the form to Button280Click. The form is read and written only through
// IRequestFormAccess.
#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/request/RequestFormValues.h"

class QAction;
class QMenu;
class QTableWidget;
class QWidget;

namespace quillmox::gui {

struct TWindowServices;

class TSavedRecordsPanel : public QObject {
  Q_OBJECT

 public:
  // Makes the list and its menu (object name "SavedRecordsPanel"); it uses Dve.ini, the desktop's
  // actions and the status bar of the services.
  TSavedRecordsPanel(TWindowServices& services, IRequestFormAccess& form, QObject* parent = nullptr);

  QTableWidget* ListView139 = nullptr;  // "保存的记录": the saved records, sorted by name
  QMenu* PopupMenu1 = nullptr;          // context menu of ListView139
  QAction* D1 = nullptr;                // " 删除[&D]"
  QAction* R1 = nullptr;                // " 刷新[&R]"
  QAction* N2 = nullptr;                // separator
  QAction* N3 = nullptr;                // " 打开配置文件[&C]"
  QAction* N20 = nullptr;               // " 导入HAR文件[&H]…": a HAR file's requests as records
  QAction* N17 = nullptr;               // separator
  QAction* N18 = nullptr;               // " 复制为curl[&U]": the first selected record
  QAction* N19 = nullptr;               // " 按顺序运行所选[&Q]": the selected records, one after the other

  // What " 复制为curl[&U]" does with the record's values: its curl command on the clipboard. The
  // window sets it.
  std::function<void(const TRequestFormValues&)> CopyAsCurl;
  // What " 按顺序运行所选[&Q]" does with the selected records, in the list's order: sends them as
  // one run. The window sets it.
  std::function<void(const std::vector<TRequestFormValues>&)> RunInOrder;

  void ListSavedRecords();     // start-up step 12
  void LoadDev();              // lists the records anew (also " 刷新[&R]")
  void Button280Click();       // "保存>>": saves the form as a record
  void ListView139DblClick();  // the first selected record into the form
  void D1Click();              // deletes the selected records, after asking
  void N3Click();              // opens Dve.ini with the desktop's handler
  void N20Click();             // asks for a HAR file and imports it
  // The requests of the HAR file as new records (a name that is taken gets " (2)"), in one write of
  // Dve.ini; what they cannot carry in a message box, the count in the status bar.
  void ImportHarFile(const QString& path);
  void N18Click();           // the first selected record as a curl command
  void N19Click();           // the selected records sent in the list's order
  void PopupMenu1Popup();    // items that need a selection follow it
  void ListView139Resize();  // the column follows the list's width
  // The name of the first selected record in list order, as Dve.ini holds it.
  std::optional<std::string> FirstSelectedRecord() const;

 private:
  QWidget* Owner() const;  // the window the list stands in, owner of the notices

  TWindowServices& services_;
  IRequestFormAccess& form_;
  // Messages are pumped while the list fills and while a save goes on; a second listing, save,
  // load or delete must not start inside one.
  bool busy_ = false;
};

}  // namespace quillmox::gui
