// Every text of the window that names the program's version names the same one, the project version
// of the build, and the update check compares against that one too.
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTest>
#include <memory>

#include "GuiTestSupport.h"
#include "core/app/BuildSettings.h"
#include "core/update/UpdateInfo.h"
#include "gui/app/ChangeLogDelegate.h"
#include "gui/app/MainForm.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/update/UpMainU.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"

using namespace quillmox;
using quillmox::testing::ModalAnswerer;
using quillmox::testing::RecordedShell;
using quillmox::testing::TempDir;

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

  // Makes a window whose start-up check asks the server, and waits until the check has ended.
  static bool UpdateOffered(const std::filesystem::path& dir, RecordedShell& shell,
                            const update::TUpdateSettings& settings) {
    const int before = gui::FinishedUpdateChecks();
    gui::SetStartupUpdateSettings(settings);
    auto form = quillmox::testing::NewTestForm(dir, shell);
    gui::SetStartupUpdateSettings(std::nullopt);
    if (!QTest::qWaitFor([before] { return gui::FinishedUpdateChecks() > before; }, 10000)) return false;
    QCoreApplication::processEvents();
    return gui::TUpMain::Instance() != nullptr;
  }

 private slots:
  void everyVersionTextNamesTheProjectVersion() {
    TempDir dir;
    RecordedShell shell;
    auto form = quillmox::testing::NewTestForm(dir.path(), shell);

    const QStringList pane = Captures(QStringLiteral("Ver(\\S+) (\\S+)"), form->RzStatusPane1->text());
    QCOMPARE(pane.size(), 2);
    const QString& version = pane[0];
    QCOMPARE(version, QString::fromLatin1(build::kVersion));
    QCOMPARE(Captures(QStringLiteral("Quillmox V(\\S+)\\nZarvelin"), form->RzTrayIcon1->toolTip()),
             QStringList{version});
    QCOMPARE(QCoreApplication::applicationVersion(), version);
    // The change log's newest entry is this version, of the date the status bar gives.
    QCOMPARE(Captures(QStringLiteral("(\\S+) - Quillmox V(\\S+)"), NewestChangeLogHeading(form->RzListBox1)),
             (QStringList{pane[1], version}));

    const QString caption = QStringLiteral("Quillmox(\\S+) 提醒您");
    {
      ModalAnswerer answerer(quillmox::testing::AcceptDialog);
      testing::Control<QLineEdit>(*form, "Edit49")->clear();
      QTest::mouseClick(testing::Control<QPushButton>(*form, "Button280"), Qt::LeftButton);  // a notice: no save name
      QCOMPARE(answerer.titles.size(), 1);
      QCOMPARE(Captures(caption, answerer.titles[0]), QStringList{version});
    }
    {
      ModalAnswerer answerer(quillmox::testing::RejectDialog);
      QVERIFY(form->ListView139->rowCount() > 0);
      form->ListView139->selectRow(0);
      form->D1Click();  // a confirmation, refused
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
    QVERIFY(!UpdateOffered(dir.path(), shell, settings));
    QVERIFY(!server.Requests().empty());
    server.SetBytes("Ravelkin.txt", version.toStdString() + ".1" + rest);
    QVERIFY(UpdateOffered(dir.path(), shell, settings));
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
