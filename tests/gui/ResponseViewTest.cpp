// The response view: each kind of send shown in its parts (top line, body modes, headers, cookies,
// phase times), the body made off the window's thread, saving the body, and picking a send by a
// click on its entries in the log.
#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QThreadPool>
#include <QTreeView>

#include "GuiTestSupport.h"
#include "RequestFormControls.h"
#include "core/request/DveThread.h"
#include "core/request/SendCapture.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/request/WorkerBridge.h"
#include "gui/response/LogSends.h"
#include "gui/response/PhaseChart.h"
#include "gui/response/ResponseSummary.h"
#include "gui/response/ResponseView.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"

using namespace quillmox;
using gui::TBodyMode;
using request::TCapturedHeader;
using request::TSendCapture;

namespace {

std::shared_ptr<TSendCapture> MakeCapture(long status, std::string contentType, std::string body) {
  auto capture = std::make_shared<TSendCapture>();
  capture->Method = "GET";
  capture->Url = "http://127.0.0.1:8080/start";
  capture->FinalUrl = "http://127.0.0.1:8080/data.json";
  capture->Result.Status = status;
  capture->Result.Ok = status >= 200 && status < 300;
  capture->Result.ReasonPhrase = status == 200 ? "OK" : status == 404 ? "Not Found" : "";
  if (status == 0) {
    capture->Result.Failure = request::TSendFailure::ConnectionRefused;
    capture->StatusLine = "GET 连接被拒绝";
  }
  capture->Result.Times = request::TSendTimes{1.5, 2.0, 0, 10.0, 20.0};
  capture->Result.ElapsedMs = 20.0;
  capture->ContentType = contentType;
  capture->RequestHeaders = {{"Host", "127.0.0.1:8080"}, {"Accept", "*/*"}};
  capture->AnswerHeaders = {
      {"Content-Type", contentType}, {"Set-Cookie", "sid=abc; Path=/; HttpOnly"}, {"Set-Cookie", "lang=zh"}};
  if (!body.empty()) capture->Body = request::TCapturedBody::FromBytes(std::move(body));
  return capture;
}

// A 4 × 3 image in that format.
std::string ImageBytes(const char* format) {
  QImage image(4, 3, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes.toStdString();
}

const char kSvg[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="3"><rect width="4" height="3"/></svg>)";

QString Cell(QTableWidget* table, int row, int column) {
  const QTableWidgetItem* item = table->item(row, column);
  return item == nullptr ? QString() : item->text();
}

std::vector<TBodyMode> OfferedModes(const gui::TResponseView& view) {
  std::vector<TBodyMode> modes;
  for (const auto& [mode, button] : view.ModeButtons) {
    if (!button->isHidden()) modes.push_back(mode);
  }
  return modes;
}

// The view's body once its rendering arrived.
void AwaitBody(gui::TResponseView& view) {
  QSignalSpy shown(&view, &gui::TResponseView::bodyShown);
  QVERIFY(shown.wait(20000));
}

}  // namespace

class ResponseViewTest : public QObject {
  Q_OBJECT

