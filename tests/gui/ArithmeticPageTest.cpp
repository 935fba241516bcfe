// The " 数学篇" page: Div, Mod and Ceil appending to the left pane, their failures, and the
// proportional calculator driven by whichever field was entered last.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <memory>

#include "GuiTestSupport.h"
#include "gui/app/MainForm.h"
#include "gui/app/QuillmoxApplication.h"
#include "support/TempDir.h"

using namespace quillmox;
using quillmox::testing::AcceptDialog;
using quillmox::testing::ModalAnswerer;
using quillmox::testing::RecordedShell;
using quillmox::testing::TempDir;

// The directory and the recorded shell serve all tests of a run, while the form is made anew for
// each, so field values and WidthDrives do not carry over from one test to the next.
class ArithmeticPageTest : public QObject {
  Q_OBJECT

  TempDir dir_;
  RecordedShell shell_;
  std::unique_ptr<gui::TMainForm> form_;

  // Writes into the line edits inside the spin boxes, because a number setter could not carry
  // texts such as "$10" or "abc".
  void SetFields(const QString& a, const QString& b) {
    form_->SpinEdit1->findChild<QLineEdit*>()->setText(a);
    form_->SpinEdit2->findChild<QLineEdit*>()->setText(b);
  }

  // Clicks the three buttons; returns the lines they appended.
  QStringList ClickAll() {
    // Cleared first, so the lines returned come from this round only. The click order Div, Mod,
    // Ceil is the order of the expected lists.
    form_->Memo39->clear();
    for (QPushButton* button : {form_->Button23, form_->Button22, form_->Button34}) {
      QTest::mouseClick(button, Qt::LeftButton);
    }
    return testing::LogLines(form_->Memo39);
  }

  // Enters text key by key, as a user does. Clearing the field is a change of its own, which the
  // calculator also answers. If the focus check fails, only this helper returns and the calling
  // test goes on.
  void TypeInto(QLineEdit* field, const QString& text) {
    field->setFocus();
    QTRY_VERIFY(field->hasFocus());
    field->clear();
    QTest::keyClicks(field, text);
  }

 private slots:
  void init() {
    form_ = quillmox::testing::NewTestForm(dir_.path(), shell_);
    form_->RzPageControl24->setCurrentWidget(form_->TabSheet4);
    form_->show();
    form_->activateWindow();
    // Keyboard focus needs an active window; without this wait TypeInto could fail to get it.
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  }
  void cleanup() { form_.reset(); }

  void startsWithTheDocumentedValues() {
    QCOMPARE(form_->SpinEdit1->text(), QString("100"));
    QCOMPARE(form_->SpinEdit2->text(), QString("30"));
    QCOMPARE(form_->Button23->text(), QString("Div(整除)"));
    QCOMPARE(form_->Button22->text(), QString("Mod(取余)"));
    QCOMPARE(form_->Button34->text(), QString("Ceil取进整"));
    QCOMPARE(form_->RzNumericEdit1->text(), QString("0"));
    QCOMPARE(form_->RzNumericEdit2->text(), QString("0"));
    QVERIFY(!form_->WidthDrives);
  }

  // Div cuts toward zero, Mod takes the sign of the first number, and Ceil rounds up: -7 and 2
  // give -3, -1 and -3, the last from -3.5. "$10" is read as hexadecimal 16 and "x4" as 4.
  void divModAndCeilAppendTheirResults() {
    const struct {
      const char* a;
      const char* b;
      QStringList lines;
    } cases[] = {
        {"100", "30", {"3", "10", "4"}}, {"-7", "2", {"-3", "-1", "-3"}},
        {"7", "-2", {"-3", "1", "-3"}},  {"-2147483648", "1", {"-2147483648", "0", "-2147483648"}},
        {"$10", "x4", {"4", "0", "4"}},  // the program's whole-number reader
    };
    for (const auto& c : cases) {
      SetFields(c.a, c.b);
      QCOMPARE(ClickAll(), c.lines);
    }
  }

  void failuresAreShownAndNothingIsAppended() {
    const struct {
      const char* a;
      const char* b;
      // One message per failing button, in click order. Two messages mean that Ceil succeeded.
      QStringList texts;
    } cases[] = {
        {"5", "0", {"Division by zero.", "Division by zero.", "Floating point division by zero."}},
        {"0", "0", {"Division by zero.", "Division by zero.", "Invalid floating point operation."}},
        {"7", "abc", {"Division by zero.", "Division by zero.", "Floating point division by zero."}},
        {"-2147483648", "-1", {"Integer overflow.", "Integer overflow."}},
    };
    for (const auto& c : cases) {
      SetFields(c.a, c.b);
      // Has to exist before the clicks, since a modal box holds up the click until it is answered.
      ModalAnswerer answerer(AcceptDialog);
      const QStringList lines = ClickAll();
      QCOMPARE(answerer.texts, c.texts);
      if (c.texts.size() == 2) {
        // 2147483648 is one more than a signed 32-bit integer holds, so Div overflows where Ceil
        // does not.
        QCOMPARE(lines, QStringList{"2147483648"});  // the rounded-up quotient, exact
      } else {
        QVERIFY(lines.isEmpty());
      }
    }
  }

  void theCalculatorFollowsTheFieldLastEntered() {
    // The ratio is the start values 100 to 30, so 250 gives 250 * 30 / 100 = 75.
    TypeInto(form_->RzNumericEdit1, "250");
    QVERIFY(form_->WidthDrives);
    QCOMPARE(form_->RzNumericEdit2->text(), QString("75"));
    // If the result 10 were fed back, this field would turn into 34.
    TypeInto(form_->RzNumericEdit1, "31");
    QCOMPARE(form_->RzNumericEdit2->text(), QString("10"));  // 9.3 rounded up
    QCOMPARE(form_->RzNumericEdit1->text(), QString("31"));  // no feedback into the typed field
    TypeInto(form_->RzNumericEdit2, "10");
    QVERIFY(!form_->WidthDrives);
    QCOMPARE(form_->RzNumericEdit1->text(), QString("34"));  // 33.33 rounded up
    // Feeding 34 back would give 10.2, rounded up to 11, so an unchanged 10 shows that nothing
    // came back.
    QCOMPARE(form_->RzNumericEdit2->text(), QString("10"));
  }

  void theCalculatorReportsADivisorOfZero() {
    // The first spin box is the divisor when the first calculator field drives.
    SetFields("0", "30");
    form_->RzNumericEdit2->setText("7");
    ModalAnswerer answerer(AcceptDialog);
    TypeInto(form_->RzNumericEdit1, "5");  // cleared first (0 : 0), then 5 : 0
    QCOMPARE(answerer.texts, (QStringList{"Invalid floating point operation.", "Floating point division by zero."}));
    QCOMPARE(form_->RzNumericEdit2->text(), QString("7"));  // nothing set
  }
};

int main(int argc, char** argv) {
  // The application object must exist before any widget and outlive the form, so it is declared
  // before the test object. The number of failed tests becomes the exit code.
  gui::TQuillmoxApplication application(argc, argv);
  ArithmeticPageTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "ArithmeticPageTest.moc"
