#pragma once
// The " Cookie篇" page (TabSheet134): cookies added by hand to the jar every request run shares,
// the jar listed in the log, and the jar emptied.
#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace quillmox::gui {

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

 private:
  TWindowServices& services_;
};

}  // namespace quillmox::gui