 private slots:
  void showsEachKindOfSend() {
    struct Case {
      const char* name;
      long status;
      std::string contentType;
      std::string body;
      QString outcome;
      gui::TOutcome color;
      TBodyMode mode;                  // the mode it opens in
      std::vector<TBodyMode> offered;  // the buttons shown (none when there is one mode)
      QString shownText;               // the body pane's text in that mode; empty for the image and tree
    };
    const Case cases[] = {
        {"JSON",
         200,
         "application/json",
         R"({"name":"\u4e2d\u6587","list":[1,2]})",
         "200 OK",
         gui::TOutcome::Success,
         TBodyMode::Formatted,
         {TBodyMode::Text, TBodyMode::Formatted, TBodyMode::Tree, TBodyMode::Hex},
         "{\n  \"name\": \"中文\",\n  \"list\": [\n    1,\n    2\n  ]\n}"},
        {"XML",
         200,
         "text/xml; charset=utf-8",
         "<?xml version=\"1.0\"?><a><b>1</b><!-- c --></a>",
         "200 OK",
         gui::TOutcome::Success,
         TBodyMode::Formatted,
         {TBodyMode::Text, TBodyMode::Formatted, TBodyMode::Hex},
         "<?xml version=\"1.0\"?>\n<a>\n  <b>1</b>\n  <!-- c -->\n</a>"},
        {"HTML in GBK",
         200,
         "text/html; charset=gbk",
         "<html><body><p>\xD6\xD0\xCE\xC4</p></body></html>",
         "200 OK",
         gui::TOutcome::Success,
         TBodyMode::Text,
         {TBodyMode::Text, TBodyMode::Formatted, TBodyMode::Hex},
         "<html><body><p>中文</p></body></html>"},
        {"PNG",
         200,
         "image/png",
         ImageBytes("PNG"),
         "200 OK",
         gui::TOutcome::Success,
         TBodyMode::Image,
         {TBodyMode::Image, TBodyMode::Hex},
         ""},
        {"WebP",
         200,
         "image/webp",
         ImageBytes("WEBP"),
         "200 OK",
         gui::TOutcome::Success,
         TBodyMode::Image,
         {TBodyMode::Image, TBodyMode::Hex},
         ""},
        {"SVG, also text",
         200,
         "image/svg+xml",
         kSvg,
         "200 OK",
         gui::TOutcome::Success,
         TBodyMode::Image,
         {TBodyMode::Text, TBodyMode::Formatted, TBodyMode::Image, TBodyMode::Hex},
         ""},
        {"binary",
         200,
         "application/octet-stream",
         std::string("\x01\x02\0ABC", 6),
         "200 OK",
         gui::TOutcome::Success,
         TBodyMode::Hex,
         {},
         "00000000  01 02 00 41 42 43                                 |...ABC|"},
        {"404",
         404,
         "text/plain",
         "no such page",
         "404 Not Found",
         gui::TOutcome::ClientError,
         TBodyMode::Text,
         {TBodyMode::Text, TBodyMode::Hex},
         "no such page"},
        {"failure", 0, "", "", "失败", gui::TOutcome::Failure, TBodyMode::Text, {}, ""},
    };
    gui::TResponseView view;
    view.resize(700, 500);
    view.show();
    for (const Case& c : cases) {
      const QByteArray name(c.name);
      view.ShowCapture(MakeCapture(c.status, c.contentType, c.body));
      AwaitBody(view);
      QVERIFY2(view.StatusLabel->text() == c.outcome, name);
      QVERIFY2(view.StatusLabel->palette().color(QPalette::WindowText) == gui::OutcomeColor(c.color), name);
      QVERIFY2(view.SummaryLabel->text().startsWith("GET http://127.0.0.1:8080/data.json · "), name);
      QVERIFY2(view.ShownMode() == c.mode, name);
      QVERIFY2(OfferedModes(view) == c.offered, name);
      if (c.mode == TBodyMode::Image) {
        QVERIFY2(!view.BodyImage->pixmap().isNull(), name);
        QCOMPARE(view.BodyImage->pixmap().size(), QSize(4, 3));
        QCOMPARE(view.BodyStack->currentWidget(), static_cast<QWidget*>(view.BodyImageArea));
      } else {
        QVERIFY2(view.BodyPane->toPlainText() == c.shownText, name + ": " + view.BodyPane->toPlainText().toUtf8());
      }
      QVERIFY2(view.ButtonSaveBody->isEnabled() == !c.body.empty(), name);
      // Headers and cookies as they came, the cookies split into name, value and attributes.
      QVERIFY2(Cell(view.RequestHeaders, 1, 0) == "Accept" && Cell(view.RequestHeaders, 1, 1) == "*/*", name);
      QVERIFY2(view.AnswerHeaders->rowCount() == 3, name);
      QVERIFY2(view.Cookies->rowCount() == 2, name);
      QVERIFY2(Cell(view.Cookies, 0, 0) == "sid" && Cell(view.Cookies, 0, 1) == "abc" &&
                   Cell(view.Cookies, 0, 2) == "Path=/; HttpOnly" && Cell(view.Cookies, 1, 2).isEmpty(),
               name);
    }
  }

