// The setting 自动识别返回编码 of the settings page: off at a first start, kept in Config.ini when
// clicked, read at start-up; while it is on, the raw and the converted buttons (and stream mode)
// show each answer of the charset table as its text in Memo39, the status line naming the charset.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <memory>

#include "GuiTestSupport.h"
#include "RequestFormControls.h"
#include "core/app/AnswerConfig.h"
#include "core/app/IniFile.h"
#include "core/app/ProxyConfig.h"
#include "core/request/DveThread.h"
#include "gui/app/QuillmoxApplication.h"
#include "support/CharsetAnswers.h"
#include "support/LocalHttpServer.h"

using namespace quillmox;
using quillmox::testing::TCharsetAnswer;

class AutoCharsetSettingTest : public QObject {
  Q_OBJECT

  std::unique_ptr<quillmox::testing::TLocalHttpServer> server_;
  std::unique_ptr<quillmox::testing::TTestWindow> window_;
  std::vector<TCharsetAnswer> answers_;

  QCheckBox* Box() const { return window_->Control<QCheckBox>("CheckBoxAutoCharset"); }
  quillmox::testing::TRequestFormControls Ui() const { return quillmox::testing::TRequestFormControls(**window_); }
  app::TIniFile Config() const { return app::TIniFile(*window_ / "Config.ini"); }

  // The log's lines after one send of the URL by the button.
  QStringList SendBy(QPushButton* button, const std::string& url) {
    const auto ui = Ui();
    window_->Log()->clear();
    ui.Edit44->setText(QString::fromStdString(url));
    button->click();
    const bool ended = QTest::qWaitFor([&] { return ui.SubmitButtonsEnabled(); }, 10000);
    if (!ended) return {"the run did not end"};
    return window_->LogLines();
  }

  static QString Line(const QStringList& lines, const QString& start) {
    for (const QString& line : lines) {
      if (line.startsWith(start)) return line;
    }
    return {};
  }

 private slots:
  void init() {
    server_ = std::make_unique<quillmox::testing::TLocalHttpServer>();
    for (const auto& answers : {quillmox::testing::SixCharsetAnswers(), quillmox::testing::MoreCharsetAnswers()}) {
      for (const TCharsetAnswer& answer : answers) {
        server_->SetBytes(answer.Name, answer.Body, answer.ContentType);
        answers_.push_back(answer);
      }
    }
    window_ = std::make_unique<quillmox::testing::TTestWindow>();
    window_->Open();
  }
  void cleanup() {
    QTRY_COMPARE_WITH_TIMEOUT(request::TDveThread::Running(), 0, 10000);
    window_.reset();
    server_.reset();
    answers_.clear();
  }

  // Off at a first start, and nothing written until the user clicks.
  void theBoxIsOnTheSettingsPageOffAndKeptWhenClicked() {
    QCOMPARE(Box()->text(), QString("自动识别返回编码"));
    QVERIFY(window_->Control<QWidget>("TabSheet1")->isAncestorOf(Box()));
    QVERIFY(!Box()->isChecked());
    QVERIFY(!Config().ValueExists(app::OptionsSection(), app::AutoCharsetKey()));
    Box()->click();
    QCOMPARE(Config().ReadString(app::OptionsSection(), app::AutoCharsetKey()), std::string("1"));
    window_->Open();
    QVERIFY(Box()->isChecked());
    Box()->click();
    QCOMPARE(Config().ReadString(app::OptionsSection(), app::AutoCharsetKey()), std::string("0"));
    window_->Open();
    QVERIFY(!Box()->isChecked());
  }

  void withTheSettingBothButtonsShowEachAnswersText() {
    Box()->click();
    const auto ui = Ui();
    for (const TCharsetAnswer& answer : answers_) {
      for (QPushButton* button : {ui.Button271, ui.Button281}) {
        const QStringList lines = SendBy(button, server_->Url("/bytes/" + answer.Name));
        const QString what = QString::fromStdString(answer.What) + ", " + button->objectName();
        QCOMPARE(Line(lines, "【返回】"), "【返回】" + QString::fromStdString(answer.Utf8));
        const QString note = QString::fromStdString(" · 编码 " + answer.Charset + "（" + answer.Source + "）");
        QVERIFY2(Line(lines, "【状态】").endsWith(note), qPrintable(what + ": " + Line(lines, "【状态】")));
      }
    }
  }

  void withTheSettingStreamModeShowsTheLinesAsText() {
    Box()->click();
    const TCharsetAnswer& answer = *std::find_if(answers_.begin(), answers_.end(), [](const TCharsetAnswer& a) {
      return a.Name == "gb18030";  // four-byte characters among others
    });
    const QStringList lines = SendBy(Ui().Button1, server_->Url("/bytes/" + answer.Name));
    QCOMPARE(Line(lines, "【返回】"), "【返回】" + QString::fromStdString(answer.Utf8));
  }

  // Without it the buttons show what they always showed: the GBK page as its bytes read, the
  // converted mode nothing for it.
  void withoutTheSettingTheButtonsShowWhatTheyDid() {
    const auto ui = Ui();
    const std::string url = server_->Url("/bytes/gbk-header");
    QCOMPARE(Line(SendBy(ui.Button271, url), "【返回】"),
             QString("【返回】<html><body>中文测试，你好世界</body></html>"));
    const QStringList converted = SendBy(ui.Button281, url);
    QCOMPARE(Line(converted, "【返回】"), QString("【返回】"));
    QVERIFY(!Line(converted, "【状态】").contains("编码"));
  }
};

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  AutoCharsetSettingTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "AutoCharsetSettingTest.moc"
