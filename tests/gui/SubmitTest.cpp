// The submit buttons: the length test, which button is disabled, the log in Memo39, the result mode
// taken from the buttons at every send, and the log pane's appending.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <memory>

#include "GuiTestSupport.h"
#include "RequestFormControls.h"
#include "core/request/DveThread.h"
#include "core/text/AnsiText.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/request/WorkerBridge.h"
#include "gui/window/MainForm.h"
#include "support/CaptureServer.h"
#include "support/LocalHttpServer.h"

using namespace quillmox;
using quillmox::testing::AcceptDialog;
using quillmox::testing::ModalAnswerer;
using quillmox::testing::TCaptureServer;
using quillmox::testing::TLocalHttpServer;

class SubmitTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TLocalHttpServer> server_;
  quillmox::testing::TTestWindow window_;

  quillmox::testing::TRequestFormControls Ui() const { return quillmox::testing::TRequestFormControls(*window_); }
  bool AllEnabled() const { return Ui().SubmitButtonsEnabled(); }
  QString Log() const { return window_.Log()->toPlainText(); }
  QLabel* Pane(const char* name) const { return window_.Control<QLabel>(name); }
  const QString kSep = QString(76, u'-');

  // Checks that every send in the log has all its entries (request on two lines, status line,
  // answer, an error body at most, separator), that a separator follows each stopped entry, and
  // returns the stopped entries. The closing Response block (status, headers, times) is passed over
  // up to its separator. Runs that went on together interleave their entries, so for them only the
  // counts are checked.
  QStringList CompleteSendsAndStoppedEntries(bool interleaved = false) {
    const QStringList lines = window_.LogLines();
    const auto fail = [](const QString& why) {
      QTest::qFail(qPrintable(why), __FILE__, __LINE__);
      return QStringList();
    };
    if (interleaved) {
      const auto count = [&](const QString& start) {
        return std::count_if(lines.begin(), lines.end(), [&](const QString& line) { return line.startsWith(start); });
      };
      const auto sends = count("【URL】");
      const auto responses = count("【Response】");
      if (count("【参数】") != sends || count("【返回】") != sends || count("【状态】") != sends + responses ||
          lines.count(kSep) != sends + count("〖已停止〗") + responses) {
        return fail("the entries of the sends are not complete");
      }
      return lines.filter(QRegularExpression("^〖已停止〗"));
    }
    QStringList stopped;
    for (qsizetype i = 0; i < lines.size();) {
      if (lines[i].startsWith("【状态】") && i + 1 < lines.size() && lines[i + 1].startsWith("【Response】")) {
        while (i < lines.size() && lines[i] != kSep) ++i;
        ++i;
        continue;
      }
      if (lines[i].startsWith("〖已停止〗")) {
        stopped << lines[i];
        if (i + 1 >= lines.size() || lines[i + 1] != kSep) return fail("the stopped entry has no separator");
        i += 2;
        continue;
      }
      const bool complete = i + 4 < lines.size() && lines[i].startsWith("【URL】") &&
                            lines[i + 1].startsWith("【参数】") && lines[i + 2].startsWith("【状态】") &&
                            lines[i + 3].startsWith("【返回】");
      if (!complete) return fail("an incomplete send at line " + QString::number(i) + ": " + lines[i]);
      i += 4;
      if (lines[i].startsWith("【错误内容】")) {
        while (i < lines.size() && lines[i] != kSep) ++i;
      }
      if (i >= lines.size() || lines[i] != kSep)
        return fail("a send without its separator at line " + QString::number(i));
      ++i;
    }
    return stopped;
  }

 private slots:
  void init() {
    server_ = std::make_unique<TLocalHttpServer>();
    window_.Open();
  }
  void cleanup() {
    QTRY_COMPARE_WITH_TIMEOUT(request::TDveThread::Running(), 0, 10000);
    window_.Close();
    server_.reset();
  }

  void buttonsCarryTheirHints() {
    const auto ui = Ui();
    QCOMPARE(ui.Button271->toolTip(), QString("提交后返回结果信息为原文"));
    QCOMPARE(ui.Button281->toolTip(), QString("提交后返回结果信息为UTF8转Ansi码"));
    QCOMPARE(ui.Button1->toolTip(), QString("提交后返回结果信息为内存流文本"));
  }

  void aShortUrlIsIgnored() {
    const auto ui = Ui();
    ui.Edit44->setText("http");
    ui.Button271->click();
    QVERIFY(AllEnabled());
    QCOMPARE(request::TDveThread::Running(), 0);
    QVERIFY(Log().isEmpty());
  }

  void aRunLogsEntriesAndEnablesTheButtonsAgain() {
    const auto ui = Ui();
    server_->SetBytes("a", "line1\r\nline2");
    ui.Edit44->setText(QString::fromStdString(server_->Url("/bytes/a?")));
    ui.Memo38->setPlainText(" n=#xhs1##xhe2# ");
    ui.RzCheckBox1->setChecked(true);
    ui.Button271->click();
    QVERIFY(!ui.Button271->isEnabled());
    QVERIFY(ui.Button281->isEnabled() && ui.Button1->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(AllEnabled(), 10000);
    const QString url = QString::fromStdString(server_->Url("/bytes/a?"));
    const QStringList lines = Log().split(u'\n');
    QCOMPARE(lines.mid(0, 2), (QStringList{"【URL】" + url, "【参数】n=1"}));
    QVERIFY2(lines.at(2).startsWith("【状态】GET 200 OK · "), qPrintable(lines.at(2)));
    QCOMPARE(lines.mid(3, 3), (QStringList{"【返回】1|line1", "line2", kSep}));
    QCOMPARE(lines.mid(6, 2), (QStringList{"【URL】" + url, "【参数】n=2"}));
    QCOMPARE(lines.mid(9, 3), (QStringList{"【返回】2|line1", "line2", kSep}));
    QCOMPARE(lines.at(12), lines.at(8));  // the last send's status line above its headers
    QVERIFY(lines.at(13).startsWith("【Response】"));
    QVERIFY(lines.contains("Content-Type: application/octet-stream"));
    QCOMPARE(lines.last(), QString());  // every entry ends in a line break
    QCOMPARE(server_->Requests().size(), std::size_t{2});
  }

  // The mode comes from the buttons at each send: a stream-mode click marks the pane for both.
  void theModeFollowsTheDisabledButtons() {
    const auto ui = Ui();
    server_->SetBytes("u", "\xE4\xB8\xAD\r\n");
    ui.Edit44->setText(QString::fromStdString(server_->Url("/bytes/u")));
    ui.Button281->click();
    QTRY_VERIFY_WITH_TIMEOUT(AllEnabled(), 10000);
    QVERIFY2(Log().contains("【返回】中\n"), qPrintable(Log()));
    window_.Log()->clear();
    ui.Edit44->setText(QString::fromStdString(server_->Url("/gzip")));
    ui.Button1->click();
    QTRY_VERIFY_WITH_TIMEOUT(AllEnabled(), 10000);
    QVERIFY2(Log().contains("【返回】" + QString::fromStdString(quillmox::testing::GzipPlainText()) + "\n"),
             qPrintable(Log()));
  }

  // A line break in a header value would add header lines of its own: the standard error box says
  // which field, and nothing is sent.
  void aHeaderValueWithALineBreakIsRefusedBeforeAnythingIsSent() {
    const auto ui = Ui();
    TCaptureServer capture;
    ui.Edit44->setText(QString::fromStdString(capture.Url("/q?")));
    struct Case {
      QLineEdit* field;
      QString label;
    };
    // The content type is a list of fixed items: it cannot hold a line break.
    const Case cases[] = {{ui.Edit2, "UA信息"}, {ui.Edit45, "Referer"}};
    for (const Case& c : cases) {
      for (const QString& bad : {QString("x\r\nX-Injected: 1"), QString("x\nX-Injected: 1"), QString("x\ry")}) {
        const QString before = c.field->text();
        c.field->setText(bad);
        QCOMPARE(c.field->text(), bad);
        ModalAnswerer answerer(AcceptDialog);
        ui.Button271->click();
        QCOMPARE(answerer.titles, QStringList{"Quillmox 2018"});
        QCOMPARE(answerer.texts,
                 QStringList{"“" + c.label + "”中含有回车、换行或其他控制字符，不能作为请求头发送，本次请求未提交。"});
        QVERIFY(AllEnabled());
        QCOMPARE(request::TDveThread::Running(), 0);
        c.field->setText(before);
      }
    }
    QVERIFY(Log().isEmpty());
    QVERIFY(capture.Requests().empty());
    // Line breaks at the ends of the referer are trimmed away before it is sent, as before.
    ui.Edit45->setText("\r\nhttp://from.example.com/\r\n");
    ui.Button271->click();
    QTRY_VERIFY_WITH_TIMEOUT(AllEnabled(), 10000);
    const auto parts = quillmox::testing::SplitRequest(capture.OnlyRequest());
    QVERIFY(parts.HeaderLines.end() !=
            std::find(parts.HeaderLines.begin(), parts.HeaderLines.end(), "Referer: http://from.example.com/"));
  }

  // One record, sent from the window after loading it and by quillmox-cli run under a name in other
  // letter case: the same bytes reach the server, the parameter lines ending in CR LF.
  void theWindowAndTheCommandLineSendARecordByteForByteAlike() {
    TCaptureServer capture;
    const std::string url = capture.Url("/json");
    quillmox::testing::WriteFileBytes(window_ / "Dve.ini",
                                      text::Utf8ToAnsi("[Json Body]\r\n动作=POST\r\nCT=application/json\r\nURL=" + url +
                                                       "\r\n参数=\\:{\\n  \"名\": 1,\\r\\n  \"b\": 2\\n}\r\n"));
    window_.Open();
    const auto ui = Ui();
    auto* records = window_.Control<QTableWidget>("ListView139");
    records->selectRow(0);
    emit records->doubleClicked(records->model()->index(0, 0));
    ui.Button271->click();
    QTRY_VERIFY_WITH_TIMEOUT(AllEnabled(), 10000);
    QCOMPARE(capture.Requests().size(), std::size_t{1});
    const std::string fromWindow = capture.Requests()[0];
    QCOMPARE(quillmox::testing::SplitRequest(fromWindow).Body,
             text::Utf8ToAnsi("{\r\n  \"名\": 1,\r\n  \"b\": 2\r\n}"));

    QProcess cli;
    cli.start(QStringLiteral(QUILLMOX_CLI),
              {"--dir", QString::fromStdString(window_.Dir().string()), "run", "JSON body"});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(capture.Requests().size(), std::size_t{2});
    QCOMPARE(capture.Requests()[1], fromWindow);
  }

  void everyMethodAndTheExtraHeadersGoOut() {
    const auto ui = Ui();
    ui.Edit44->setText(QString::fromStdString(server_->Url("/echo?")));
    ui.Memo38->setPlainText("a=1");
    ui.Memo42->setPlainText("X-Token: #ntime#\nAccept: application/json");
    ui.RzComboBox36->setCurrentText("PATCH");
    ui.Button271->click();
    QTRY_VERIFY_WITH_TIMEOUT(AllEnabled(), 10000);
    QCOMPARE(server_->Requests().size(), std::size_t{1});
    const auto request = server_->Requests().at(0);
    QCOMPARE(request.Method, std::string("PATCH"));
    QCOMPARE(request.Body, std::string("a=1"));
    QCOMPARE(request.Header("Accept"), std::string("application/json"));
    QCOMPARE(request.Header("X-Token").size(), std::size_t{10});
    const QStringList lines = Log().split(u'\n');
    QCOMPARE(lines.at(2), "【请求头】X-Token: " + QString::fromStdString(request.Header("X-Token")));
    QCOMPARE(lines.at(3), QString("Accept: application/json"));
  }

  void aHeaderLineTheSessionCannotSendIsRefusedBeforeAnythingStarts() {
    const auto ui = Ui();
    ui.Edit44->setText(QString::fromStdString(server_->Url("/echo")));
    ui.Memo42->setPlainText("X-A: 1\nno colon");
    quillmox::testing::ModalAnswerer answerer(quillmox::testing::AcceptDialog);
    ui.Button271->click();
    QTRY_COMPARE(answerer.texts.size(), 1);
    QCOMPARE(answerer.texts.at(0), QString("请求头第 2 行“no colon”缺少冒号：每行应为「名称: 值」."));
    QVERIFY(AllEnabled());
    QCOMPARE(request::TDveThread::Running(), 0);
    QVERIFY(Log().isEmpty());
    QVERIFY(server_->Requests().empty());
  }

  // A long loop against a slow server: 停止 ends it after its current send, every send it made is in
  // the log whole, the stopped entry counts them, and step 3 and 4 follow. The progress showed while
  // it ran.
  void theStopButtonEndsALongLoop() {
    const auto ui = Ui();
    QVERIFY(!ui.ButtonStop->isEnabled());
    ui.Edit44->setText(QString::fromStdString(server_->Url("/slow/20?")));
    ui.Memo38->setPlainText("n=#xhs1##xhe10000#");
    ui.RzCheckBox1->setChecked(true);
    ui.Button271->click();
    QVERIFY(ui.ButtonStop->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(server_->Requests().size() >= 5, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(Pane("RunProgressPane")->text().contains("/10000 次"), 5000);
    QVERIFY(!Pane("RunProgressPane")->isHidden());
    QVERIFY2(QRegularExpression("^第 \\d+/10000 次( · [0-9.]+ 次/秒 · 约 \\d+:\\d\\d(:\\d\\d)? 后完成)?$")
                 .match(Pane("RunProgressPane")->text())
                 .hasMatch(),
             qPrintable(Pane("RunProgressPane")->text()));
    ui.ButtonStop->click();
    // A 10,000-send loop of 20 ms sends would take 200 s: the buttons come back only after a stop.
    QTRY_VERIFY_WITH_TIMEOUT(AllEnabled(), 5000);
    QVERIFY(!ui.ButtonStop->isEnabled());
    QVERIFY(Log().endsWith(kSep + "\n"));  // the Response entry is in the pane before the buttons came back
    QVERIFY(Pane("RunProgressPane")->isHidden());
    const QStringList stopped = CompleteSendsAndStoppedEntries();
    QCOMPARE(stopped.size(), 1);
    const QRegularExpressionMatch count =
        QRegularExpression("^〖已停止〗已完成 (\\d+)/10000 次(，第 \\d+ 次发送中被中断)?$").match(stopped[0]);
    QVERIFY2(count.hasMatch(), qPrintable(stopped[0]));
    // The run's total says it was stopped and counts the sends completed, the one the stop cut off
    // not among the failures.
    const QString total = Pane("RzStatusPane2")->text();
    QVERIFY2(
        total.startsWith(QStringLiteral("〖已停止〗完成 %1/10000 次：%1 成功，0 失败，用时 ").arg(count.captured(1))),
        qPrintable(total));
    const qsizetype answers = Log().count("【返回】");
    QCOMPARE(count.captured(1).toLongLong() + (count.hasCaptured(2) ? 1 : 0), answers);
    QVERIFY(answers >= 5 && answers < 10000);
    QVERIFY(Log().contains("【Response】"));
  }

  // Esc stops every run: here one that waits in a send that never ends and one between sends.
  void escapeStopsTwoRunsAtOnce() {
    const auto ui = Ui();
    window_->show();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
    ui.Edit44->setText(QString::fromStdString(server_->Url("/trickle?")));
    ui.Memo38->setPlainText("n=#xhs1##xhe3#");
    ui.Button271->click();
    ui.Edit44->setText(QString::fromStdString(server_->Url("/slow/20?")));
    ui.Memo38->setPlainText("n=#xhs1##xhe10000#");
    ui.Button1->click();
    QTRY_VERIFY_WITH_TIMEOUT(server_->Requests().size() >= 4, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(Pane("RunProgressPane")->text().contains("/10003 次"), 5000);
    QTest::keyClick(ui.Edit44, Qt::Key_Escape);
    // The trickle never ends and the loop would take 200 s: only a stop of both ends them.
    QTRY_VERIFY_WITH_TIMEOUT(!ui.ButtonStop->isEnabled(), 5000);
    QVERIFY(AllEnabled());
    const QStringList stopped = CompleteSendsAndStoppedEntries(true);
    QCOMPARE(stopped.size(), 2);
    QVERIFY2(stopped.contains("〖已停止〗已完成 0/3 次，第 1 次发送中被中断"), qPrintable(stopped.join('\n')));
    // Whichever run ended last, its cut-off send is no failure.
    const QString total = Pane("RzStatusPane2")->text();
    QVERIFY2(QRegularExpression("^〖已停止〗完成 (\\d+)/(3|10000) 次：\\1 成功，0 失败，").match(total).hasMatch(),
             qPrintable(total));
  }

  // The values a worker reads at each send come from the snapshot, which follows every change.
  void theFormSnapshotFollowsTheForm() {
    const auto ui = Ui();
    const auto values = [this] { return window_->SubmitRuns->Link()->FormValues(); };
    QCOMPARE(values().Mode, request::TResultMode::Raw);
    ui.Button281->setEnabled(false);
    QCOMPARE(values().Mode, request::TResultMode::Converted);
    ui.Button1->setEnabled(false);
    QCOMPARE(values().Mode, request::TResultMode::Stream);
    ui.Button281->setEnabled(true);
    ui.Button1->setEnabled(true);
    // A button is disabled with its page too, as isEnabled says.
    ui.TabSheet50->setEnabled(false);
    QCOMPARE(values().Mode, request::TResultMode::Stream);
    ui.TabSheet50->setEnabled(true);
    QCOMPARE(values().Mode, request::TResultMode::Raw);
    ui.RzComboBox36->setCurrentText("PUT");
    ui.Edit1->setText("上传.txt");
    ui.RzCheckBox1->setChecked(true);
    QCOMPARE(values().Method, std::string("PUT"));
    QCOMPARE(values().UploadPath, text::Utf8ToAnsi("上传.txt"));
    QVERIFY(values().ShowResponse);
    ui.Button282->click();  // the reset chooses GET again
    QCOMPARE(values().Method, std::string("GET"));
  }

  void appendingKeepsAFinalLineBreakAndFollowsTheBottom() {
    for (int i = 0; i < 200; ++i) window_->AppendLog(QString("entry %1\r\nsecond").arg(i));
    QVERIFY(Log().endsWith("entry 199\nsecond\n"));
    QScrollBar* bar = window_.Log()->verticalScrollBar();
    QCOMPARE(bar->value(), bar->maximum());
    window_.Log()->appendPlainText("from elsewhere");
    window_->AppendLog("after");
    QVERIFY(Log().endsWith("\nfrom elsewhere\nafter\n"));
    // A line far wider than the pane wraps into rows of its own; the view still shows the end.
    const QString wide(200000, u'w');
    window_->AppendLog(wide);
    QVERIFY(Log().endsWith("\nafter\n" + wide + "\n"));
    QVERIFY(bar->maximum() > 1000);
    QCOMPARE(bar->value(), bar->maximum());
    // A batch is the same as its entries one after the other.
    window_->AppendLogBatch({"b1\r\nb2", "", "b3"});
    QVERIFY(Log().endsWith("\n" + wide + "\nb1\nb2\n\nb3\n"));
  }
};

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  SubmitTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "SubmitTest.moc"
