// Every text of the window that names the program's version names the same one, the project version
// of the build, and the update check compares against that one too.
#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTest>

#include "GuiTestSupport.h"
#include "core/app/BuildSettings.h"
#include "core/update/UpdateInfo.h"
#include "gui/app/ChangeLogDelegate.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/update/UpMainU.h"
#include "gui/window/MainForm.h"
#include "support/LocalHttpServer.h"

using namespace quillmox;
using quillmox::testing::ModalAnswerer;
using quillmox::testing::TTestWindow;

namespace {

// The first capture of the whole text matched against the pattern; empty when it does not match.
QStringList Captures(const QString& pattern, const QString& text) {
  const QRegularExpressionMatch match =
      QRegularExpression(QStringLiteral("^") + pattern + QStringLiteral("$")).match(text);
  if (!match.hasMatch()) return {};
  QStringList captures = match.capturedTexts();
  captures.removeFirst();
  return captures;
}

// The newest heading of the change log, as the list shows it.
QString NewestChangeLogHeading(const QListWidget* log) {
  for (int row = 0; row < log->count(); ++row) {
    const QListWidgetItem* item = log->item(row);
    if (item->data(gui::TChangeLogDelegate::kHeadingRole).toBool() && item->text().contains(QStringLiteral(" - ")))
      return item->text();
  }
  return {};
}

}  // namespace

class VersionTextsTest : public QObject {
  Q_OBJECT

  // Opens the window anew with a start-up check that asks the server, and waits until the check
  // has ended; the window is closed again.
  static bool UpdateOffered(TTestWindow& window, const update::TUpdateSettings& settings) {
    const int before = gui::FinishedUpdateChecks();
    gui::SetStartupUpdateSettings(settings);
    window.Open();
    gui::SetStartupUpdateSettings(std::nullopt);
    const bool checked = QTest::qWaitFor([before] { return gui::FinishedUpdateChecks() > before; }, 10000);
    if (checked) QCoreApplication::processEvents();
    const bool offered = checked && gui::TUpMain::Instance() != nullptr;
    window.Close();
    return offered;
  }

 private slots:
  void everyVersionTextNamesTheProjectVersion() {
    TTestWindow window;
    window.Open();

    const QStringList pane =
        Captures(QStringLiteral("Ver(\\S+) (\\S+)"), window.Control<QLabel>("RzStatusPane1")->text());
    QCOMPARE(pane.size(), 2);
    const QString& version = pane[0];
    QCOMPARE(version, QString::fromLatin1(build::kVersion));
    QCOMPARE(Captures(QStringLiteral("Quillmox V(\\S+)\\nZarvelin"),
                      window.Control<QSystemTrayIcon>("RzTrayIcon1")->toolTip()),
             QStringList{version});
    QCOMPARE(QCoreApplication::applicationVersion(), version);
    // The change log's newest entry is this version, of the date the status bar gives.
    QCOMPARE(Captures(QStringLiteral("(\\S+) - Quillmox V(\\S+)"),
                      NewestChangeLogHeading(window.Control<QListWidget>("RzListBox1"))),
             (QStringList{pane[1], version}));

    const QString caption = QStringLiteral("Quillmox(\\S+) 提醒您");
    {
      ModalAnswerer answerer(quillmox::testing::AcceptDialog);
      window.Control<QLineEdit>("Edit49")->clear();
      QTest::mouseClick(window.Control<QPushButton>("Button280"), Qt::LeftButton);  // a notice: no save name
      QCOMPARE(answerer.titles.size(), 1);
      QCOMPARE(Captures(caption, answerer.titles[0]), QStringList{version});
    }
    {
      ModalAnswerer answerer(quillmox::testing::RejectDialog);
      auto* records = window.Control<QTableWidget>("ListView139");
      QVERIFY(records->rowCount() > 0);
      records->selectRow(0);
      window.Control<QAction>("D1")->trigger();  // " 删除[&D]": a confirmation, refused
      QCOMPARE(answerer.titles.size(), 1);
      QCOMPARE(Captures(caption, answerer.titles[0]), QStringList{version});
    }

    // The update check offers nothing for the version the window shows, and any other version.
    testing::TLocalHttpServer server;
    update::TUpdateSettings settings = update::BuildUpdateSettings();
    settings.InfoUrl = server.Url("/bytes/Ravelkin.txt");
    settings.NotesUrl = server.Url("/bytes/Tarnwick.txt");
    const std::string rest =
        "\r\nhttp://127.0.0.1:9/Quillmox.bin\r\nhttp://127.0.0.1:9/b/Quillmox.bin\r\nQuillmox.bin\r\n" +
        settings.Marker;
    server.SetBytes("Ravelkin.txt", version.toStdString() + rest);
    QVERIFY(!UpdateOffered(window, settings));
    QVERIFY(!server.Requests().empty());
    server.SetBytes("Ravelkin.txt", version.toStdString() + ".1" + rest);
    QVERIFY(UpdateOffered(window, settings));
    QTRY_VERIFY(gui::TUpMain::Instance()->ReleaseNotesFetched());
    gui::TUpMain::Instance()->close();
    QTRY_VERIFY(gui::TUpMain::Instance() == nullptr);
  }
};

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  VersionTextsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "VersionTextsTest.moc"
