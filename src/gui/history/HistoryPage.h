#pragma once
// The page " 历史篇": the sends kept in History.db under a filter (URL text, status class, method,
// a time range), and what can be done with one: send it again from the form, save its form as a
// record, copy it as a curl command, forget it. While 保存历史 is on the page also keeps the
// writer that every send of the window goes to.
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "core/history/HistoryStore.h"
#include "core/history/HistoryWriter.h"
#include "gui/request/RequestFormValues.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;

namespace quillmox::gui {

class THistoryModel;

// What the page asks of the rest of the window.
struct THistoryHooks {
  // The form takes these values and is submitted as its first submit button would.
  std::function<void(const TRequestFormValues& values)> Resend;
  // The values, their Name set, saved as a record as "保存>>" saves the form.
  std::function<void(const TRequestFormValues& values)> SaveAsRecord;
  // The values as a curl command on the clipboard, as the form's " 复制为curl" copies its own.
  std::function<void(const TRequestFormValues& values)> CopyAsCurl;
  // The writer every send goes to from now on; none once 保存历史 is off.
  std::function<void(std::shared_ptr<history::THistoryWriter> writer)> PublishWriter;
  std::function<void(const QString& text)> ShowStatus;
};

class THistoryPage : public QWidget {
  Q_OBJECT

 public:
  THistoryPage(std::filesystem::path file, std::function<history::THistoryLimits()> limits, THistoryHooks hooks,
               QWidget* parent = nullptr);
  ~THistoryPage() override;

  // 保存历史 on or off: the writer made or let go.
  void SetWriting(bool on);
  // The list read again under the filter's fields; the store opened first when it is not yet.
  void Refresh();
  // The send of the list's row, whole as stored; none when the row has gone.
  std::shared_ptr<const request::TSendCapture> CaptureAt(int row);
  // Waits for what the writer has been handed (tests).
  void FlushWriter();

  QLineEdit* EditHistoryMatch = nullptr;       // a part of the URL
  QComboBox* ComboHistoryStatus = nullptr;     // 全部, 2xx, 3xx, 4xx, 5xx, 失败
  QComboBox* ComboHistoryMethod = nullptr;     // 全部 and the methods
  QLineEdit* EditHistorySince = nullptr;       // 从: yyyy-MM-dd [HH:mm[:ss]]
  QLineEdit* EditHistoryUntil = nullptr;       // 到, not included
  QPushButton* ButtonHistoryQuery = nullptr;   // "查询"
  QTableView* TableHistory = nullptr;          // time, method, status, URL, time taken, size
  QPushButton* ButtonHistoryResend = nullptr;  // "重新发送"
  QPushButton* ButtonHistorySave = nullptr;    // "保存为记录"
  QPushButton* ButtonHistoryCurl = nullptr;    // "复制为curl"
  QPushButton* ButtonHistoryDelete = nullptr;  // "删除"
  QPushButton* ButtonHistoryClear = nullptr;   // "清空": asks first

 signals:
  // The send picked in the list (selected or double-clicked), for the response view.
  void OpenCapture(std::shared_ptr<const request::TSendCapture> capture);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void BuildFilterRow();
  void BuildActions();
  history::THistoryStore* Store();
  history::THistoryFilter Filter() const;
  std::optional<history::THistoryEntry> SelectedEntry();
  void ResendClick();
  void SaveClick();
  void CurlClick();
  void DeleteClick();
  void ClearClick();
  void SelectionChanged();

  const std::filesystem::path file_;
  const std::function<history::THistoryLimits()> limits_;
  THistoryHooks hooks_;
  std::unique_ptr<history::THistoryStore> store_;
  std::shared_ptr<history::THistoryWriter> writer_;
  THistoryModel* model_ = nullptr;
};

}  // namespace quillmox::gui
