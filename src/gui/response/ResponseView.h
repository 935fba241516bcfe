#pragma once
// The response view beside the log: one send in full. The top line gives its outcome in colour,
// method, final URL, redirects, time and size; the tabs its body (正文, in the modes that apply),
// its request and answer headers, the cookies it set and its phase times. Reading and formatting a
// body runs on the thread pool and is cancelled when another send or mode is shown, so a body of
// any size never holds up the window.
#include <QString>
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "core/request/SendCapture.h"
#include "gui/response/BodyRendering.h"

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QTreeView;

namespace quillmox::gui {

class TPhaseChart;
class TTextPane;

class TResponseView : public QWidget {
  Q_OBJECT

 public:
  explicit TResponseView(QWidget* parent = nullptr);
  ~TResponseView() override;
  TResponseView(const TResponseView&) = delete;
  TResponseView& operator=(const TResponseView&) = delete;

  const std::shared_ptr<const request::TSendCapture>& Capture() const { return capture_; }
  // The mode the body is shown in, and the modes offered; known once the body was examined.
  std::optional<TBodyMode> ShownMode() const { return shownMode_; }
  const std::optional<TBodyFacts>& Facts() const { return facts_; }
  // Shows the body in another of its modes.
  void ShowMode(TBodyMode mode);
  // A short text in place of a send (an empty view, a send the log keeps no more).
  void ShowNote(const QString& note);

  // Where 保存正文 and 保存为文本 write: the window's save dialog; tests answer it themselves.
  std::function<QString(const QString& caption, const QString& suggestedName)> ChooseSavePath;

  QLabel* StatusLabel = nullptr;  // the outcome, coloured
  QLabel* SummaryLabel = nullptr;
  QLabel* HopsLabel = nullptr;  // the redirects, shown when there were any
  QTabWidget* Tabs = nullptr;   // 正文, 请求头, 响应头, Cookie, 耗时
  std::map<TBodyMode, QAbstractButton*> ModeButtons;
  // Flat like the mode buttons, so that the bar fits the view at the window's first width.
  QToolButton* ButtonSaveBody = nullptr;  // 保存正文: the bytes as received
  QToolButton* ButtonSaveText = nullptr;  // 保存为文本: decoded, as UTF-8
  QToolButton* ButtonCopy = nullptr;      // 复制
  QLabel* BodyNote = nullptr;             // cut short, not valid JSON, ...
  QStackedWidget* BodyStack = nullptr;
  TTextPane* BodyPane = nullptr;  // text, formatted text, hex dump
  QTreeView* BodyTree = nullptr;
  QScrollArea* BodyImageArea = nullptr;
  QLabel* BodyImage = nullptr;
  QTableWidget* RequestHeaders = nullptr;
  QTableWidget* AnswerHeaders = nullptr;
  QTableWidget* Cookies = nullptr;
  TPhaseChart* PhaseChart = nullptr;

 public slots:
  // The send to show; the history page calls this as the log does.
  void ShowCapture(std::shared_ptr<const request::TSendCapture> capture);

 signals:
  // A body's rendering reached the view (after ShowCapture or ShowMode).
  void bodyShown();
  // 保存正文 or 保存为文本 wrote the file, or failed (`error` says why).
  void bodySaved(const QString& path, const QString& error);

 private:
  void BuildBodyTab();
  void StartRendering(std::optional<TBodyMode> mode);
  void TakeRendering(std::uint64_t generation, TBodyFacts facts, TBodyRendering rendering);
  void ShowModeButtons();
  void SaveBody(bool asText);
  void CopyBody();
  void DropTree();

  std::shared_ptr<const request::TSendCapture> capture_;
  std::optional<TBodyFacts> facts_;
  std::optional<TBodyMode> shownMode_;
  std::shared_ptr<std::atomic<bool>> cancel_;
  std::uint64_t generation_ = 0;
  QButtonGroup* modeGroup_ = nullptr;
};

}  // namespace quillmox::gui
