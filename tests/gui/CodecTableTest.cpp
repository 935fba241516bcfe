// The window's conversion menu and `quillmox-cli convert` offer the codecs of the one codec table:
// the menu's conversion items and the command's list of codecs are read from the running front
// ends, and every codec of the menu gives the same result on the command line.
#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include "GuiTestSupport.h"
#include "core/crypto/CodecTable.h"
#include "gui/app/MainForm.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/text/ResultPanes.h"

using namespace quillmox;
using quillmox::testing::ModalAnswerer;

namespace {

QString FromView(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

struct CliRun {
  int exitCode = -1;
  QString output;  // standard output, UTF-8
};

CliRun RunCli(const QStringList& args, const QString& input = {}) {
  QProcess process;
  process.start(QProcessEnvironment::systemEnvironment().value(QStringLiteral("QUILLMOX_CLI")), args);
  if (!process.waitForStarted(10000)) return {};
  process.write(input.toUtf8());
  process.closeWriteChannel();
  if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit) return {};
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput())};
}

// The names of the CODEC section of the command's help, in their order.
QStringList CliCodecNames() {
  const CliRun help = RunCli({QStringLiteral("convert"), QStringLiteral("--help")});
  QStringList names;
  bool inSection = false;
  for (const QString& line : help.output.split(u'\n')) {
    if (line == QStringLiteral("CODEC:")) {
      inSection = true;
    } else if (inSection && line.isEmpty()) {
      break;
    } else if (inSection) {
      names << line.section(u' ', 2, 2);
    }
  }
  return names;
}

// A text as a pane shows it: the panes keep their own line breaks.
QString AsPaneShows(const QString& text) {
  QPlainTextEdit pane;
  pane.setPlainText(text);
  return pane.toPlainText();
}

}  // namespace

class CodecTableTest : public QObject {
  Q_OBJECT

 private slots:
  void bothFrontEndsOfferTheCodecsOfTheTable() {
    QStringList tableItems, tableCliNames, menuCliNames;
    for (const crypto::TCodec& codec : crypto::CodecTable()) {
      tableCliNames << FromView(codec.CliName);
      if (codec.MenuItem.empty()) continue;
      tableItems << FromView(codec.MenuItem);
      menuCliNames << FromView(codec.CliName);
    }

    quillmox::testing::TTestWindow window;
    window.Open();
    auto* panes = window.Control<gui::TResultPanes>("ResultPanes");
    gui::TTextPane* left = window.Log();
    auto* right = window.Control<gui::TTextPane>("Memo41");
    // The window: the conversion items stand between the timestamp items' separator and the symbol table.
    QStringList menuItems;
    const QList<QAction*> actions = window.Control<QMenu>("PopupMemoB")->actions();
    const qsizetype first = actions.indexOf(window.Control<QAction>("N14")) + 1;
    const qsizetype last = actions.indexOf(window.Control<QAction>("N101"));
    QVERIFY(first > 0 && last > first);
    for (qsizetype i = first; i < last; ++i) menuItems << actions[i]->objectName();
    QCOMPARE(menuItems, tableItems);

    // The command line: every codec of the table, those of the menu among them.
    QCOMPARE(CliCodecNames(), tableCliNames);
    for (const QString& name : menuCliNames) QVERIFY2(tableCliNames.contains(name), qPrintable(name));

    // Each menu codec gives what the command line gives for the same text, or fails where it fails.
    const QStringList samples = {QStringLiteral("中文 a+b%41&#20013;\\u4e2d&amp;lt;"),
                                 QStringLiteral("4gfOYn7s5r2mGWQkbVWKoQ=="), QStringLiteral("100%")};
    const QString untouched = QStringLiteral("untouched");
    for (qsizetype i = 0; i < menuItems.size(); ++i) {
      for (const QString& sample : samples) {
        const QString what = menuItems[i] + " / " + menuCliNames[i] + " on " + sample;
        const CliRun cli = RunCli({QStringLiteral("convert"), menuCliNames[i]}, sample);
        QVERIFY2(cli.exitCode == 0 || cli.exitCode == 1, qPrintable(what));
        left->setPlainText(sample);
        right->setPlainText(untouched);
        panes->PopupMemoBPopup(left);
        ModalAnswerer answerer(quillmox::testing::AcceptDialog);
        actions[first + i]->trigger();
        if (cli.exitCode == 0) {
          QVERIFY2(answerer.titles.isEmpty(), qPrintable(what));
          QCOMPARE(right->toPlainText(), AsPaneShows(cli.output));
        } else {
          QVERIFY2(answerer.titles.size() == 1, qPrintable(what));
          QCOMPARE(right->toPlainText(), untouched);
        }
      }
    }
  }
};

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  CodecTableTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "CodecTableTest.moc"
