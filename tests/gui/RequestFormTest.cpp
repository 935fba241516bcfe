/*
 * Checks the request form of a real TMainForm through its widgets: starting values, captions as
 * accessibility sees them, reset, layout, the content type hint and the file chooser. QTest calls
 * init before each test function and cleanup after it, so each test has a new form, while dir_ and
 * shell_ last for the whole run. The tests set fields, click buttons and read the widgets back; no
 * request is submitted. The two chooser tests put a ModalAnswerer in place before the click, since
 * the results are read as soon as the click returns.
 */
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "GuiTestSupport.h"
#include "gui/app/MainForm.h"
#include "gui/app/QuillmoxApplication.h"
#include "support/TempDir.h"

using namespace quillmox;
using quillmox::testing::ModalAnswerer;
using quillmox::testing::RecordedShell;
using quillmox::testing::TempDir;

class RequestFormTest : public QObject {
  Q_OBJECT

  TempDir dir_;
  RecordedShell shell_;
  // Declared after dir_ and shell_, so it would be destroyed before them; cleanup normally empties
  // it earlier.
  std::unique_ptr<gui::TMainForm> form_;

 private slots:
  void init() { form_ = quillmox::testing::NewTestForm(dir_.path(), shell_); }
  void cleanup() { form_.reset(); }

  void startsWithTheDocumentedValues() {
    QVERIFY(form_->Edit44->text().isEmpty());
    QCOMPARE(form_->Edit46->text(), QString("1"));
    QCOMPARE(form_->RzComboBox36->currentText(), QString("GET"));
    QCOMPARE(form_->RzComboBox1->currentText(), QString("application/x-www-form-urlencoded"));
    QCOMPARE(form_->RzComboBox1->toolTip(), QString("application/x-www-form-urlencoded"));
    QVERIFY(!form_->RzCheckBox1->isChecked());
    QVERIFY(!form_->RzComboBox36->isEditable());
    QVERIFY(!form_->RzComboBox1->isEditable());
    QCOMPARE(form_->RzComboBox36->count(), 7);
    QStringList methods;
    for (int i = 0; i < form_->RzComboBox36->count(); ++i) methods << form_->RzComboBox36->itemText(i);
    // The order counts as much as the content, because tests also choose a method by its index:
    // index 1 has to be POST.
    QCOMPARE(methods, (QStringList{"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS"}));
    QVERIFY(form_->Memo42->toPlainText().isEmpty());
    QVERIFY(form_->Memo42->toolTip().startsWith("额外的请求头，每行一个「名称: 值」"));
    QCOMPARE(form_->RzComboBox1->itemText(3), QString("multipart/form-data"));
    QCOMPARE(form_->Button271->text(), QString("提交请求(原)"));
    QCOMPARE(form_->Button281->text(), QString("提交请求(转)"));
    QCOMPARE(form_->Button1->text(), QString("提交请求(内)"));
    QCOMPARE(form_->Button280->text(), QString("保存>>"));
    QCOMPARE(form_->Button280->toolTip(), QString("保存记录"));
    QCOMPARE(form_->Button282->toolTip(), QString("清空以上信息"));
    QCOMPARE(form_->SpeedButton6->toolTip(), QString("选择要上传的文件"));
    QCOMPARE(form_->Edit1->toolTip(), QString("上传本地文件的路径"));
    QVERIFY(form_->Edit2->toolTip().startsWith("Http User-Agent\n√无特殊要求无需填写"));
  }

  void labelsNameTheirFields() {
    const std::pair<QWidget*, const char*> fields[] = {{form_->Edit49, "保存名称"}, {form_->RzComboBox36, "提交动作"},
                                                       {form_->Edit2, "UA信息"},    {form_->RzComboBox1, "编码格式"},
                                                       {form_->Edit45, "Referer"},  {form_->Edit44, "URL"},
                                                       {form_->Memo38, "参数"},     {form_->Edit1, "选择文件"},
                                                       {form_->Edit46, "执行次数"}, {form_->Memo42, "请求头"}};
    for (const auto& [field, caption] : fields) {
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
      QVERIFY(accessible != nullptr);
      // The label is the field's "labelled by" relation, which AT-SPI reads as its name; for
      // edits Qt also reports it as the name itself.
      QStringList labels;
      // Asking for Label relations leaves only the objects that label this field; one of them has
      // to carry the caption.
      for (const auto& [other, relation] : accessible->relations(QAccessible::Label)) {
        labels << other->text(QAccessible::Name);
      }
      QVERIFY2(labels.contains(QString(caption)), caption);
      if (!qobject_cast<QComboBox*>(field)) QCOMPARE(accessible->text(QAccessible::Name), QString(caption));
    }
  }

