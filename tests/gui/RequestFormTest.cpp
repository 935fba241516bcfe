#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "GuiTestSupport.h"
#include "RequestFormControls.h"
#include "core/request/DveThread.h"
#include "core/text/AnsiText.h"
#include "gui/app/QuillmoxApplication.h"
#include "support/TempDir.h"

using namespace quillmox;
using quillmox::testing::ModalAnswerer;
using quillmox::testing::TempDir;

class RequestFormTest : public QObject {
  Q_OBJECT

  quillmox::testing::TTestWindow window_;
  quillmox::testing::TRequestFormControls Ui() const { return quillmox::testing::TRequestFormControls(*window_); }

 private slots:
  void init() { window_.Open(); }
  void cleanup() { window_.Close(); }

  void startsWithTheDocumentedValues() {
    const auto ui = Ui();
    QVERIFY(ui.Edit44->text().isEmpty());
    QCOMPARE(ui.Edit46->text(), QString("1"));
    QCOMPARE(ui.RzComboBox36->currentText(), QString("GET"));
    QCOMPARE(ui.RzComboBox1->currentText(), QString("application/x-www-form-urlencoded"));
    QCOMPARE(ui.RzComboBox1->toolTip(), QString("application/x-www-form-urlencoded"));
    QVERIFY(!ui.RzCheckBox1->isChecked());
    QVERIFY(!ui.RzComboBox36->isEditable());
    QVERIFY(!ui.RzComboBox1->isEditable());
    QCOMPARE(ui.RzComboBox36->count(), 7);
    QStringList methods;
    for (int i = 0; i < ui.RzComboBox36->count(); ++i) methods << ui.RzComboBox36->itemText(i);
    QCOMPARE(methods, (QStringList{"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS"}));
    QVERIFY(ui.Memo42->toPlainText().isEmpty());
    QVERIFY(ui.Memo42->toolTip().startsWith("额外的请求头，每行一个「名称: 值」"));
    QCOMPARE(ui.RzComboBox1->itemText(3), QString("multipart/form-data"));
    QCOMPARE(ui.Button271->text(), QString("提交请求(原)"));
    QCOMPARE(ui.Button281->text(), QString("提交请求(转)"));
    QCOMPARE(ui.Button1->text(), QString("提交请求(内)"));
    QCOMPARE(ui.Button280->text(), QString("保存>>"));
    QCOMPARE(ui.Button280->toolTip(), QString("保存记录"));
    QCOMPARE(ui.Button282->toolTip(), QString("清空以上信息"));
    QCOMPARE(ui.SpeedButton6->toolTip(), QString("选择要上传的文件"));
    QCOMPARE(ui.Edit1->toolTip(), QString("上传本地文件的路径"));
    QVERIFY(ui.Edit2->toolTip().startsWith("Http User-Agent\n√无特殊要求无需填写"));
  }

  void labelsNameTheirFields() {
    const auto ui = Ui();
    const std::pair<QWidget*, const char*> fields[] = {{ui.Edit49, "保存名称"}, {ui.RzComboBox36, "提交动作"},
                                                       {ui.Edit2, "UA信息"},    {ui.RzComboBox1, "编码格式"},
                                                       {ui.Edit45, "Referer"},  {ui.Edit44, "URL"},
                                                       {ui.Memo38, "参数"},     {ui.Edit1, "选择文件"},
                                                       {ui.Edit46, "执行次数"}, {ui.Memo42, "请求头"}};
    for (const auto& [field, caption] : fields) {
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
      QVERIFY(accessible != nullptr);
      // The label is the field's "labelled by" relation, which AT-SPI reads as its name; for
      // edits Qt also reports it as the name itself.
      QStringList labels;
      for (const auto& [other, relation] : accessible->relations(QAccessible::Label)) {
        labels << other->text(QAccessible::Name);
      }
      QVERIFY2(labels.contains(QString(caption)), caption);
      if (!qobject_cast<QComboBox*>(field)) QCOMPARE(accessible->text(QAccessible::Name), QString(caption));
    }
  }

  void resetRestoresEveryFieldButTheCheckBox() {
    const auto ui = Ui();
    for (const bool checked : {true, false}) {
      ui.Edit49->setText("name");
      ui.RzComboBox36->setCurrentIndex(1);
      ui.RzComboBox1->setCurrentIndex(2);
      ui.Edit45->setText("http://127.0.0.1/ref");
      ui.Edit44->setText("http://127.0.0.1/x");
      ui.Memo38->setPlainText("a=1\nb=2");
      ui.Edit46->setText("9");
      ui.Edit1->setText("/tmp/file");
      ui.Edit2->setText("agent");
      ui.Memo42->setPlainText("X-A: 1");
      ui.RzCheckBox1->setChecked(checked);
      QTest::mouseClick(ui.Button282, Qt::LeftButton);
      QVERIFY(ui.Edit49->text().isEmpty());
      QCOMPARE(ui.RzComboBox36->currentIndex(), 0);
      QCOMPARE(ui.RzComboBox1->currentIndex(), 0);
      QVERIFY(ui.Edit45->text().isEmpty());
      QCOMPARE(ui.Edit44->text(), QString("http://"));
      QVERIFY(ui.Memo38->toPlainText().isEmpty());
      QCOMPARE(ui.Edit46->text(), QString("1"));
      QVERIFY(ui.Edit1->text().isEmpty());
      QVERIFY(ui.Edit2->text().isEmpty());
      QVERIFY(ui.Memo42->toPlainText().isEmpty());
      QCOMPARE(ui.RzComboBox1->toolTip(), QString("application/x-www-form-urlencoded"));
      QCOMPARE(ui.RzCheckBox1->isChecked(), checked);
    }
  }