  void offersEveryModeOfAJsonBody() {
    gui::TResponseView view;
    view.ShowCapture(MakeCapture(200, "application/json", R"({"a":{"b":[true,null]},"s":"x"})"));
    AwaitBody(view);
    view.ModeButtons.at(TBodyMode::Tree)->click();
    AwaitBody(view);
    QCOMPARE(view.BodyStack->currentWidget(), static_cast<QWidget*>(view.BodyTree));
    QAbstractItemModel* model = view.BodyTree->model();
    QVERIFY(model != nullptr);
    const QModelIndex root = model->index(0, 0);
    QCOMPARE(model->index(0, 1).data().toString(), QString("{2}"));
    QCOMPARE(model->index(0, 0, root).data().toString(), QString("a"));
    const QModelIndex list = model->index(0, 0, model->index(0, 0, root));
    QCOMPARE(list.data().toString(), QString("b"));
    QCOMPARE(model->index(1, 1, list).data().toString(), QString("null"));
    QCOMPARE(model->index(1, 0, list).data().toString(), QString("[1]"));
    view.ModeButtons.at(TBodyMode::Text)->click();
    AwaitBody(view);
    QCOMPARE(view.BodyPane->toPlainText(), QString(R"({"a":{"b":[true,null]},"s":"x"})"));
    view.ModeButtons.at(TBodyMode::Hex)->click();
    AwaitBody(view);
    QVERIFY(view.BodyPane->toPlainText().startsWith(
        "00000000  7b 22 61 22 3a 7b 22 62  22 3a 5b 74 72 75 65 2c  |{\"a\":{\"b\":[true,|"));
    // JSON that is no JSON shows as it came, saying so.
    view.ShowCapture(MakeCapture(200, "application/json", "{\"a\":"));
    AwaitBody(view);
    QCOMPARE(view.ShownMode(), TBodyMode::Text);
    QCOMPARE(view.BodyPane->toPlainText(), QString("{\"a\":"));
    QVERIFY(!view.BodyNote->isHidden());
  }

  void showsRedirectsAndPhaseTimes() {
    gui::TResponseView view;
    auto capture = MakeCapture(200, "text/plain", "x");
    capture->Hops = {{"http://127.0.0.1:8080/start", 302}};
    view.ShowCapture(capture);
    QVERIFY(!view.HopsLabel->isHidden());
    QCOMPARE(view.HopsLabel->text(), QString("302 http://127.0.0.1:8080/start\n→ 200 http://127.0.0.1:8080/data.json"));
    QVERIFY(view.SummaryLabel->text().contains("重定向 1 次"));
    // Download is what the total leaves: 20 - 1.5 - 2 - 0 - 10.
    const std::vector<gui::TPhase>& phases = view.PhaseChart->Phases();
    QCOMPARE(phases.size(), std::size_t{5});
    QCOMPARE(phases[4].Duration, 6.5);
    QCOMPARE(phases[3].Start, 3.5);
    QCOMPARE(view.PhaseChart->accessibleDescription(),
             QString("解析 1.5 ms，连接 2.0 ms，TLS 0.0 ms，首字节 10.0 ms，下载 6.5 ms，共 20.0 ms"));
    AwaitBody(view);
  }

  void formatsALargeBodyOffTheWindowThread() {
    // 8 MB of JSON: the view returns at once and the formatted text comes later, by the signal.
    std::string valid = "[";
    for (int i = 0; i < 400000; ++i) valid += std::string(i == 0 ? "" : ",") + R"({"k":"\u4e2d"})";
    valid += "]";
    gui::TResponseView view;
    QSignalSpy shown(&view, &gui::TResponseView::bodyShown);
    view.ShowCapture(MakeCapture(200, "application/json", valid));
    QCOMPARE(shown.count(), 0);
    QVERIFY(!view.ShownMode().has_value());
    QVERIFY(view.BodyPane->isEmpty());
    QVERIFY(shown.wait(60000));
    QCOMPARE(view.ShownMode(), TBodyMode::Formatted);
    QVERIFY(view.BodyPane->toPlainText().startsWith("[\n  {\n    \"k\": \"中\"\n  },\n  {"));
    // Another send while a body is being made: only the newest one's result is shown.
    view.ShowCapture(MakeCapture(200, "application/json", valid));
    view.ShowCapture(MakeCapture(200, "text/plain", "last"));
    QVERIFY(shown.wait(60000));
    QCOMPARE(view.BodyPane->toPlainText(), QString("last"));
    // Whatever the first one left behind has reached the window by now, and changed nothing.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(view.BodyPane->toPlainText(), QString("last"));
  }

