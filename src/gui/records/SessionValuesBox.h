#pragma once
// The values that the runs' 提取 rules took from answers in this session, under the constants
// table of the "常量篇" page: they win over the table for every later send and are written
// nowhere, unless the user saves one into the table. The box follows the values while it shows.
#include <QWidget>
#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;
class QTimer;

namespace quillmox::gui {

struct TWindowServices;

class TSessionValuesBox : public QWidget {
  Q_OBJECT

 public:
  // `constantsSaved` is called after a value went into Config.ini's table.
  TSessionValuesBox(TWindowServices& services, std::function<void()> constantsSaved, QWidget* parent = nullptr);

  QLabel* LabelSessionValues = nullptr;           // "本次提取的值（未保存）"
  QTableWidget* ListViewSession = nullptr;        // "提取的值": columns "变量名" and "值", in the order taken
  QPushButton* ButtonSaveSessionValue = nullptr;  // "存为常量": the selected value into Config.ini's table
  void ShowSessionValues();                       // the values anew, when any was taken since
  void ButtonSaveSessionValueClick();

  // While the box shows, it looks for new values this often.
  static constexpr int kRefreshIntervalMs = 500;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  TWindowServices& services_;
  std::function<void()> constantsSaved_;
  QTimer* refresh_ = nullptr;
  std::uint64_t shownGeneration_ = UINT64_MAX;
};

}  // namespace quillmox::gui
