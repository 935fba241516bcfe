#pragma once
// The box at the top right of " HTTP/S": the notes on the built-in tokens, and below them the
// timestamp field that the timestamp items of the result panes' menu read, with its byte length.
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace quillmox::gui {

class TNotesBox : public QWidget {
  Q_OBJECT

 public:
  TNotesBox();

  QLabel* Label339 = nullptr;        // "「内置参数注释」", heading of Memo40
  QPlainTextEdit* Memo40 = nullptr;  // notes on the built-in tokens, read-only
  QLineEdit* Edit48 = nullptr;       // timestamp field, "请输入10或13位时间戳值"
  QLabel* Label3 = nullptr;          // byte length of Edit48's text, "字符串长度"

  void LoadTokenNotes();  // start-up step 10: the BuiltIn resource into Memo40
  void Edit48Change();    // Label3 shows the byte length
  // Edit48's text as the timestamp items take it: an empty field is given "0" first.
  QString TimestampField();
};

}  // namespace quillmox::gui