  void resetRestoresEveryFieldButTheCheckBox() {
    // Two rounds, because one could not tell "left alone" from "set to a fixed value": a reset
    // that always unchecked the box would pass with false but fail with true.
    for (const bool checked : {true, false}) {
      form_->Edit49->setText("name");
      // Both lists are moved off index 0 first, so finding 0 after the click shows that the reset
      // changed them.
      form_->RzComboBox36->setCurrentIndex(1);
      form_->RzComboBox1->setCurrentIndex(2);
      form_->Edit45->setText("http://127.0.0.1/ref");
      form_->Edit44->setText("http://127.0.0.1/x");
      form_->Memo38->setPlainText("a=1\nb=2");
      form_->Edit46->setText("9");
      form_->Edit1->setText("/tmp/file");
      form_->Edit2->setText("agent");
      form_->Memo42->setPlainText("X-A: 1");
      form_->RzCheckBox1->setChecked(checked);
      QTest::mouseClick(form_->Button282, Qt::LeftButton);
      QVERIFY(form_->Edit49->text().isEmpty());
      QCOMPARE(form_->RzComboBox36->currentIndex(), 0);
      QCOMPARE(form_->RzComboBox1->currentIndex(), 0);
      QVERIFY(form_->Edit45->text().isEmpty());
      // A reset URL is not the starting one: a new form has an empty field, the reset leaves the
      // scheme ready to type after.
      QCOMPARE(form_->Edit44->text(), QString("http://"));
      QVERIFY(form_->Memo38->toPlainText().isEmpty());
      QCOMPARE(form_->Edit46->text(), QString("1"));
      QVERIFY(form_->Edit1->text().isEmpty());
      QVERIFY(form_->Edit2->text().isEmpty());
      QVERIFY(form_->Memo42->toPlainText().isEmpty());
      // Index 2 was selected before the click, so the hint has to follow a change made by the
      // reset as well as one made by the user.
      QCOMPARE(form_->RzComboBox1->toolTip(), QString("application/x-www-form-urlencoded"));
      QCOMPARE(form_->RzCheckBox1->isChecked(), checked);
    }
  }

  // The headers field stands under Referer and above the URL, as wide as they are.
  void theHeadersFieldStandsUnderTheReferer() {
    form_->show();
    // The geometry is read only once the window is exposed, when the layout has given the widgets
    // their places.
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    const QRect referer = form_->Edit45->geometry();
    const QRect headers = form_->Memo42->geometry();
    const QRect url = form_->Edit44->geometry();
    // QRect::bottom() is the last row inside the rectangle (top + height - 1), so a strict
    // comparison means that the fields share no row.
    QVERIFY(referer.bottom() < headers.top() && headers.bottom() < url.top());
    QCOMPARE(headers.left(), referer.left());
    QCOMPARE(headers.width(), referer.width());
    QVERIFY(headers.height() >= 2 * form_->Memo42->fontMetrics().lineSpacing());
    // Every row of the form is inside the page at the window's first size.
    QVERIFY(form_->Button280->geometry().bottom() < form_->TabSheet50->height());
    // OPTIONS has the most letters of the seven methods; the box must be at least as wide as that
    // text.
    QVERIFY(form_->RzComboBox36->width() >= form_->RzComboBox36->fontMetrics().horizontalAdvance("OPTIONS"));
  }

  void contentTypeHintFollowsTheSelection() {
    form_->RzComboBox1->setCurrentIndex(1);
    QCOMPARE(form_->RzComboBox1->toolTip(), QString("application/json"));
    form_->RzComboBox1->setCurrentIndex(3);
    QCOMPARE(form_->RzComboBox1->toolTip(), QString("multipart/form-data"));
  }

  void cancellingTheFileChooserKeepsATypedPath() {
    form_->Edit1->setText("/typed/by/hand.rar");
    QString title;
    QStringList filters;
    // Runs while the chooser is open and closes it. The captured title and filters start empty, so
    // the comparisons after the click also fail if no chooser appeared.
    ModalAnswerer answerer([&](QWidget* dialog) {
      auto* chooser = qobject_cast<QFileDialog*>(dialog);
      QVERIFY(chooser != nullptr);
      title = chooser->windowTitle();
      filters = chooser->nameFilters();
      chooser->reject();
    });
    QTest::mouseClick(form_->SpeedButton6, Qt::LeftButton);
    QCOMPARE(title, QString("请选择要上传的文件！"));
    // The text before the parentheses is only what the user sees; the pattern is the lone *, which
    // also matches names without a dot.
    QCOMPARE(filters, QStringList{"*.* (*)"});
    QCOMPARE(form_->Edit1->text(), QString("/typed/by/hand.rar"));
  }

  void confirmingTheFileChooserPutsTheFullPath() {
    TempDir files;
    // No dot in the name: the filter must still offer it.
    const auto chosen = files / "upload_没有扩展名";
    // The file is written before the chooser opens, so the path typed into it exists.
    testing::WriteFileBytes(chosen, "x");
    ModalAnswerer answerer([&](QWidget* dialog) {
      auto* chooser = qobject_cast<QFileDialog*>(dialog);
      QVERIFY(chooser != nullptr);
      // Type the path into the dialog's name field, as a user would.
      auto* name = chooser->findChild<QLineEdit*>("fileNameEdit");
      // The name field is found by the object name it has in Qt's own widget dialog, so the
      // chooser must not be a native one.
      QVERIFY(name != nullptr);
      name->setText(QString::fromStdString(chosen));
      // QFileDialog::accept is protected, but QDialog::accept is public and virtual: the call
      // through the base still runs the file dialog's own version.
      static_cast<QDialog*>(chooser)->accept();
    });
    QTest::mouseClick(form_->SpeedButton6, Qt::LeftButton);
    QCOMPARE(form_->Edit1->text(), QString::fromStdString(chosen));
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
