#pragma once
// The " 数学篇" page (TabSheet4): whole-number division, remainder and rounded-up division of two
// fields into the log, and the proportional width and height calculator.
#include <QString>
#include <QWidget>
#include <functional>

class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace quillmox::gui {

class TMathPage : public QWidget {
  Q_OBJECT

 public:
  // `appendLog` puts one entry at the end of the log.
  explicit TMathPage(std::function<void(const QString& entry)> appendLog);

  QSpinBox* SpinEdit1 = nullptr;        // "数值A"
  QSpinBox* SpinEdit2 = nullptr;        // "数值B"
  QPushButton* Button23 = nullptr;      // "Div(整除)"
  QPushButton* Button22 = nullptr;      // "Mod(取余)"
  QPushButton* Button34 = nullptr;      // "Ceil取进整"
  QGroupBox* RzGroupBox2 = nullptr;     // "↓等比例计算↓": the proportional calculator
  QLineEdit* RzNumericEdit1 = nullptr;  // "Width"
  QLineEdit* RzNumericEdit2 = nullptr;  // "Height"
  bool WidthDrives = false;             // the width field was entered last
  void Button23Click();                 // A div B into the log
  void Button22Click();                 // A mod B into the log
  void Button34Click();                 // A / B rounded up into the log
  void RzNumericEdit1Change();          // Height from Width, when Width drives
  void RzNumericEdit2Change();          // Width from Height, when Height drives
  void RzNumericEdit1Enter();           // Width drives
  void RzNumericEdit2Enter();           // Height drives
  void InitCalculator();                // start-up step 19

 private:
  std::function<void(const QString& entry)> appendLog_;
};

}  // namespace quillmox::gui
