// The " 数学篇" page: Div, Mod and Ceil appending to the left pane, their failures, and the
// proportional calculator driven by whichever field was entered last.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include "GuiTestSupport.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/text/MathPage.h"
#include "gui/window/MainForm.h"

using namespace quillmox;
using quillmox::testing::AcceptDialog;
using quillmox::testing::ModalAnswerer;

class ArithmeticPageTest : public QObject {
  Q_OBJECT

  quillmox::testing::TTestWindow window_;

  gui::TMathPage* Page() const { return window_.Control<gui::TMathPage>("TabSheet4"); }
  QSpinBox* Spin(const char* name) const { return window_.Control<QSpinBox>(name); }
  QPushButton* Button(const char* name) const { return window_.Control<QPushButton>(name); }
  QLineEdit* WidthField() const { return window_.Control<QLineEdit>("RzNumericEdit1"); }
  QLineEdit* HeightField() const { return window_.Control<QLineEdit>("RzNumericEdit2"); }

  void SetFields(const QString& a, const QString& b) {
    Spin("SpinEdit1")->findChild<QLineEdit*>()->setText(a);
    Spin("SpinEdit2")->findChild<QLineEdit*>()->setText(b);
  }

  // Clicks the three buttons; returns the lines they appended.
  QStringList ClickAll() {
    window_.Log()->clear();
    for (const char* button : {"Button23", "Button22", "Button34"}) QTest::mouseClick(Button(button), Qt::LeftButton);
    return window_.LogLines();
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
    window_.Open();
    window_.Control<QTabWidget>("RzPageControl24")->setCurrentWidget(Page());
    window_->show();
    window_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  }
  void cleanup() { window_.Close(); }

  void startsWithTheDocumentedValues() {
    QCOMPARE(Spin("SpinEdit1")->text(), QString("100"));
    QCOMPARE(Spin("SpinEdit2")->text(), QString("30"));
    QCOMPARE(Button("Button23")->text(), QString("Div(整除)"));
    QCOMPARE(Button("Button22")->text(), QString("Mod(取余)"));
    QCOMPARE(Button("Button34")->text(), QString("Ceil取进整"));
    QCOMPARE(WidthField()->text(), QString("0"));
    QCOMPARE(HeightField()->text(), QString("0"));
    QVERIFY(!Page()->WidthDrives);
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

  // The fields take what the pattern "-?\d{0,10}" takes, ASCII digits only.
  void theCalculatorFieldsTakeAMinusAndTenDigits() {
    const QRegularExpressionValidator pattern(QRegularExpression(QStringLiteral("-?\\d{0,10}")));
    const QStringList inputs = {"",   "-",   "0",   "-0123456789", "0123456789", "01234567890", "-01234567890",
                                "1-", "--1", "+1",  " 1",          "1 ",         "1.5",         "１２",
                                "٣",  "a",   "-x1", "9999999999"};
    for (QLineEdit* field : {WidthField(), HeightField()}) {
      for (const QString& input : inputs) {
        QString ours = input;
        QString theirs = input;
        int oursAt = 0;
        int theirsAt = 0;
        QCOMPARE(field->validator()->validate(ours, oursAt), pattern.validate(theirs, theirsAt));
      }
    }
    TypeInto(WidthField(), QStringLiteral("-12a345678901"));
    QCOMPARE(WidthField()->text(), QString("-1234567890"));
  }

  void theCalculatorFollowsTheFieldLastEntered() {
    TypeInto(WidthField(), "250");
    QVERIFY(Page()->WidthDrives);
    QCOMPARE(HeightField()->text(), QString("75"));
    TypeInto(WidthField(), "31");
    QCOMPARE(HeightField()->text(), QString("10"));  // 9.3 rounded up
    QCOMPARE(WidthField()->text(), QString("31"));   // no feedback into the typed field
    TypeInto(HeightField(), "10");
    QVERIFY(!Page()->WidthDrives);
    QCOMPARE(WidthField()->text(), QString("34"));  // 33.33 rounded up
    QCOMPARE(HeightField()->text(), QString("10"));
  }

  void theCalculatorReportsADivisorOfZero() {
    SetFields("0", "30");
    HeightField()->setText("7");
    ModalAnswerer answerer(AcceptDialog);
    TypeInto(WidthField(), "5");  // cleared first (0 : 0), then 5 : 0
    QCOMPARE(answerer.texts, (QStringList{"Invalid floating point operation.", "Floating point division by zero."}));
    QCOMPARE(HeightField()->text(), QString("7"));  // nothing set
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