  // The headers field stands under Referer and above the URL, as wide as they are.
  void theHeadersFieldStandsUnderTheReferer() {
    const auto ui = Ui();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    const QRect referer = ui.Edit45->geometry();
    const QRect headers = ui.Memo42->geometry();
    const QRect url = ui.Edit44->geometry();
    QVERIFY(referer.bottom() < headers.top() && headers.bottom() < url.top());
    QCOMPARE(headers.left(), referer.left());
    QCOMPARE(headers.width(), referer.width());
    QVERIFY(headers.height() >= 2 * ui.Memo42->fontMetrics().lineSpacing());
    // Every row of the form is inside the page at the window's first size.
    QVERIFY(ui.Button280->geometry().bottom() < ui.TabSheet50->height());
    QVERIFY(ui.RzComboBox36->width() >= ui.RzComboBox36->fontMetrics().horizontalAdvance("OPTIONS"));
  }

  // Nine header lines (a curl command's, say) open the box to six of them in the window as it
  // starts, the form still whole; back to one line, it is two lines high again.
  void theHeadersBoxGrowsWithItsLines() {
    const auto ui = Ui();
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    const QSize windowSize = window_->size();
    const int lineSpacing = ui.Memo42->fontMetrics().lineSpacing();
    const auto shownLines = [&] { return ui.Memo42->viewport()->height() / lineSpacing; };
    QStringList nine;
    for (int i = 1; i <= 9; ++i) nine << QString("X-Header-%1: %1").arg(i);
    ui.Memo42->setPlainText(nine.join('\n'));
    QTRY_VERIFY2(shownLines() >= 6, qPrintable(QString::number(shownLines())));
    QCOMPARE(window_->size(), windowSize);
    QVERIFY(ui.Button280->geometry().bottom() < ui.TabSheet50->height());
    QVERIFY(ui.Memo38->height() >= 72);
    ui.Memo42->verticalScrollBar()->setValue(0);
    QVERIFY(ui.Memo42->verticalScrollBar()->maximum() > 0);  // the seventh line on scroll

    ui.Memo42->setPlainText("X-A: 1");
    QTRY_COMPARE(ui.Memo42->height(), 2 * lineSpacing + 10);
  }

  // The form as one value, as saving and loading a record read and write it: ANSI text, the header
  // lines with CR LF, the parameter text as its box holds it; a list takes the item of the value's
  // text, letter case ignored, and none when no item has it.
  void theFormIsReadAndWrittenAsOneValue() {
    const auto ui = Ui();
    gui::TRequestFormValues values;
    values.Name = text::Utf8ToAnsi("登录接口");
    values.Method = "post";
    values.ContentType = "APPLICATION/JSON";
    values.UserAgent = "agent/1.0";
    values.Url = text::Utf8ToAnsi("http://127.0.0.1/登录?");
    values.Referer = "http://127.0.0.1/ref";
    values.Parameters = "a=1\r\nb=2\nc=3";
    values.File = "/tmp/up.bin";
    values.Repeat = "3";
    values.Headers = "X-A: 1\r\nX-B: 2";
    ui.TabSheet50->WriteForm(values);
    QCOMPARE(ui.Edit49->text(), QString("登录接口"));
    QCOMPARE(ui.RzComboBox36->currentText(), QString("POST"));
    QCOMPARE(ui.RzComboBox1->currentText(), QString("application/json"));
    QCOMPARE(ui.RzComboBox1->toolTip(), QString("application/json"));
    QCOMPARE(ui.Edit2->text(), QString("agent/1.0"));
    QCOMPARE(ui.Edit44->text(), QString("http://127.0.0.1/登录?"));
    QCOMPARE(ui.Edit45->text(), QString("http://127.0.0.1/ref"));
    QCOMPARE(ui.Memo38->toPlainText(), QString("a=1\nb=2\nc=3"));
    QCOMPARE(ui.Edit1->text(), QString("/tmp/up.bin"));
    QCOMPARE(ui.Edit46->text(), QString("3"));
    QCOMPARE(ui.Memo42->toPlainText(), QString("X-A: 1\nX-B: 2"));

    const gui::TRequestFormValues read = ui.TabSheet50->ReadForm();
    QCOMPARE(read.Name, values.Name);
    QCOMPARE(read.Method, std::string("POST"));
    QCOMPARE(read.ContentType, std::string("application/json"));
    QCOMPARE(read.UserAgent, values.UserAgent);
    QCOMPARE(read.Url, values.Url);
    QCOMPARE(read.Referer, values.Referer);
    QCOMPARE(read.Parameters, std::string("a=1\nb=2\nc=3"));
    QCOMPARE(read.File, values.File);
    QCOMPARE(read.Repeat, values.Repeat);
    QCOMPARE(read.Headers, std::string("X-A: 1\r\nX-B: 2"));

    values.Method = "TRACE";
    ui.TabSheet50->WriteForm(values);
    QCOMPARE(ui.RzComboBox36->currentIndex(), -1);
    QVERIFY(ui.TabSheet50->ReadForm().Method.empty());
  }

