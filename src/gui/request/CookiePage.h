#pragma once
// The " Cookie篇" page (TabSheet134): cookies added by hand to the jar every request run shares,
// the jar listed in the log, and the jar emptied; the setting that keeps the jar between runs.
#include <QWidget>

class QAction;
class QCheckBox;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace quillmox::gui {

class TCookieFileKeeper;
struct TWindowServices;

class TCookiePage : public QWidget {
  Q_OBJECT

 public:
  // The jar is `services.Jar()`, the entries go to `services.AppendLog`.
  explicit TCookiePage(TWindowServices& services, QWidget* parent = nullptr);

  QPlainTextEdit* Memo2 = nullptr;   // "Cookie获取的URL地址": URL the cookies come from
  QPlainTextEdit* Memo1 = nullptr;   // "Cookie内容": cookies, one per line
  QPushButton* Button168 = nullptr;  // "增加Cookie"
  QPushButton* Button265 = nullptr;  // "显示Cookie"
  QPushButton* Button255 = nullptr;  // "清除Cookie"
  void Button168Click();             // "增加Cookie": adds Memo1's cookies for Memo2's URL
  void Button265Click();             // "显示Cookie": lists the jar in the log
  void Button255Click();             // "清除Cookie": empties the jar
  // "保存Cookie", off by default: the jar kept in Cookies.txt between runs (Config.ini keeps the
  // setting). Turned on, the jar is written at once; turned off, the file is left as it is.
  QCheckBox* CheckBoxSaveCookies = nullptr;
  void CheckBoxSaveCookiesClick();
  void LoadSavedCookies();  // start-up step 14, after the jar is made: the setting and Cookies.txt
  // The jar's cookies, one a row, listed again when the page is shown and after each command here;
  // "删除此Cookie" (context menu, Delete key) takes the current row's name, domain and path out.
  QListWidget* ListCookies = nullptr;
  QAction* ActionDeleteCookie = nullptr;
  void RefreshCookieList();
  void DeleteCurrentCookie();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  TWindowServices& services_;
  TCookieFileKeeper* cookieFile_ = nullptr;
};

}  // namespace quillmox::gui
