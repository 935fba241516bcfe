#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QUrl>
#include <memory>

#include "GuiTestSupport.h"
#include "core/app/IniFile.h"
#include "core/records/Constants.h"
#include "core/records/Records.h"
#include "core/text/AnsiText.h"
#include "gui/app/AnsiQt.h"
#include "gui/app/MainForm.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/app/VersionTexts.h"
#include "support/TempDir.h"

using namespace quillmox;
using quillmox::testing::AcceptDialog;
using quillmox::testing::ModalAnswerer;
using quillmox::testing::ReadFileBytes;
using quillmox::testing::RecordedShell;
using quillmox::testing::RejectDialog;
using quillmox::testing::TempDir;
using quillmox::testing::WriteFileBytes;

namespace {
std::string A(const char* utf8) { return text::Utf8ToAnsi(utf8); }

QStringList Column(QTableWidget* table, int column) {
  QStringList texts;
  for (int row = 0; row < table->rowCount(); ++row) texts << table->item(row, column)->text();
  return texts;
}

int RowOf(QTableWidget* table, const QString& name) {
  for (int row = 0; row < table->rowCount(); ++row) {
    if (table->item(row, 0)->text() == name) return row;
  }
  return -1;
}
}  // namespace

class RecordsWidgetsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TempDir> dir_;
  RecordedShell shell_;
  std::unique_ptr<gui::TMainForm> form_;

  void Start() {
    form_ = quillmox::testing::NewTestForm(dir_->path(), shell_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
  }
  std::string Config() { return ReadFileBytes(*dir_ / "Config.ini"); }

  // Double-clicks a cell of the constants table, as the user does.
  void DoubleClickCell(int row, int column) {
    QTableWidget* table = form_->ListView1;
    table->scrollToItem(table->item(row, column));
    const QRect rect = table->visualItemRect(table->item(row, column));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, rect.center());
  }

 private slots:
  void init() {
    dir_ = std::make_unique<TempDir>();
    shell_ = RecordedShell{};
  }
  void cleanup() {
    form_.reset();
    dir_.reset();
  }

  // ---- saved records ----

  void startListsTheInitialRecordsSorted() {
    Start();
    QCOMPARE(form_->ListView139->rowCount(), 7);
    QStringList names = Column(form_->ListView139, 0);
    QCOMPARE(names.front(), QString("1.rd随机数示例"));
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
    QCOMPARE(names, sorted);
    QCOMPARE(form_->ListView139->horizontalHeader()->sectionSize(0), form_->ListView139->width() - 26);
  }

  void saveStoresTheFormUnderTheTrimmedNameAndLoadsItBack() {
    Start();
    testing::Control<QLineEdit>(*form_, "Edit49")->setText("  多行记录  ");
    testing::Control<QComboBox>(*form_, "RzComboBox36")->setCurrentIndex(1);
    testing::Control<QComboBox>(*form_, "RzComboBox1")->setCurrentIndex(1);
    testing::Control<QLineEdit>(*form_, "Edit44")->setText("http://127.0.0.1/api");
    const QString body = "{\n  \"a\": \"b c\",\n  \"path\": \"C:\\\\x\"\n}  ";
    testing::Control<QPlainTextEdit>(*form_, "Memo38")->setPlainText(body);
    testing::Control<QLineEdit>(*form_, "Edit46")->setText("   ");
    QTest::mouseClick(testing::Control<QPushButton>(*form_, "Button280"), Qt::LeftButton);
    QCOMPARE(testing::Control<QLineEdit>(*form_, "Edit46")->text(), QString("1"));
    QCOMPARE(form_->RzStatusPane2->text(), QString("保存完毕！"));
    QCOMPARE(form_->ListView139->rowCount(), 8);
    QVERIFY(RowOf(form_->ListView139, "多行记录") >= 0);
    const app::TIniFile dve(*dir_ / "Dve.ini");
    QCOMPARE(dve.ReadString(A("多行记录"), A("动作")), std::string("POST"));

    QTest::mouseClick(testing::Control<QPushButton>(*form_, "Button282"), Qt::LeftButton);
    form_->ListView139->selectRow(RowOf(form_->ListView139, "多行记录"));
    form_->ListView139DblClick();
    QCOMPARE(testing::Control<QLineEdit>(*form_, "Edit49")->text(), QString("多行记录"));
    QVERIFY(testing::Control<QPlainTextEdit>(*form_, "Memo42")->toPlainText().isEmpty());
    QCOMPARE(testing::Control<QPlainTextEdit>(*form_, "Memo38")->toPlainText(), body);
    QCOMPARE(testing::Control<QComboBox>(*form_, "RzComboBox36")->currentText(), QString("POST"));
    QCOMPARE(testing::Control<QComboBox>(*form_, "RzComboBox1")->currentText(), QString("application/json"));
    QCOMPARE(testing::Control<QComboBox>(*form_, "RzComboBox1")->toolTip(), QString("application/json"));
    QCOMPARE(testing::Control<QLineEdit>(*form_, "Edit44")->text(), QString("http://127.0.0.1/api"));
  }

  void requestHeadersGoUnderTheirKeyAndComeBack() {
    Start();
    testing::Control<QLineEdit>(*form_, "Edit49")->setText("headers");
    testing::Control<QComboBox>(*form_, "RzComboBox36")->setCurrentText("DELETE");
    testing::Control<QLineEdit>(*form_, "Edit44")->setText("http://127.0.0.1/api");
    const QString headers = "Authorization: Bearer #token#\nX-Trace:  \"quoted\" ";
    testing::Control<QPlainTextEdit>(*form_, "Memo42")->setPlainText(headers);
    QTest::mouseClick(testing::Control<QPushButton>(*form_, "Button280"), Qt::LeftButton);
    const std::string file = ReadFileBytes(*dir_ / "Dve.ini");
    QVERIFY(file.find(A("动作=DELETE\r\n")) != std::string::npos);
    QVERIFY(file.find(A("循环=1\r\n请求头=\\:Authorization: Bearer #token#\\r\\nX-Trace:  \"quoted\"\\x20\r\n")) !=
            std::string::npos);
    QTest::mouseClick(testing::Control<QPushButton>(*form_, "Button282"), Qt::LeftButton);
    form_->ListView139->selectRow(RowOf(form_->ListView139, "headers"));
    form_->ListView139DblClick();
    QCOMPARE(testing::Control<QPlainTextEdit>(*form_, "Memo42")->toPlainText(), headers);
    QCOMPARE(testing::Control<QComboBox>(*form_, "RzComboBox36")->currentText(), QString("DELETE"));
    // Emptied and saved again: the key goes.
    testing::Control<QPlainTextEdit>(*form_, "Memo42")->clear();
    {
      ModalAnswerer answerer(AcceptDialog);
      QTest::mouseClick(testing::Control<QPushButton>(*form_, "Button280"), Qt::LeftButton);
    }
    QVERIFY(ReadFileBytes(*dir_ / "Dve.ini").find(A("请求头")) == std::string::npos);
  }

  void anEmptyNameIsRefused() {
    Start();
    const std::string before = ReadFileBytes(*dir_ / "Dve.ini");
    testing::Control<QLineEdit>(*form_, "Edit49")->setText(" \t ");
    ModalAnswerer answerer(AcceptDialog);
    QTest::mouseClick(testing::Control<QPushButton>(*form_, "Button280"), Qt::LeftButton);
    QCOMPARE(answerer.texts, QStringList{"未填写保存名称"});
    QCOMPARE(ReadFileBytes(*dir_ / "Dve.ini"), before);
  }

  void aNameInUseAsksBeforeOverwritingInAnyLetterCase() {
    WriteFileBytes(*dir_ / "Dve.ini", A("[MyRec]\r\n备注=mine\r\nURL=http://old/\r\n"));
    Start();
    testing::Control<QLineEdit>(*form_, "Edit49")->setText("myrec");
    testing::Control<QLineEdit>(*form_, "Edit44")->setText("http://new/");
    {
      ModalAnswerer answerer(RejectDialog);
      QTest::mouseClick(testing::Control<QPushButton>(*form_, "Button280"), Qt::LeftButton);
      QCOMPARE(answerer.texts, QStringList{"保存名称有重复！\n\n“确定”将覆盖；“取消”进行重命名。"});
      QCOMPARE(answerer.titles, QStringList{gui::NoticeCaption()});
    }
    QCOMPARE(ReadFileBytes(*dir_ / "Dve.ini"), A("[MyRec]\r\n备注=mine\r\nURL=http://old/\r\n"));
    {
      ModalAnswerer answerer(AcceptDialog);
      QTest::mouseClick(testing::Control<QPushButton>(*form_, "Button280"), Qt::LeftButton);
      QCOMPARE(answerer.texts.size(), 1);
    }
    const std::string after = ReadFileBytes(*dir_ / "Dve.ini");
    QVERIFY(after.starts_with(A("[MyRec]\r\n备注=mine\r\nURL=http://new/\r\n动作=GET\r\n")));
    QCOMPARE(form_->ListView139->rowCount(), 1);
  }

  void aMethodThatIsNoItemSelectsNothing() {
    WriteFileBytes(*dir_ / "Dve.ini", A("[r]\r\n动作=trace\r\nCT=APPLICATION/JSON\r\n[p]\r\n动作=put\r\n"));
    Start();
    form_->ListView139->selectRow(RowOf(form_->ListView139, "r"));
    form_->ListView139DblClick();
    QCOMPARE(testing::Control<QComboBox>(*form_, "RzComboBox36")->currentIndex(), -1);
    QCOMPARE(testing::Control<QComboBox>(*form_, "RzComboBox1")->currentIndex(), 1);
    QCOMPARE(testing::Control<QLineEdit>(*form_, "Edit46")->text(), QString("1"));
    // A method of the list, in any letter case, selects its item.
    form_->ListView139->selectRow(RowOf(form_->ListView139, "p"));
    form_->ListView139DblClick();
    QCOMPARE(testing::Control<QComboBox>(*form_, "RzComboBox36")->currentText(), QString("PUT"));
  }

  void deleteAsksOnceForAllSelectedRecords() {
    Start();
    form_->ListView139->setFocus();
    form_->ListView139->selectRow(0);
    form_->ListView139->selectionModel()->select(form_->ListView139->model()->index(2, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    form_->ListView139->selectionModel()->select(form_->ListView139->model()->index(6, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QString kept = form_->ListView139->item(1, 0)->text();
    {
      ModalAnswerer answerer(RejectDialog);
      form_->D1Click();
      QCOMPARE(answerer.texts, QStringList{"确定删除选中的项吗？"});
    }
    QCOMPARE(form_->ListView139->rowCount(), 7);
    form_->PopupMenu1Popup();
    QVERIFY(form_->D1->isEnabled());
    {
      ModalAnswerer answerer(AcceptDialog);
      form_->D1Click();
      QCOMPARE(answerer.texts.size(), 1);
    }
    QCOMPARE(form_->ListView139->rowCount(), 4);
    QCOMPARE(records::ReadRecordNames(app::TIniFile(*dir_ / "Dve.ini")).size(), 4u);
    QCOMPARE(form_->ListView139->item(0, 0)->text(), kept);
    QCOMPARE(form_->RzStatusPane2->text(), QString("删除记录完毕。"));

    form_->ListView139->clearSelection();
    form_->PopupMenu1Popup();
    QVERIFY(!form_->D1->isEnabled());
    QVERIFY(!testing::Control<QAction>(*form_, "N18")->isEnabled());
    QVERIFY(form_->R1->isEnabled());
    QVERIFY(form_->N3->isEnabled());
    form_->N3Click();
    QCOMPARE(shell_.openedUrls,
             QStringList{QUrl::fromLocalFile(QString::fromStdString((*dir_ / "Dve.ini").string())).toString()});
  }

  // ---- constants ----

  void anEmptySectionShowsTelWhichIsWrittenOnlyWhenCommitted() {
    Start();
    form_->RzPageControl24->setCurrentWidget(form_->TabSheet5);
    QCOMPARE(Column(form_->ListView1, 0), QStringList{"#tel#"});
    QCOMPARE(Column(form_->ListView1, 1), QStringList{"13912345678"});
    QCOMPARE(form_->ListView1->item(0, 0)->foreground().color(), QColor(0, 0, 128));
    QVERIFY(!std::filesystem::exists(*dir_ / "Config.ini"));
    DoubleClickCell(0, 1);
    QVERIFY(form_->LVEdit2->isVisible());
    QTest::keyClick(form_->LVEdit2, Qt::Key_Return);
    QVERIFY(!form_->LVEdit2->isVisible());
    QCOMPARE(Config(), A("[常量]\r\n#tel#=13912345678\r\n"));
  }

  void renamesAreCheckedAndMoveTheKeyToTheEnd() {
    WriteFileBytes(*dir_ / "Config.ini", A("[常量]\r\n#b#=2\r\n#a#=1\r\n#c#=3\r\n"));
    Start();
    form_->RzPageControl24->setCurrentWidget(form_->TabSheet5);
    QCOMPARE(Column(form_->ListView1, 0), (QStringList{"#a#", "#b#", "#c#"}));

    // Another row's name in other letter case: refused, the editor keeps the text.
    DoubleClickCell(0, 0);
    QTRY_VERIFY(form_->LVEdit1->hasFocus());
    form_->LVEdit1->setText("#B#");
    {
      ModalAnswerer answerer(AcceptDialog);
      QTest::keyClick(form_->LVEdit1, Qt::Key_Return);
      QCOMPARE(answerer.texts, QStringList{"存在相同的变量名！"});
    }
    QVERIFY(form_->LVEdit1->isVisible());
    QCOMPARE(form_->LVEdit1->text(), QString("#B#"));
    // Names the file cannot hold: refused with a notice.
    for (const char* bad : {"", "a=b", " #x#"}) {
      form_->LVEdit1->setText(bad);
      ModalAnswerer answerer(AcceptDialog);
      QTest::keyClick(form_->LVEdit1, Qt::Key_Return);
      QCOMPARE(answerer.texts.size(), 1);
      QVERIFY(form_->LVEdit1->isVisible());
    }
    QCOMPARE(Config(), A("[常量]\r\n#b#=2\r\n#a#=1\r\n#c#=3\r\n"));

    // Its own name in other letter case, committed by leaving the editor: accepted, moved to the end.
    form_->LVEdit1->setText("#A#");
    // The window manager gives the window back its activation when the notice is gone.
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    QTRY_VERIFY(form_->LVEdit1->hasFocus());
    form_->ListView1->setFocus(Qt::MouseFocusReason);
    QVERIFY(!form_->LVEdit1->isVisible());
    QCOMPARE(Config(), A("[常量]\r\n#b#=2\r\n#c#=3\r\n#A#=1\r\n"));
    QCOMPARE(Column(form_->ListView1, 0), (QStringList{"#A#", "#b#", "#c#"}));

    // A value edit writes in place; the later loss of focus changes nothing more.
    DoubleClickCell(1, 1);
    QTRY_VERIFY(form_->LVEdit2->hasFocus());
    form_->LVEdit2->setText(" two ");
    QTest::keyClick(form_->LVEdit2, Qt::Key_Return);
    form_->ListView1->setFocus(Qt::MouseFocusReason);
    QCOMPARE(Config(), A("[常量]\r\n#b#= two \r\n#c#=3\r\n#A#=1\r\n"));
    QCOMPARE(form_->ListView1->item(1, 1)->text(), QString(" two "));
  }

  void aNewRowIsStoredOnlyWhenACellIsCommitted() {
    WriteFileBytes(*dir_ / "Config.ini", A("[常量]\r\n#a#=1\r\n"));
    Start();
    form_->RzPageControl24->setCurrentWidget(form_->TabSheet5);
    form_->ListView1->clearSelection();
    form_->PopConsPopup();
    QVERIFY(form_->N8->isEnabled());
    QVERIFY(!form_->D2->isEnabled());
    form_->N8Click();
    QCOMPARE(form_->ListView1->rowCount(), 2);
    QCOMPARE(Config(), A("[常量]\r\n#a#=1\r\n"));
    const int row = RowOf(form_->ListView1, "#New#");
    DoubleClickCell(row, 1);
    QTRY_VERIFY(form_->LVEdit2->hasFocus());
    form_->LVEdit2->setText("v");
    QTest::keyClick(form_->LVEdit2, Qt::Key_Return);
    QCOMPARE(Config(), A("[常量]\r\n#a#=1\r\n#New#=v\r\n"));

    form_->ListView1->selectRow(RowOf(form_->ListView1, "#a#"));
    form_->PopConsPopup();
    QVERIFY(form_->D2->isEnabled());
    {
      ModalAnswerer answerer(AcceptDialog);
      form_->D2Click();
      QCOMPARE(answerer.texts, QStringList{"确定删除选中的项吗？"});
    }
    QCOMPARE(Config(), A("[常量]\r\n#New#=v\r\n"));
    QCOMPARE(Column(form_->ListView1, 0), QStringList{"#New#"});
  }

  // ---- long values ----

  void aLongParameterTextAndTwentyThousandConstantsComeBackWhole() {
    // 19,999 constants from the file (199,990 bytes of key names with their NULs), one more typed.
    std::string config = A("[常量]\r\n");
    for (int i = 0; i < 19999; ++i) config += "#k" + std::to_string(100000 + i) + "#=v" + std::to_string(i) + "\r\n";
    WriteFileBytes(*dir_ / "Config.ini", config);
    QString body;
    for (int i = 0; body.size() < 100000; ++i) body += QString("{\"n\": %1, \"t\": \"中文 text\"}\n").arg(i);
    QVERIFY(gui::ToAnsi(body).size() > std::size_t{100} * 1024);

    Start();
    testing::Control<QLineEdit>(*form_, "Edit49")->setText("长参数");
    testing::Control<QPlainTextEdit>(*form_, "Memo38")->setPlainText(body);
    QTest::mouseClick(testing::Control<QPushButton>(*form_, "Button280"), Qt::LeftButton);
    QCOMPARE(form_->RzStatusPane2->text(), QString("保存完毕！"));
    form_->RzPageControl24->setCurrentWidget(form_->TabSheet5);
    QCOMPARE(form_->ListView1->rowCount(), 19999);
    form_->ListView1->clearSelection();
    form_->N8Click();
    DoubleClickCell(RowOf(form_->ListView1, "#New#"), 1);
    QTRY_VERIFY(form_->LVEdit2->hasFocus());
    form_->LVEdit2->setText("last");
    QTest::keyClick(form_->LVEdit2, Qt::Key_Return);
    QVERIFY(Config().ends_with("#k119998#=v19998\r\n#New#=last\r\n"));

    // A new window reads both files afresh.
    form_.reset();
    Start();
    form_->ListView139->selectRow(RowOf(form_->ListView139, "长参数"));
    form_->ListView139DblClick();
    QCOMPARE(testing::Control<QPlainTextEdit>(*form_, "Memo38")->toPlainText(), body);
    QCOMPARE(form_->ListView1->rowCount(), 20000);
    const int last = RowOf(form_->ListView1, "#New#");
    QVERIFY(last >= 0);
    QCOMPARE(form_->ListView1->item(last, 1)->text(), QString("last"));
    QCOMPARE(records::ReadConstants(app::TIniFile(*dir_ / "Config.ini")).size(), 20000u);
  }

  void theEditorCoversItsCellInAnyScrollPosition() {
    std::string file = A("[常量]\r\n");
    for (int i = 0; i < 200; ++i) file += "#k" + std::to_string(1000 + i) + "#=" + std::to_string(i) + "\r\n";
    WriteFileBytes(*dir_ / "Config.ini", file);
    Start();
    form_->RzPageControl24->setCurrentWidget(form_->TabSheet5);
    QTableWidget* table = form_->ListView1;
    QCOMPARE(table->rowCount(), 200);
    for (const int row : {0, 150, 199}) {
      for (const int column : {0, 1}) {
        DoubleClickCell(row, column);
        QLineEdit* editor = column == 0 ? form_->LVEdit1 : form_->LVEdit2;
        QTRY_VERIFY(editor->isVisible());
        const QRect cell = table->visualItemRect(table->item(row, column));
        QCOMPARE(editor->geometry(), QRect(table->viewport()->mapTo(form_->TabSheet5, cell.topLeft()), cell.size()));
        QTest::keyClick(editor, Qt::Key_Return);
      }
    }
    QVERIFY(table->verticalScrollBar()->value() > 0);
  }
};

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  RecordsWidgetsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "RecordsWidgetsTest.moc"
