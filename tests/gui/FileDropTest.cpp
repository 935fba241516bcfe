// Files dropped on the main window: five-line reports checked against md5sum, sha1sum and zlib's
// CRC-32, directories refused with their dialog, queued drops reported in order.
#include <fcntl.h>
#include <sys/stat.h>
#include <zlib.h>

#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <memory>

#include "GuiTestSupport.h"
#include "gui/app/MainForm.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/crypto/FileDropQueue.h"
#include "support/TempDir.h"

using namespace quillmox;
using quillmox::testing::AcceptDialog;
using quillmox::testing::ModalAnswerer;
using quillmox::testing::RecordedShell;
using quillmox::testing::TempDir;
using quillmox::testing::WriteFileBytes;

namespace {

// Takes the text before the first space, since the sum tools print the digest and then the file
// name, and upper-cases it to match the window's digits. A program that fails to start gives an
// empty string, so the comparison fails rather than passing by accident.
QString Tool(const char* program, const std::filesystem::path& file) {
  QProcess process;
  process.start(QString::fromLatin1(program), {QString::fromStdString(file.string())});
  process.waitForFinished(30000);
  return QString::fromLatin1(process.readAllStandardOutput()).section(' ', 0, 0).toUpper();
}

// Pads to eight digits, so a checksum with leading zeros keeps its width; empty input gives
// 00000000.
QString ZlibCrc32(const std::string& bytes) {
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
  return QString::asprintf("%08lX", crc);
}

// The date line that quillmox-cli hash prints for the file, without its label.
QString CommandLineDate(const std::filesystem::path& file) {
  QProcess process;
  process.start(QStringLiteral(QUILLMOX_CLI), {"hash", QString::fromStdString(file.string())});
  process.waitForFinished(30000);
  for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n')) {
    // The label is three characters long, its full-width colon included, so mid(3) leaves just the
    // date.
    if (line.startsWith(QStringLiteral("日期："))) return line.mid(3);
  }
  // A readable placeholder, so that a missing date line shows up as such in the failed comparison.
  return QStringLiteral("<no date line>");
}

