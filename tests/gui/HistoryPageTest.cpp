// The setting 保存历史 and the page " 历史篇": off at a first start with no History.db made; while
// it is on every send of the form is kept, listed newest first, filtered by status class, and one
// can be deleted or sent again; a row picked hands its send whole to the response view's signal.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <filesystem>
#include <memory>

#include "GuiTestSupport.h"
#include "RequestFormControls.h"
#include "core/app/IniFile.h"
#include "core/app/ProxyConfig.h"
#include "core/history/HistoryConfig.h"
#include "core/history/HistoryStore.h"
#include "core/request/DveThread.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/history/HistoryPage.h"
#include "gui/response/ResponseView.h"
#include "gui/window/MainForm.h"
#include "support/LocalHttpServer.h"

using namespace quillmox;

class HistoryPageTest : public QObject {
  Q_OBJECT

  std::unique_ptr<quillmox::testing::TLocalHttpServer> server_;
  std::unique_ptr<quillmox::testing::TTestWindow> window_;

  QCheckBox* Box() const { return window_->Control<QCheckBox>("CheckBoxSaveHistory"); }
  gui::THistoryPage& Page() const { return *(*window_)->HistoryPage; }
  QTableView* Table() const { return window_->Control<QTableView>("TableHistory"); }
  quillmox::testing::TRequestFormControls Ui() const { return quillmox::testing::TRequestFormControls(**window_); }

  bool Send(const std::string& path) {
    const auto ui = Ui();
    ui.Edit44->setText(QString::fromStdString(server_->Url(path)));
    ui.Button271->click();
    return QTest::qWaitFor([&] { return ui.SubmitButtonsEnabled(); }, 10000);
  }

  // The URLs the list shows, top down.
  QStringList Listed() const {
    QStringList urls;
    for (int row = 0; row < Table()->model()->rowCount(); ++row) {
      urls << Table()->model()->index(row, 3).data().toString();
    }
    return urls;
  }

 private slots:
  void init() {
    server_ = std::make_unique<quillmox::testing::TLocalHttpServer>();
    window_ = std::make_unique<quillmox::testing::TTestWindow>();
    window_->Open();
  }
  void cleanup() {
    QTRY_COMPARE_WITH_TIMEOUT(request::TDveThread::Running(), 0, 10000);
    window_.reset();
    server_.reset();
  }

  void offAtAFirstStartAndNothingKept() {
    QCOMPARE(Box()->text(), QString("保存历史"));
    QVERIFY(window_->Control<QWidget>("TabSheet1")->isAncestorOf(Box()));
    QVERIFY(!Box()->isChecked());
    auto* pages = window_->Control<QTabWidget>("RzPageControl24");
    QCOMPARE(pages->count(), 5);
    QVERIFY(Send("/status/200"));
    QVERIFY(!std::filesystem::exists(*window_ / "History.db"));
    const app::TIniFile config(*window_ / "Config.ini");
    QVERIFY(!config.ValueExists(app::OptionsSection(), history::SaveHistoryKey()));
  }

  void sendsAreListedFilteredDeletedAndSentAgain() {
    Box()->click();
    auto* pages = window_->Control<QTabWidget>("RzPageControl24");
    QCOMPARE(pages->tabText(pages->indexOf(&Page())), QString(" 历史篇"));
    QCOMPARE(app::TIniFile(*window_ / "Config.ini").ReadString(app::OptionsSection(), history::SaveHistoryKey()),
             std::string("1"));
    QVERIFY(Send("/status/200"));
    QVERIFY(Send("/status/404"));
    Page().FlushWriter();
    Page().Refresh();
    const QString ok = QString::fromStdString(server_->Url("/status/200"));
    const QString missing = QString::fromStdString(server_->Url("/status/404"));
    QCOMPARE(Listed(), QStringList({missing, ok}));
    QCOMPARE(Table()->model()->index(0, 2).data().toString(), QString("404"));

    auto* status = window_->Control<QComboBox>("ComboHistoryStatus");
    status->setCurrentIndex(status->findText("4xx"));
    Page().Refresh();
    QCOMPARE(Listed(), QStringList({missing}));
    status->setCurrentIndex(status->findText("2xx"));
    Page().Refresh();
    QCOMPARE(Listed(), QStringList({ok}));

    // Picking the row hands its send to the response view, whole.
    QSignalSpy opened(&Page(), &gui::THistoryPage::OpenCapture);
    Table()->setCurrentIndex(Table()->model()->index(0, 0));
    QCOMPARE(opened.count(), 1);
    const auto capture = opened.at(0).at(0).value<std::shared_ptr<const request::TSendCapture>>();
    QVERIFY(capture != nullptr);
    QCOMPARE(capture->Result.Status, 200L);
    QCOMPARE(QString::fromStdString(capture->Request.Url), ok);
    // The view beside the pages shows it.
    auto* view = window_->Control<gui::TResponseView>("ResponseView");
    QCOMPARE(view->Capture(), capture);
    QVERIFY(window_->Control<QLabel>("ResponseStatus")->text().contains("200"));

    // Sent again from the form: a third send, kept too.
    window_->Control<QPushButton>("ButtonHistoryResend")->click();
    QVERIFY(QTest::qWaitFor([&] { return Ui().SubmitButtonsEnabled(); }, 10000));
    Page().FlushWriter();
    status->setCurrentIndex(0);
    Page().Refresh();
    QCOMPARE(Listed(), QStringList({ok, missing, ok}));

    Table()->setCurrentIndex(Table()->model()->index(1, 0));
    window_->Control<QPushButton>("ButtonHistoryDelete")->click();
    QCOMPARE(Listed(), QStringList({ok, ok}));

    // Off again: later sends are not kept.
    Box()->click();
    QVERIFY(Send("/status/201"));
    Page().Refresh();
    QCOMPARE(Listed().size(), 2);
    QCOMPARE(pages->indexOf(&Page()), -1);
    // On again: the window then closes while its writer is published to the runs.
    Box()->click();
  }

  // The list reads 200 rows at a time as the view asks for more, newest first, none twice.
  void theListReadsItsRowsInPages() {
    {
      history::THistoryStore store(*window_ / "History.db");
      std::vector<std::shared_ptr<const request::TSendCapture>> sends;
      for (int i = 0; i < 450; ++i) {
        auto capture = std::make_shared<request::TSendCapture>();
        capture->Method = "GET";
        capture->Url = "http://127.0.0.1:1/" + std::to_string(i);
        sends.push_back(std::move(capture));
      }
      store.Insert(sends);
    }
    Box()->click();
    Page().Refresh();
    QAbstractItemModel& model = *Table()->model();
    QCOMPARE(model.rowCount(), 200);
    QVERIFY(model.canFetchMore({}));
    model.fetchMore({});
    model.fetchMore({});
    QCOMPARE(model.rowCount(), 450);
    QVERIFY(!model.canFetchMore({}));
    QCOMPARE(Listed().first(), QString("http://127.0.0.1:1/449"));
    QCOMPARE(Listed().at(200), QString("http://127.0.0.1:1/249"));
    QCOMPARE(Listed().last(), QString("http://127.0.0.1:1/0"));
  }
};

int main(int argc, char** argv) {
  gui::TQuillmoxApplication app(argc, argv);
  HistoryPageTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "HistoryPageTest.moc"
