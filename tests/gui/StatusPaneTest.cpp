// The status bar's panes end a text too long for them in "…", show the whole text as the tooltip
// and give it whole to a screen reader, under the pane's accessible name.
#include <QAccessible>
#include <QFontMetrics>
#include <QTest>

#include "GuiTestSupport.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/app/StatusPane.h"
#include "gui/window/MainForm.h"

using namespace quillmox;

class StatusPaneTest : public QObject {
  Q_OBJECT

 private slots:
  void longTextsEndInAnEllipsisAndStayWholeElsewhere_data() {
    QTest::addColumn<QString>("pane");
    QTest::addColumn<QString>("name");
    QTest::newRow("status") << "RzStatusPane2"
                            << "状态";
    QTest::newRow("version") << "RzStatusPane1"
                             << "版本";
  }
  void longTextsEndInAnEllipsisAndStayWholeElsewhere() {
    QFETCH(QString, pane);
    QFETCH(QString, name);
    testing::TTestWindow window;
    window.Open();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    auto* label = window.Control<gui::TStatusPane>(qPrintable(pane));
    const QString whole = QStringLiteral("〖已停止〗完成 122/2000 次：122 成功，0 失败，用时 2.4 s · 最后：") +
                          QString(300, QLatin1Char('x'));
    label->setText(whole);
    QTRY_COMPARE(label->toolTip(), whole);
    QCOMPARE(label->text(), whole);
    const QString shown = label->ShownText();
    QVERIFY2(shown.endsWith(QChar(0x2026)) && shown.size() < whole.size(), qPrintable(shown));
    QVERIFY(whole.startsWith(shown.chopped(1)));
    QVERIFY(label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width());
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
    QVERIFY(accessible != nullptr);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    QCOMPARE(accessible->text(QAccessible::Description), whole);
    QCOMPARE(accessible->text(QAccessible::Value), whole);

    // The status pane takes the width a wider window gives and shows more of the text.
    if (pane == QLatin1String("RzStatusPane2")) {
      window->resize(window->width() + 200, window->height());
      QTRY_VERIFY(label->ShownText().size() > shown.size());
      QCOMPARE(label->toolTip(), whole);
    }

    // A text that fits is shown whole, without a tooltip.
    label->setText(QStringLiteral("完成"));
    QTRY_VERIFY(label->toolTip().isEmpty());
    QCOMPARE(label->ShownText(), QStringLiteral("完成"));
    QCOMPARE(accessible->text(QAccessible::Description), QStringLiteral("完成"));
  }
};

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  StatusPaneTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "StatusPaneTest.moc"
