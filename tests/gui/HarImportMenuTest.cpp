// " 导入HAR文件[&H]…" of the saved-records list: the file chosen in the dialog becomes records in the
// list and in Dve.ini, the notices in one message box, the count in the status bar; a file that is
// no HAR changes nothing.
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QTest>

#include "GuiTestSupport.h"
#include "core/app/IniFile.h"
#include "core/records/Records.h"
#include "core/text/AnsiText.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/records/SavedRecordsPanel.h"

using namespace quillmox;
using quillmox::testing::AcceptDialog;
using quillmox::testing::ModalAnswerer;
using quillmox::testing::TTestWindow;
using quillmox::testing::WriteFileBytes;

// init() makes a new form for each test, but window_ and its temporary folder live as long as this
// object. What one test writes to Dve.ini is still there for the next, so the tests compare with
// the state they find instead of with fixed totals.
class HarImportMenuTest : public QObject {
  Q_OBJECT

  TTestWindow window_;

  QStringList RecordList() const {
    auto* list = window_.Control<QTableWidget>("ListView139");
    QStringList names;
    for (int row = 0; row < list->rowCount(); ++row) names << list->item(row, 0)->text();
    return names;
  }
  QString Status() const { return window_.Control<QLabel>("RzStatusPane2")->text(); }

 private slots:
  void init() { window_.Open(); }
  void cleanup() { window_.Close(); }

  void theChosenFilesRequestsBecomeRecords() {
    const std::filesystem::path har = window_ / "session.har";
    // Two GETs that differ only in their query, and an upload that names a file without its
    // content. The query is left out of a record's name, so both GETs want "GET /api/users" and
    // the second becomes "GET /api/users (2)". The upload causes the notice about entry 3.
    WriteFileBytes(har,
                   "{\"log\":{\"entries\":["
                   "{\"request\":{\"method\":\"GET\",\"url\":\"http://127.0.0.1:9/api/"
                   "users?page=1\",\"headers\":[{\"name\":\"Accept\",\"value\":\"application/json\"}]}},"
                   "{\"request\":{\"method\":\"GET\",\"url\":\"http://127.0.0.1:9/api/users?page=2\"}},"
                   "{\"request\":{\"method\":\"POST\",\"url\":\"http://127.0.0.1:9/api/upload\","
                   "\"postData\":{\"mimeType\":\"multipart/"
                   "form-data\",\"params\":[{\"name\":\"f\",\"fileName\":\"a.png\"}]}}}]}}");
    const int before = static_cast<int>(RecordList().size());
    auto* menu = window_.Control<QMenu>("PopupMenu1");
    auto* item = window_.Control<QAction>("N20");
    QVERIFY(menu->actions().contains(item));
    QCOMPARE(item->text(), QStringLiteral(" 导入HAR文件[&H]…"));
    {
      // Sees two dialogs in turn: the file dialog, then the message box with the import's result.
      ModalAnswerer answerer([&har](QWidget* modal) {
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
          // Typed, as a user may: a selection in the list waits for the folder's listing.
          dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QString::fromStdString(har.string()));
          // QFileDialog::accept is protected, so it is invoked by name through the meta-object.
          QMetaObject::invokeMethod(dialog, "accept");
        } else {
          AcceptDialog(modal);
        }
      });
      item->trigger();
      // The file dialog is no message box and leaves an empty string at index 0, so the notice is
      // at index 1.
      QTRY_COMPARE(answerer.texts.size(), 2);
      QCOMPARE(answerer.texts[1], QStringLiteral("已从 HAR 文件导入 3 条记录。请注意：\n• 第 3 项 POST /api/upload："
                                                 "HAR 文件中没有上传文件的内容：请在「选择文件」中选择要上传的 a.png"));
    }
    QCOMPARE(Status(), QStringLiteral("已从 HAR 文件导入 3 条记录"));
    const QStringList names = RecordList();
    QCOMPARE(names.size(), before + 3);
    for (const QString& name :
         {QStringLiteral("GET /api/users"), QStringLiteral("GET /api/users (2)"), QStringLiteral("POST /api/upload")}) {
      QVERIFY2(names.contains(name), qPrintable(name));
    }
    const app::TIniFile dve(window_ / "Dve.ini");
    // Reads the file again from disk, which shows that the numbered record kept its own URL,
    // page=2, and was not just listed.
    const records::RequestRecord second = records::ReadRecord(dve, "GET /api/users (2)");
    QCOMPARE(second.Url, std::string("http://127.0.0.1:9/api/users?page=2"));
    QCOMPARE(records::ReadRecord(dve, "POST /api/upload").File, std::string("a.png"));

    // A second import of the same file names its records after those now there.
    {
      ModalAnswerer answerer(AcceptDialog);
      // Calls the import directly, without the file dialog, so a single message box is expected
      // here.
      window_.Control<gui::TSavedRecordsPanel>("SavedRecordsPanel")
          ->ImportHarFile(QString::fromStdString(har.string()));
      QTRY_COMPARE(answerer.texts.size(), 1);
    }
    // "GET /api/users" and its (2) are taken by the first import, so the same two requests now
    // become (3) and (4).
    QVERIFY(RecordList().contains(QStringLiteral("GET /api/users (4)")));
  }

  void aFileThatIsNoHarChangesNothing() {
    const std::filesystem::path bad = window_ / "bad.har";
    // Well-formed JSON with a log object but no entries, so the refusal comes from the missing
    // list and not from a parse error.
    WriteFileBytes(bad, "{\"log\":{\"pages\":[]}}");
    const std::string dveBefore = quillmox::testing::ReadFileBytes(window_ / "Dve.ini");
    {
      ModalAnswerer answerer(AcceptDialog);
      window_.Control<gui::TSavedRecordsPanel>("SavedRecordsPanel")
          ->ImportHarFile(QString::fromStdString(bad.string()));
      QTRY_COMPARE(answerer.texts, QStringList{QStringLiteral("HAR 文件中没有 log.entries")});
    }
    // Compares bytes, so even a rewrite of Dve.ini with the same records in another layout would
    // fail.
    QCOMPARE(quillmox::testing::ReadFileBytes(window_ / "Dve.ini"), dveBefore);
  }
};

int main(int argc, char** argv) {
  // Qt's own file dialog, which a test can fill in, whatever the platform theme would offer.
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  // Declared before the test object and so destroyed after it: widgets need a living application.
  gui::TQuillmoxApplication application(argc, argv);
  HarImportMenuTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "HarImportMenuTest.moc"
