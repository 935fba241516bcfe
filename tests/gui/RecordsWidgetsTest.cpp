// The saved-record panel and the constants page on the real window, reached by their controls' names.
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
#include "gui/app/QuillmoxApplication.h"
#include "gui/app/VersionTexts.h"
#include "gui/records/ConstantsPage.h"
#include "gui/records/SavedRecordsPanel.h"
#include "gui/window/MainForm.h"
#include "support/TempDir.h"

using namespace quillmox;
using quillmox::testing::AcceptDialog;
using quillmox::testing::ModalAnswerer;
using quillmox::testing::ReadFileBytes;
using quillmox::testing::RejectDialog;
using quillmox::testing::TTestWindow;
using quillmox::testing::WriteFileBytes;

namespace {
// Drives the real window through named controls and checks what it shows against the bytes it
// leaves in Dve.ini (saved records) and Config.ini (constants). A test that needs certain file
// contents writes them before Start(), because opening the window reads them. Text expected in the
// files passes through this ANSI conversion, while widget text is compared as QString. A step that
// raises a modal question needs a ModalAnswerer alive beforehand, and a narrow scope around the
// step keeps its recorded texts apart from later ones.
std::string A(const char* utf8) { return text::Utf8ToAnsi(utf8); }

// Every row must hold an item in that column, since the item is used without a null check.
QStringList Column(QTableWidget* table, int column) {
  QStringList texts;
  for (int row = 0; row < table->rowCount(); ++row) texts << table->item(row, column)->text();
  return texts;
}

// The match is exact, letter case included, and the first hit wins; -1 means that no row has the
// name.
int RowOf(QTableWidget* table, const QString& name) {
  for (int row = 0; row < table->rowCount(); ++row) {
    if (table->item(row, 0)->text() == name) return row;
  }
  return -1;
}

// Double-clicks a cell, as the user does.
void DoubleClickCell(QTableWidget* table, int row, int column) {
  // The scroll has to come first: visualItemRect gives viewport coordinates, and for a row out of
  // sight the click would land outside the visible area.
  table->scrollToItem(table->item(row, column));
  const QRect rect = table->visualItemRect(table->item(row, column));
  // The events go to the viewport because that is the part of an item view that takes mouse input,
  // and the rectangle is in its coordinates.
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, rect.center());
}
}  // namespace