  void savesTheBodyAsReceivedOrAsText() {
    quillmox::testing::TempDir dir;
    gui::TResponseView view;
    const std::string gbk = "\xD6\xD0\xCE\xC4";
    view.ShowCapture(MakeCapture(200, "text/plain; charset=gbk", gbk));
    AwaitBody(view);
    QString asked;
    QString target = QString::fromStdString((dir / "saved.txt").string());
    view.ChooseSavePath = [&](const QString& caption, const QString& suggested) {
      asked = caption + "|" + suggested;
      return target;
    };
    QSignalSpy saved(&view, &gui::TResponseView::bodySaved);
    view.ButtonSaveBody->click();
    QVERIFY(saved.wait(20000));
    QCOMPARE(asked, QString("保存正文|data.json"));
    QCOMPARE(saved.at(0).at(1).toString(), QString());
    QCOMPARE(quillmox::testing::ReadFileBytes(dir / "saved.txt"), gbk);
    view.ButtonSaveText->click();
    QVERIFY(saved.wait(20000));
    QCOMPARE(quillmox::testing::ReadFileBytes(dir / "saved.txt"), std::string("中文"));
  }

  void aClickOnASendsEntriesShowsThatSend() {
    quillmox::testing::TTestWindow window;
    gui::TMainForm& form = window.Open();
    form.resize(1280, 800);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    gui::TRunLogQueue& queue = form.SubmitRuns->Link()->Log;
    const int source = 0;
    std::vector<std::shared_ptr<TSendCapture>> sends;
    for (int i = 1; i <= 3; ++i) {
      sends.push_back(MakeCapture(200, "text/plain", "answer " + std::to_string(i)));
      queue.PushEntry(QStringLiteral("【URL】http://127.0.0.1/%1").arg(i), &source);
      queue.PushEntry(QStringLiteral("【返回】answer %1").arg(i), &source);
      queue.PushEntry(QStringLiteral("----"), &source);
      queue.PushSendEnd(&source, sends.back());
    }
    queue.PushRunEnd(nullptr, {}, &source);
    // The run's end shows its newest send.
    QTRY_COMPARE(form.ResponseView->Capture(), std::shared_ptr<const TSendCapture>(sends[2]));
    QCOMPARE(form.LogSends->Size(), std::size_t{3});
    gui::TTextPane* log = window.Log();
    const auto clickOn = [log](const QString& text) {
      const qint64 at = log->toPlainText().indexOf(text);
      QVERIFY(at >= 0);
      log->ensureVisible(at);
      QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, log->characterRect(at + 2).center());
    };
    clickOn("answer 2");
    QCOMPARE(form.ResponseView->Capture(), std::shared_ptr<const TSendCapture>(sends[1]));
    clickOn("http://127.0.0.1/1");
    QCOMPARE(form.ResponseView->Capture(), std::shared_ptr<const TSendCapture>(sends[0]));
    clickOn("----");
    QCOMPARE(form.ResponseView->Capture(), std::shared_ptr<const TSendCapture>(sends[0]));
    // The view stands beside the panes.
    const auto* splitter = window.Control<QSplitter>("SplitterResponse");
    QCOMPARE(splitter->widget(1), static_cast<QWidget*>(form.ResponseView));
    QVERIFY(form.ResponseView->width() > 200);
    // A replacement of the log's text empties the list: the sends are no longer where they were.
    log->setPlainText(log->toPlainText());
    QCOMPARE(form.LogSends->Size(), std::size_t{0});
    clickOn("answer 3");
    QCOMPARE(form.ResponseView->Capture(), std::shared_ptr<const TSendCapture>(sends[0]));
  }