// The first entry sets the access time and the second the modification time. A failing QCOMPARE
// here records the failure but returns from this helper only, not from the calling case.
void SetModified(const std::filesystem::path& file, time_t seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  QCOMPARE(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

}  // namespace

// Each case gets a new window from init(), drops files on it through Drop() and reads the report
// back from the log pane. The expected values come from outside the window: the system's sum
// tools, zlib and the command-line program.
class FileDropTest : public QObject {
  Q_OBJECT

  TempDir dir_;
  // Kept apart from dir_, which is handed to the form. Both directories last for all cases, so
  // each case uses file names of its own.
  TempDir files_;
  RecordedShell shell_;
  std::unique_ptr<gui::TMainForm> form_;

  // Drops the names as the desktop does, over the left pane; the window takes them, not the pane.
  void Drop(const std::vector<std::filesystem::path>& names, bool wait = true) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const auto& name : names) urls << QUrl::fromLocalFile(QString::fromStdString(name.string()));
    mime.setUrls(urls);
    QWidget* target = form_->Log()->viewport();
    const QPointF at(20, 20);
    // The enter event has to come first: Qt hands the drop to the widget that accepted the enter.
    // Both events only point to mime, which outlives them because sendEvent returns after
    // delivery.
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());
    // Waiting runs the event loop until the window is no longer busy. With wait false the call
    // returns at once, so a case can act while hashing is still going on.
    if (wait) QTRY_VERIFY_WITH_TIMEOUT(!form_->FileHashingBusy(), 20000);
  }

  QStringList Lines() const { return form_->Log()->toPlainText().split('\n'); }

  QStringList ExpectedReport(const std::filesystem::path& file, const std::string& bytes, const QString& date) {
    return {"文件：" + QString::fromStdString(file.string()), "日期：" + date, "MD5：" + Tool("md5sum", file),
            "SHA1：" + Tool("sha1sum", file), "CRC32：" + ZlibCrc32(bytes)};
  }

 private slots:
  void init() {
    form_ = quillmox::testing::NewTestForm(dir_.path(), shell_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() { form_.reset(); }

  void aTenByteFileGivesFiveLines() {
    const auto file = files_ / "ten bytes.bin";
    const std::string bytes = "0123456789";
    WriteFileBytes(file, bytes);
    SetModified(file, 1545024000);  // 2018-12-17 13:20:00 in UTC+8
    // Earlier text in the pane, so the exact comparison below also shows that a report replaces
    // the content instead of being added to it.
    form_->Log()->setPlainText("the request log");
    Drop({file});
    // One formatter for the window and the command line; in this locale it reads so.
    QCOMPARE(CommandLineDate(file), QString("12/17/18 13:20:00"));
    QCOMPARE(Lines(), ExpectedReport(file, bytes, CommandLineDate(file)));
    // Label plus hex digits: "MD5：" is 4 characters and the digest 32. The next two lines count
    // the same way, 5 + 40 and 6 + 8.
    QCOMPARE(Lines()[2].size(), 4 + 32);
    QCOMPARE(Lines()[3].size(), 5 + 40);
    QCOMPARE(Lines()[4].size(), 6 + 8);
  }

  void anEmptyFileHasTheDigestsOfEmptyInputAndMidnightShowsNoTime() {
    const auto file = files_ / "empty";
    WriteFileBytes(file, "");
    SetModified(file, 1544976000);  // 2018-12-17 00:00:00 in UTC+8
    Drop({file});
    // Checked against a literal as well, because the report below is compared with the command
    // line's own output and an error common to both would pass there.
    QCOMPARE(CommandLineDate(file), QString("12/17/18"));
    QCOMPARE(Lines(), (QStringList{"文件：" + QString::fromStdString(file.string()), "日期：" + CommandLineDate(file),
                                   "MD5：D41D8CD98F00B204E9800998ECF8427E",
                                   "SHA1：DA39A3EE5E6B4B0D3255BFEF95601890AFD80709", "CRC32：00000000"}));
  }

  void aDirectoryIsRefusedAndTheNextNameGoesOn() {
    const auto folder = files_ / "a folder";
    std::filesystem::create_directory(folder);
    const auto file = files_ / "after.txt";
    WriteFileBytes(file, "after the folder");
    form_->Log()->setPlainText(QString("说明：") + gui::kDropHintSentence);
    ModalAnswerer answerer(AcceptDialog);
    // The directory comes first, so a report for the file proves that the queue went on after the
    // dialog was accepted.
    Drop({folder, file});
    QCOMPARE(answerer.titles, QStringList{"Quillmox 2018"});
    QCOMPARE(answerer.texts,
             QStringList{"\"" + QString::fromStdString(folder.string()) + "\" 是目录, 无法 Hash。\r\n点击确定继续!"});
    QCOMPARE(Lines().size(), 5);
    QCOMPARE(Lines()[0], "文件：" + QString::fromStdString(file.string()));
    QCOMPARE(Lines()[3], "SHA1：" + Tool("sha1sum", file));

    // Only a directory: the pane keeps its text unless it held the hint sentence.
    form_->Log()->setPlainText("keep");
    Drop({folder});
    QCOMPARE(form_->Log()->toPlainText(), QString("keep"));
    form_->Log()->setPlainText(gui::kDropHintSentence);
    Drop({folder});
    QVERIFY(form_->Log()->toPlainText().isEmpty());
    // One dialog for each of the three drops that held the folder.
    QCOMPARE(answerer.texts.size(), 3);
  }

  void threeFilesInARowLeaveTheThirdAndAFurtherDropWaitsItsTurn() {
    QStringList reported;
    connect(form_->Log(), &gui::TTextPane::textChanged, this, [&] {
      const QString first = form_->Log()->toPlainText().section('\n', 0, 0);
      // The pane may signal several changes for one report, so a first line equal to the last one
      // recorded is skipped.
      if (first.startsWith("文件：") && (reported.isEmpty() || reported.last() != first)) reported << first;
    });
    std::vector<std::filesystem::path> names;
    for (const char* name : {"one", "two", "three", "four"}) {
      names.push_back(files_ / name);
      // Each file begins with its own name, so the four digests differ and the final MD5 check can
      // match only the fourth file.
      WriteFileBytes(names.back(), std::string(name) + std::string(std::size_t{3} * 1024 * 1024, 'x'));
    }
    // A file that cannot be opened is passed over without a word.
    const auto locked = files_ / "locked";
    WriteFileBytes(locked, "no access");
    ::chmod(locked.c_str(), 0);
    // Root can read a file even with mode 0, so the outcome is probed instead of assumed.
    const bool root = ::access(locked.c_str(), R_OK) == 0;
    Drop({names[0], names[1], names[2], locked}, false);
    // Sent without waiting for the first drop; this call then waits until both are finished.
    Drop({names[3]});
    QStringList expected;
    for (const auto& name : names) expected << "文件：" + QString::fromStdString(name.string());
    // If the file is readable after all, its report belongs between the two drops: one, two,
    // three, locked, four.
    if (root) expected.insert(3, "文件：" + QString::fromStdString(locked.string()));
    QCOMPARE(reported, expected);
    QCOMPARE(Lines()[0], expected.last());
    QCOMPARE(Lines()[2], "MD5：" + Tool("md5sum", names[3]));
  }

  void pathsLongerThan259CharactersAreUsedWhole() {
    std::filesystem::path deep = files_.path();
    // Five names of 60 characters and their separators make 305 characters before the file name is
    // added, while each single name stays short enough for common file systems.
    for (int i = 0; i < 5; ++i) deep /= std::string(60, static_cast<char>('k' + i));
    std::filesystem::create_directories(deep);
    const auto file = deep / "深处的文件.txt";
    QVERIFY(file.string().size() > 300);
    WriteFileBytes(file, "deep");
    Drop({file});
    QCOMPARE(Lines()[0], "文件：" + QString::fromStdString(file.string()));
    QCOMPARE(Lines()[4], "CRC32：" + ZlibCrc32("deep"));
  }

  void aLargeFileShowsProgressWhileTheWindowRuns() {
    const auto file = files_ / "sparse.bin";
    {
      const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
      QVERIFY(fd >= 0);
      // Extends the file without writing data: it reads as 256 MiB of zeros, enough work for
      // progress to be seen, yet takes hardly any disk space.
      QCOMPARE(::ftruncate(fd, off_t{256} * 1024 * 1024), 0);
      ::close(fd);
    }
    Drop({file}, false);
    // The status pane is updated by the window's own event loop while the hashing runs.
    QTRY_VERIFY_WITH_TIMEOUT(form_->RzStatusPane2->text().contains("%"), 20000);
    QVERIFY(form_->RzStatusPane2->text().startsWith("正在计算 sparse.bin"));
    QTRY_VERIFY_WITH_TIMEOUT(!form_->FileHashingBusy(), 30000);
    QVERIFY(form_->RzStatusPane2->text().isEmpty());
    QCOMPARE(Lines()[2], "MD5：" + Tool("md5sum", file));
  }

  void closingTheWindowDuringAHashEndsCleanly() {
    const auto file = files_ / "big.bin";
    const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    // At 1 GiB the hash should still be running when the window is destroyed; the check after the
    // drop confirms that it has begun.
    QCOMPARE(::ftruncate(fd, off_t{1024} * 1024 * 1024), 0);
    ::close(fd);
    Drop({file}, false);
    QVERIFY(form_->FileHashingBusy());
    form_.reset();  // cancels the hash and waits for its thread
  }
};

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  FileDropTest test;
  // qExec returns the number of failed cases, which becomes the exit code, so zero means success.
  // The application object is created first because widgets need it, and is destroyed last.
  return QTest::qExec(&test, argc, argv);
}

#include "FileDropTest.moc"