// Qt Test runs the private slots as tests, with init and cleanup around each one. The helpers
// stand above that section so that they are not run as tests themselves.
class RecordsWidgetsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TTestWindow> window_;

  // Waits for activation because later steps check keyboard focus, which a widget gets only in an
  // active window. A failed check here returns from Start() alone; the failure is recorded, but
  // the calling test runs on.
  void Start() {
    window_->Open().show();
    QVERIFY(QTest::qWaitForWindowActive(window_->get()));
  }
  template <class T>
  T* Find(const char* name) const {
    return window_->Control<T>(name);
  }
  QLineEdit* Edit(const char* name) const { return Find<QLineEdit>(name); }
  QPlainTextEdit* Memo(const char* name) const { return Find<QPlainTextEdit>(name); }
  QComboBox* List(const char* name) const { return Find<QComboBox>(name); }
  QAction* Item(const char* name) const { return Find<QAction>(name); }
  QTableWidget* Records() const { return Find<QTableWidget>("ListView139"); }
  QTableWidget* Constants() const { return Find<QTableWidget>("ListView1"); }
  gui::TSavedRecordsPanel* Panel() const { return Find<gui::TSavedRecordsPanel>("SavedRecordsPanel"); }
  QString Status() const { return Find<QLabel>("RzStatusPane2")->text(); }
  // A question raised by saving is answered while this click is still being handled, so the
  // answerer must exist before the call.
  void Save() const { QTest::mouseClick(Find<QPushButton>("Button280"), Qt::LeftButton); }
  // Used between saving and loading, so that values found afterwards come from the record and are
  // not left over in the form.
  void Reset() const { QTest::mouseClick(Find<QPushButton>("Button282"), Qt::LeftButton); }
  // The saved record of that name into the form by a double click on it.
  void Load(const QString& name) const {
    // Looked up at each call because the list is sorted, so a record's row depends on which others
    // exist.
    const int row = RowOf(Records(), name);
    QVERIFY2(row >= 0, qPrintable(name));
    DoubleClickCell(Records(), row, 0);
  }
  gui::TConstantsPage* ConstantsTab() const { return Find<gui::TConstantsPage>("TabSheet5"); }
  // The constants page must be the current tab before its cell editors can count as visible.
  void ShowConstants() const { Find<QTabWidget>("RzPageControl24")->setCurrentWidget(ConstantsTab()); }
  // Usable before Start() too, as the folder belongs to window_, which init() creates.
  std::filesystem::path File(const char* name) const { return *window_ / name; }
  std::string Config() const { return ReadFileBytes(File("Config.ini")); }

 private slots:
  // A new window object brings a new folder, so files and row counts from one test do not reach
  // the next.
  void init() { window_ = std::make_unique<TTestWindow>(); }
  void cleanup() { window_.reset(); }

  // ---- saved records ----

  void startListsTheInitialRecordsSorted() {
    Start();
    // No Dve.ini was written beforehand, so these seven records are the ones the program supplies
    // itself.
    QCOMPARE(Records()->rowCount(), 7);
    QStringList names = Column(Records(), 0);
    QCOMPARE(names.front(), QString("1.rd随机数示例"));
    QStringList sorted = names;
    // The expected order uses the locale's collation, not code unit order, as names may mix
    // digits, Latin and Chinese text.
    std::sort(sorted.begin(), sorted.end(),
              [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
    QCOMPARE(names, sorted);
    QCOMPARE(Records()->horizontalHeader()->sectionSize(0), Records()->width() - 26);
  }

  void saveStoresTheFormUnderTheTrimmedNameAndLoadsItBack() {
    Start();
    Edit("Edit49")->setText("  多行记录  ");
    List("RzComboBox36")->setCurrentIndex(1);
    List("RzComboBox1")->setCurrentIndex(1);
    Edit("Edit44")->setText("http://127.0.0.1/api");
    // Line breaks, quotes, two backslashes in a row and two trailing blanks are all things a plain
    // one-line ini value could lose; the load below must return them unchanged.
    const QString body = "{\n  \"a\": \"b c\",\n  \"path\": \"C:\\\\x\"\n}  ";
    Memo("Memo38")->setPlainText(body);
    Edit("Edit46")->setText("   ");
    Save();
    // Saving puts 1 into the field when it holds only blanks.
    QCOMPARE(Edit("Edit46")->text(), QString("1"));
    QCOMPARE(Status(), QString("保存完毕！"));
    QCOMPARE(Records()->rowCount(), 8);
    QVERIFY(RowOf(Records(), "多行记录") >= 0);
    // Read through a separate TIniFile, so the section is shown to carry the trimmed name in the
    // file, not just in the list.
    const app::TIniFile dve(File("Dve.ini"));
    QCOMPARE(dve.ReadString(A("多行记录"), A("动作")), std::string("POST"));

    Reset();
    Load("多行记录");
    QCOMPARE(Edit("Edit49")->text(), QString("多行记录"));
    QVERIFY(Memo("Memo42")->toPlainText().isEmpty());
    QCOMPARE(Memo("Memo38")->toPlainText(), body);
    QCOMPARE(List("RzComboBox36")->currentText(), QString("POST"));
    QCOMPARE(List("RzComboBox1")->currentText(), QString("application/json"));
    QCOMPARE(List("RzComboBox1")->toolTip(), QString("application/json"));
    QCOMPARE(Edit("Edit44")->text(), QString("http://127.0.0.1/api"));
  }

  void requestHeadersGoUnderTheirKeyAndComeBack() {
    Start();
    Edit("Edit49")->setText("headers");
    List("RzComboBox36")->setCurrentText("DELETE");
    Edit("Edit44")->setText("http://127.0.0.1/api");
    const QString headers = "Authorization: Bearer #token#\nX-Trace:  \"quoted\" ";
    Memo("Memo42")->setPlainText(headers);
    Save();
    const std::string file = ReadFileBytes(File("Dve.ini"));
    QVERIFY(file.find(A("动作=DELETE\r\n")) != std::string::npos);
    // In the file the value stays on one line: it starts with \: and the memo's single line feed
    // becomes the four characters \r\n, while the trailing blank becomes \x20. The key comes
    // directly after 循环.
    QVERIFY(file.find(A("循环=1\r\n请求头=\\:Authorization: Bearer #token#\\r\\nX-Trace:  \"quoted\"\\x20\r\n")) !=
            std::string::npos);
    Reset();
    Load("headers");
    QCOMPARE(Memo("Memo42")->toPlainText(), headers);
    QCOMPARE(List("RzComboBox36")->currentText(), QString("DELETE"));
    // Emptied and saved again: the key goes.
    Memo("Memo42")->clear();
    {
      ModalAnswerer answerer(AcceptDialog);
      Save();
    }
    QVERIFY(ReadFileBytes(File("Dve.ini")).find(A("请求头")) == std::string::npos);
  }

  // 参数编码 goes into the record only as UTF-8, loading sets the list, and the reset makes it GBK.
  void theParamCharsetIsSavedAndLoadedWithTheRecord() {
    Start();
    Edit("Edit49")->setText("utf8");
    Edit("Edit44")->setText("http://127.0.0.1/api");
    List("RzComboBoxCharset")->setCurrentText("UTF-8");
    Save();
    QVERIFY(ReadFileBytes(File("Dve.ini")).find(A("循环=1\r\n参数编码=UTF-8\r\n")) != std::string::npos);
    Reset();
    QCOMPARE(List("RzComboBoxCharset")->currentText(), QString("GBK"));
    Load("utf8");
    QCOMPARE(List("RzComboBoxCharset")->currentText(), QString("UTF-8"));
    // This record has no charset key, so loading it must set the list back to GBK rather than
    // leave the UTF-8 of the record before.
    Load("1.rd随机数示例");
    QCOMPARE(List("RzComboBoxCharset")->currentText(), QString("GBK"));
    Load("utf8");
    List("RzComboBoxCharset")->setCurrentText("GBK");
    {
      ModalAnswerer answerer(AcceptDialog);
      Save();
    }
    QVERIFY(ReadFileBytes(File("Dve.ini")).find(A("参数编码")) == std::string::npos);
  }

  void anEmptyNameIsRefused() {
    Start();
    // Taken after Start(), so that anything written while opening is not mistaken for a change
    // made by the refused save.
    const std::string before = ReadFileBytes(File("Dve.ini"));
    Edit("Edit49")->setText(" \t ");
    ModalAnswerer answerer(AcceptDialog);
    Save();
    QCOMPARE(answerer.texts, QStringList{"未填写保存名称"});
    QCOMPARE(ReadFileBytes(File("Dve.ini")), before);
  }

  void aNameInUseAsksBeforeOverwritingInAnyLetterCase() {
    WriteFileBytes(File("Dve.ini"), A("[MyRec]\r\n备注=mine\r\nURL=http://old/\r\n"));
    Start();
    Edit("Edit49")->setText("myrec");
    Edit("Edit44")->setText("http://new/");
    {
      ModalAnswerer answerer(RejectDialog);
      Save();
      QCOMPARE(answerer.texts, QStringList{"保存名称有重复！\n\n“确定”将覆盖；“取消”进行重命名。"});
      QCOMPARE(answerer.titles, QStringList{gui::NoticeCaption()});
    }
    QCOMPARE(ReadFileBytes(File("Dve.ini")), A("[MyRec]\r\n备注=mine\r\nURL=http://old/\r\n"));
    {
      ModalAnswerer answerer(AcceptDialog);
      Save();
      QCOMPARE(answerer.texts.size(), 1);
    }
    const std::string after = ReadFileBytes(File("Dve.ini"));
    // The section keeps its old spelling although "myrec" was typed, the 备注 key survives, URL
    // changes in place and 动作 is added behind it.
    QVERIFY(after.starts_with(A("[MyRec]\r\n备注=mine\r\nURL=http://new/\r\n动作=GET\r\n")));
    QCOMPARE(Records()->rowCount(), 1);
  }

  void aMethodThatIsNoItemSelectsNothing() {
    // "trace" is not in the method list, the content type differs from its item only in letter
    // case, and neither record has a 循环 key, which is why Edit46 shows 1.
    WriteFileBytes(File("Dve.ini"), A("[r]\r\n动作=trace\r\nCT=APPLICATION/JSON\r\n[p]\r\n动作=put\r\n"));
    Start();
    Load("r");
    QCOMPARE(List("RzComboBox36")->currentIndex(), -1);
    QCOMPARE(List("RzComboBox1")->currentIndex(), 1);
    QCOMPARE(Edit("Edit46")->text(), QString("1"));
    // A method of the list, in any letter case, selects its item.
    Load("p");
    QCOMPARE(List("RzComboBox36")->currentText(), QString("PUT"));
  }

  void deleteAsksOnceForAllSelectedRecords() {
    Start();
    Records()->setFocus();
    Records()->selectRow(0);
    // Select without Clear adds to the selection. Rows 0, 2 and 6 are not adjacent, so a deletion
    // that ignored how rows shift would remove the wrong ones; 7 - 3 leaves 4, with the old row 1
    // on top.
    Records()->selectionModel()->select(Records()->model()->index(2, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    Records()->selectionModel()->select(Records()->model()->index(6, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QString kept = Records()->item(1, 0)->text();
    {
      ModalAnswerer answerer(RejectDialog);
      Item("D1")->trigger();
      QCOMPARE(answerer.texts, QStringList{"确定删除选中的项吗？"});
    }
    QCOMPARE(Records()->rowCount(), 7);
    // The menu's handler sets which items are enabled, so it is called directly instead of opening
    // the menu. The refused deletion has kept the selection, hence D1 is still enabled.
    Panel()->PopupMenu1Popup();
    QVERIFY(Item("D1")->isEnabled());
    {
      ModalAnswerer answerer(AcceptDialog);
      Item("D1")->trigger();
      QCOMPARE(answerer.texts.size(), 1);
    }
    QCOMPARE(Records()->rowCount(), 4);
    // Counted from the file, to show that the deletion reached it as well as the list.
    QCOMPARE(records::ReadRecordNames(app::TIniFile(File("Dve.ini"))).size(), 4u);
    QCOMPARE(Records()->item(0, 0)->text(), kept);
    QCOMPARE(Status(), QString("删除记录完毕。"));

    Records()->clearSelection();
    Panel()->PopupMenu1Popup();
    QVERIFY(!Item("D1")->isEnabled());
    QVERIFY(!Item("N18")->isEnabled());
    QVERIFY(Item("R1")->isEnabled());
    QVERIFY(Item("N3")->isEnabled());
    Item("N3")->trigger();
    QCOMPARE(window_->Shell.openedUrls,
             QStringList{QUrl::fromLocalFile(QString::fromStdString(File("Dve.ini").string())).toString()});
  }

  // ---- constants ----

  void anEmptySectionShowsTelWhichIsWrittenOnlyWhenCommitted() {
    Start();
    ShowConstants();
    QCOMPARE(Column(Constants(), 0), QStringList{"#tel#"});
    QCOMPARE(Column(Constants(), 1), QStringList{"13912345678"});
    QCOMPARE(Constants()->item(0, 0)->foreground().color(), QColor(0, 0, 128));
    QVERIFY(!std::filesystem::exists(File("Config.ini")));
    DoubleClickCell(Constants(), 0, 1);
    QVERIFY(Edit("LVEdit2")->isVisible());
    // Return commits even unchanged text, and that commit is what creates the file.
    QTest::keyClick(Edit("LVEdit2"), Qt::Key_Return);
    QVERIFY(!Edit("LVEdit2")->isVisible());
    QCOMPARE(Config(), A("[常量]\r\n#tel#=13912345678\r\n"));
  }

  void renamesAreCheckedAndMoveTheKeyToTheEnd() {
    // The file order b, a, c differs from the sorted rows a, b, c on purpose: row 0 is #a#, the
    // second key in the file.
    WriteFileBytes(File("Config.ini"), A("[常量]\r\n#b#=2\r\n#a#=1\r\n#c#=3\r\n"));
    Start();
    ShowConstants();
    QCOMPARE(Column(Constants(), 0), (QStringList{"#a#", "#b#", "#c#"}));

    // Another row's name in other letter case: refused, the editor keeps the text.
    DoubleClickCell(Constants(), 0, 0);
    QTRY_VERIFY(Edit("LVEdit1")->hasFocus());
    Edit("LVEdit1")->setText("#B#");
    {
      ModalAnswerer answerer(AcceptDialog);
      QTest::keyClick(Edit("LVEdit1"), Qt::Key_Return);
      QCOMPARE(answerer.texts, QStringList{"存在相同的变量名！"});
    }
    QVERIFY(Edit("LVEdit1")->isVisible());
    QCOMPARE(Edit("LVEdit1")->text(), QString("#B#"));
    // Names the file cannot hold: refused with a notice.
    for (const char* bad : {"", "a=b", " #x#"}) {
      Edit("LVEdit1")->setText(bad);
      ModalAnswerer answerer(AcceptDialog);
      QTest::keyClick(Edit("LVEdit1"), Qt::Key_Return);
      QCOMPARE(answerer.texts.size(), 1);
      QVERIFY(Edit("LVEdit1")->isVisible());
    }
    QCOMPARE(Config(), A("[常量]\r\n#b#=2\r\n#a#=1\r\n#c#=3\r\n"));

    // Its own name in other letter case, committed by leaving the editor: accepted, moved to the end.
    Edit("LVEdit1")->setText("#A#");
    // The window manager gives the window back its activation when the notice is gone.
    window_->get()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window_->get()));
    QTRY_VERIFY(Edit("LVEdit1")->hasFocus());
    // Moving the focus away commits just as Return does.
    Constants()->setFocus(Qt::MouseFocusReason);
    QVERIFY(!Edit("LVEdit1")->isVisible());
    // The renamed key goes to the end of the section with its value 1, while the table still sorts
    // #A# first.
    QCOMPARE(Config(), A("[常量]\r\n#b#=2\r\n#c#=3\r\n#A#=1\r\n"));
    QCOMPARE(Column(Constants(), 0), (QStringList{"#A#", "#b#", "#c#"}));

    // A value edit writes in place; the later loss of focus changes nothing more.
    DoubleClickCell(Constants(), 1, 1);
    QTRY_VERIFY(Edit("LVEdit2")->hasFocus());
    Edit("LVEdit2")->setText(" two ");
    QTest::keyClick(Edit("LVEdit2"), Qt::Key_Return);
    Constants()->setFocus(Qt::MouseFocusReason);
    QCOMPARE(Config(), A("[常量]\r\n#b#= two \r\n#c#=3\r\n#A#=1\r\n"));
    QCOMPARE(Constants()->item(1, 1)->text(), QString(" two "));
  }

  void aNewRowIsStoredOnlyWhenACellIsCommitted() {
    WriteFileBytes(File("Config.ini"), A("[常量]\r\n#a#=1\r\n"));
    Start();
    ShowConstants();
    Constants()->clearSelection();
    ConstantsTab()->PopConsPopup();
    QVERIFY(Item("N8")->isEnabled());
    QVERIFY(!Item("D2")->isEnabled());
    Item("N8")->trigger();
    QCOMPARE(Constants()->rowCount(), 2);
    // Adding the row changes only the table; the file stays as it was.
    QCOMPARE(Config(), A("[常量]\r\n#a#=1\r\n"));
    const int row = RowOf(Constants(), "#New#");
    DoubleClickCell(Constants(), row, 1);
    QTRY_VERIFY(Edit("LVEdit2")->hasFocus());
    Edit("LVEdit2")->setText("v");
    QTest::keyClick(Edit("LVEdit2"), Qt::Key_Return);
    // Committing the value cell alone stores the whole row, with the name it was given when added.
    QCOMPARE(Config(), A("[常量]\r\n#a#=1\r\n#New#=v\r\n"));

    Constants()->selectRow(RowOf(Constants(), "#a#"));
    ConstantsTab()->PopConsPopup();
    QVERIFY(Item("D2")->isEnabled());
    {
      ModalAnswerer answerer(AcceptDialog);
      Item("D2")->trigger();
      QCOMPARE(answerer.texts, QStringList{"确定删除选中的项吗？"});
    }
    QCOMPARE(Config(), A("[常量]\r\n#New#=v\r\n"));
    QCOMPARE(Column(Constants(), 0), QStringList{"#New#"});
  }

  // ---- long values ----

  void aLongParameterTextAndTwentyThousandConstantsComeBackWhole() {
    // 19,999 constants from the file (199,990 bytes of key names with their NULs), one more typed.
    std::string config = A("[常量]\r\n");
    // Starting at 100000 gives every number six digits, so each name has 9 bytes, or 10 with its
    // NUL, and 19,999 of them make 199,990.
    for (int i = 0; i < 19999; ++i) config += "#k" + std::to_string(100000 + i) + "#=v" + std::to_string(i) + "\r\n";
    WriteFileBytes(File("Config.ini"), config);
    QString body;
    // size() counts UTF-16 units, while each Chinese character takes two bytes in GBK. A line with
    // a four-digit number has 28 units but 30 bytes, so 100,000 units come to about 107,000 bytes,
    // above the 102,400 checked next.
    for (int i = 0; body.size() < 100000; ++i) body += QString("{\"n\": %1, \"t\": \"中文 text\"}\n").arg(i);
    QVERIFY(gui::ToAnsi(body).size() > std::size_t{100} * 1024);

    Start();
    Edit("Edit49")->setText("长参数");
    Memo("Memo38")->setPlainText(body);
    Save();
    QCOMPARE(Status(), QString("保存完毕！"));
    ShowConstants();
    QCOMPARE(Constants()->rowCount(), 19999);
    Constants()->clearSelection();
    Item("N8")->trigger();
    DoubleClickCell(Constants(), RowOf(Constants(), "#New#"), 1);
    QTRY_VERIFY(Edit("LVEdit2")->hasFocus());
    Edit("LVEdit2")->setText("last");
    QTest::keyClick(Edit("LVEdit2"), Qt::Key_Return);
    // The last key from the file is 100000 + 19998, and the typed constant follows it.
    QVERIFY(Config().ends_with("#k119998#=v19998\r\n#New#=last\r\n"));

    // A new window reads both files afresh.
    window_->Close();
    Start();
    Load("长参数");
    QCOMPARE(Memo("Memo38")->toPlainText(), body);
    QCOMPARE(Constants()->rowCount(), 20000);
    const int last = RowOf(Constants(), "#New#");
    QVERIFY(last >= 0);
    QCOMPARE(Constants()->item(last, 1)->text(), QString("last"));
    // Reads the file without the page, so the count of 20,000 does not rest on the table alone.
    QCOMPARE(records::ReadConstants(app::TIniFile(File("Config.ini"))).size(), 20000u);
  }

  void theEditorCoversItsCellInAnyScrollPosition() {
    std::string file = A("[常量]\r\n");
    // Four-digit numbers make text order equal numeric order, so table rows follow i.
    for (int i = 0; i < 200; ++i) file += "#k" + std::to_string(1000 + i) + "#=" + std::to_string(i) + "\r\n";
    WriteFileBytes(File("Config.ini"), file);
    Start();
    ShowConstants();
    QTableWidget* table = Constants();
    QCOMPARE(table->rowCount(), 200);
    // First, middle and last row, so that the editor is placed at different scroll positions.
    for (const int row : {0, 150, 199}) {
      for (const int column : {0, 1}) {
        DoubleClickCell(Constants(), row, column);
        QLineEdit* editor = column == 0 ? Edit("LVEdit1") : Edit("LVEdit2");
        QTRY_VERIFY(editor->isVisible());
        const QRect cell = table->visualItemRect(table->item(row, column));
        // A child's geometry is relative to its parent, so the cell's corner is carried from
        // viewport coordinates to those of the page. The cell is measured after the double click,
        // which may have scrolled the table.
        QCOMPARE(editor->geometry(), QRect(table->viewport()->mapTo(ConstantsTab(), cell.topLeft()), cell.size()));
        // Return closes this editor before the next cell is opened.
        QTest::keyClick(editor, Qt::Key_Return);
      }
    }
    // Proves that the table really scrolled; otherwise the checks above would have covered only
    // the unscrolled position.
    QVERIFY(table->verticalScrollBar()->value() > 0);
  }
};

// The application object must exist before any widget is made. qExec returns the number of failed
// tests, so the process exits with 0 only when all pass.
int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  RecordsWidgetsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "RecordsWidgetsTest.moc"