  // 参数编码 beside the Content-Type list: GBK (the default) or UTF-8, named for assistive tools,
  // reset to GBK, read and written with the form.
  void theParamCharsetListStandsBesideTheContentType() {
    const auto ui = Ui();
    auto* charset = quillmox::testing::Control<QComboBox>(*window_, "RzComboBoxCharset");
    QCOMPARE(charset->count(), 2);
    QCOMPARE(charset->itemText(0), QString("GBK"));
    QCOMPARE(charset->itemText(1), QString("UTF-8"));
    QCOMPARE(charset->currentText(), QString("GBK"));
    QVERIFY(!charset->isEditable());
    QVERIFY(charset->toolTip().startsWith("URL、参数和请求头中的中文等按哪种编码发出"));
    // On this platform a list's accessible name is its current item; its label is the relation.
    QCOMPARE(charset->accessibleName(), QString("参数编码"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(charset);
    QVERIFY(accessible != nullptr);
    QStringList labels;
    for (const auto& [other, relation] : accessible->relations(QAccessible::Label))
      labels << other->text(QAccessible::Name);
    QVERIFY(labels.contains("参数编码"));
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    const QRect type = ui.RzComboBox1->geometry();
    QVERIFY(charset->geometry().left() > type.right());
    // Within the form's right edge, which the URL field reaches.
    QVERIFY(charset->geometry().right() <= ui.Edit44->geometry().right());
    QCOMPARE(charset->geometry().center().y(), type.center().y());

    gui::TRequestFormValues values = ui.TabSheet50->ReadForm();
    QCOMPARE(values.ParamCharset, records::TParamCharset::Gbk);
    values.ParamCharset = records::TParamCharset::Utf8;
    ui.TabSheet50->WriteForm(values);
    QCOMPARE(charset->currentText(), QString("UTF-8"));
    QCOMPARE(ui.TabSheet50->ReadForm().ParamCharset, records::TParamCharset::Utf8);
    QCOMPARE(ui.TabSheet50->FormRequestStart().ParamCharset, records::TParamCharset::Utf8);
    QTest::mouseClick(ui.Button282, Qt::LeftButton);
    QCOMPARE(charset->currentText(), QString("GBK"));
  }

  void contentTypeHintFollowsTheSelection() {
    const auto ui = Ui();
    ui.RzComboBox1->setCurrentIndex(1);
    QCOMPARE(ui.RzComboBox1->toolTip(), QString("application/json"));
    ui.RzComboBox1->setCurrentIndex(3);
    QCOMPARE(ui.RzComboBox1->toolTip(), QString("multipart/form-data"));
  }

  void cancellingTheFileChooserKeepsATypedPath() {
    const auto ui = Ui();
    ui.Edit1->setText("/typed/by/hand.rar");
    QString title;
    QStringList filters;
    ModalAnswerer answerer([&](QWidget* dialog) {
      auto* chooser = qobject_cast<QFileDialog*>(dialog);
      QVERIFY(chooser != nullptr);
      title = chooser->windowTitle();
      filters = chooser->nameFilters();
      chooser->reject();
    });
    QTest::mouseClick(ui.SpeedButton6, Qt::LeftButton);
    QCOMPARE(title, QString("请选择要上传的文件！"));
    QCOMPARE(filters, QStringList{"*.* (*)"});
    QCOMPARE(ui.Edit1->text(), QString("/typed/by/hand.rar"));
  }

  void confirmingTheFileChooserPutsTheFullPath() {
    const auto ui = Ui();
    TempDir files;
    // No dot in the name: the filter must still offer it.
    const auto chosen = files / "upload_没有扩展名";
    testing::WriteFileBytes(chosen, "x");
    ModalAnswerer answerer([&](QWidget* dialog) {
      auto* chooser = qobject_cast<QFileDialog*>(dialog);
      QVERIFY(chooser != nullptr);
      // Type the path into the dialog's name field, as a user would.
      auto* name = chooser->findChild<QLineEdit*>("fileNameEdit");
      QVERIFY(name != nullptr);
      name->setText(QString::fromStdString(chosen));
      static_cast<QDialog*>(chooser)->accept();
    });
    QTest::mouseClick(ui.SpeedButton6, Qt::LeftButton);
    QCOMPARE(ui.Edit1->text(), QString::fromStdString(chosen));
  }
};

int main(int argc, char** argv) {
  // Widgets need an application object, so it is built before the test object and, as a local
  // declared earlier, destroyed after it.
  gui::TQuillmoxApplication application(argc, argv);
  RequestFormTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "RequestFormTest.moc"