  void realSendsAreShownAndPickedInTheLog() {
    quillmox::testing::TLocalHttpServer server;
    quillmox::testing::TTestWindow window;
    gui::TMainForm& form = window.Open();
    form.resize(1280, 800);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const quillmox::testing::TRequestFormControls ui(*window);
    ui.Edit44->setText(QString::fromStdString(server.Url("/chain/start")));
    ui.Edit46->setText("3");
    ui.Button271->click();
    QTRY_VERIFY_WITH_TIMEOUT(ui.SubmitButtonsEnabled(), 20000);
    // The run's last send, shown at its end.
    QVERIFY(form.ResponseView->Capture() != nullptr);
    QCOMPARE(form.ResponseView->Capture()->Index, std::size_t{3});
    QCOMPARE(form.LogSends->Size(), std::size_t{3});
    gui::TTextPane* log = window.Log();
    const QString text = log->toPlainText();
    const qint64 second = text.indexOf("【URL】", text.indexOf("【URL】") + 1);
    QVERIFY(second > 0);
    log->ensureVisible(second);
    QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, log->characterRect(second + 2).center());
    QCOMPARE(form.ResponseView->Capture()->Index, std::size_t{2});
    gui::TResponseView& view = *form.ResponseView;
    QCOMPARE(view.StatusLabel->text(), QString("200 OK"));
    // Every redirect of the chain, then where it ended.
    QCOMPARE(view.Capture()->Hops.size(), static_cast<std::size_t>(view.Capture()->Result.Redirects));
    QVERIFY(view.Capture()->Hops.size() >= 4);
    QVERIFY(!view.HopsLabel->isHidden());
    QVERIFY2(view.HopsLabel->text().startsWith(QString::fromStdString("301 " + server.Url("/chain/start") + "\n")),
             qPrintable(view.HopsLabel->text()));
    QVERIFY2(view.HopsLabel->text().endsWith(QString::fromStdString("\n→ 200 " + server.Url("/echo"))),
             qPrintable(view.HopsLabel->text()));
    QVERIFY(view.AnswerHeaders->rowCount() > 0);
    QVERIFY(view.RequestHeaders->rowCount() > 0);
    AwaitBody(view);
    QVERIFY2(view.BodyPane->toPlainText().contains("GET /echo"), qPrintable(view.BodyPane->toPlainText()));
    QTRY_COMPARE_WITH_TIMEOUT(request::TDveThread::Running(), 0, 10000);
  }

  void spareWidthGoesToTheRecordsAndThePanes() {
    quillmox::testing::TTestWindow window;
    gui::TMainForm& form = window.Open();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QWidget* parts[] = {window.Control<QWidget>("ListView139"), window.Control<QWidget>("RzPageControl24"),
                              window.Log(), window.Control<QWidget>("Memo41"), form.ResponseView};
    std::vector<int> before(std::size(parts), 0);
    for (const int width : {1280, 1920, 2560}) {
      form.resize(width, 800);
      QTRY_COMPARE(form.width(), width);
      QCoreApplication::processEvents();
      for (std::size_t i = 0; i < std::size(parts); ++i) {
        QVERIFY2(parts[i]->width() > before[i], qPrintable(QStringLiteral("%1 at %2: %3 after %4")
                                                               .arg(parts[i]->objectName())
                                                               .arg(width)
                                                               .arg(parts[i]->width())
                                                               .arg(before[i])));
        before[i] = parts[i]->width();
      }
    }
  }

  void onlyTheLastSendsAreKept() {
    gui::TTextPane log;
    gui::TLogSends sends(log, 2);
    const int source = 0;
    for (int i = 0; i < 3; ++i) {
      sends.BeginSend(&source);
      log.appendEntry(QStringLiteral("entry %1").arg(i));
      sends.EndSend(&source, MakeCapture(200, "", ""));
    }
    log.flush();
    QCOMPARE(sends.Size(), std::size_t{2});
    QCOMPARE(sends.SendAt(0).Found, gui::TLogSends::TFound::NoLongerKept);
    QCOMPARE(sends.SendAt(9).Found, gui::TLogSends::TFound::Send);
    QCOMPARE(sends.SendAt(log.length()).Found, gui::TLogSends::TFound::None);
    // Typing before the sends moves them; their captures stay theirs.
    const auto second = sends.SendAt(10).Capture;
    log.replaceText(0, 0, "xyz");
    QCOMPARE(sends.SendAt(13).Capture, second);
    // Bodies in memory together within their budget: a send of 6 bytes after another drops it.
    gui::TTextPane small;
    gui::TLogSends bounded(small, 500, nullptr, 10);
    for (int i = 0; i < 2; ++i) {
      bounded.BeginSend(&source);
      small.appendEntry(QStringLiteral("entry %1").arg(i));
      bounded.EndSend(&source, MakeCapture(200, "", "123456"));
    }
    QCOMPARE(bounded.Size(), std::size_t{1});
    QCOMPARE(bounded.SendAt(0).Found, gui::TLogSends::TFound::NoLongerKept);
  }
};

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  ResponseViewTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "ResponseViewTest.moc"
