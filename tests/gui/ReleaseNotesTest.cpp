// The release notes of the update window from a local server: what is shown of notes of every size,
// and how long the window's thread is kept from its events while they arrive.
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "GuiTestSupport.h"
#include "core/text/AnsiText.h"
#include "gui/app/QuillmoxApplication.h"
#include "gui/update/UpMainU.h"
#include "support/LocalHttpServer.h"
#include "support/TempDir.h"

using namespace quillmox;

namespace {

const QString kDashes = QString(54, QLatin1Char('-'));
constexpr std::size_t kShownBytes = std::size_t{1} << 20;

// GBK lines of the given line end, repeated to at least `bytes` bytes.
std::string RepeatedNotes(std::size_t bytes, const char* lineEnd) {
  const std::string line = text::Utf8ToAnsi("修正：Quillmox 的请求头在重定向后保持不变") + lineEnd;
  std::string notes;
  notes.reserve(bytes + line.size());
  while (notes.size() < bytes) notes += line;
  return notes;
}

// What the window shows of these notes, worked out here from the UTF-8 of the text: every line
// end a LF.
QString Shown(const std::string& ansi) {
  const std::string utf8 = text::AnsiToUtf8(ansi);
  std::string plain;
  plain.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\r') {
      plain += '\n';
      if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
    } else {
      plain += utf8[i];
    }
  }
  return QString::fromStdString(plain);
}

// The longest time between two ticks of a timer of the window's thread while it lives.
class TStallMeter {
 public:
  TStallMeter() {
    clock_.start();
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.elapsed();
      longest_ = std::max(longest_, now - last_);
      last_ = now;
      ++ticks_;
    });
    timer_.start(5);
  }
  qint64 LongestMs() const { return longest_; }
  int Ticks() const { return ticks_; }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
  int ticks_ = 0;
};

}  // namespace

class ReleaseNotesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<testing::TLocalHttpServer> server_;
  std::unique_ptr<testing::TempDir> dir_;

  // Opens the update window over notes of these bytes and waits until they are in.
  gui::TUpMain* OpenWindow(const std::string& notes) {
    server_->SetBytes("Tarnwick.txt", notes);
    update::TUpdateSettings settings{.InfoUrl = server_->Url("/bytes/Ravelkin.txt"),
                                     .NotesUrl = server_->Url("/bytes/Tarnwick.txt"),
                                     .HomeUrl = "https://quillmox.example.com/",
                                     .Marker = "QMX",
                                     .PublicKeyHex = std::string(64, '0'),
                                     .FtpPort = 21};
    gui::TUpMain* window = gui::TUpMain::Open(
        gui::TUpMainOptions{.Info = {"2.3.0", "http://127.0.0.1:9/main", "http://127.0.0.1:9/backup", "Quillmox-2.3.0"},
                            .Settings = std::move(settings),
                            .ProgramDirectory = dir_->path(),
                            .Shell = {},
                            .EndApplication = [] {},
                            .State = std::make_shared<update::TDownloadState>()});
    if (!QTest::qWaitFor([window] { return window->ReleaseNotesFetched(); }, 120000)) return nullptr;
    return window;
  }

 private slots:
  void init() {
    server_ = std::make_unique<testing::TLocalHttpServer>();
    dir_ = std::make_unique<testing::TempDir>();
  }
  void cleanup() {
    if (gui::TUpMain* window = gui::TUpMain::Instance()) window->close();
    QTRY_VERIFY(gui::TUpMain::Instance() == nullptr);
    server_.reset();
  }

  // Notes up to the limit are shown whole, every line end as a line break of the pane.
  void notesUpToTheLimitAreShownWhole_data() {
    QTest::addColumn<QByteArray>("notes");
    const std::string atLimit = RepeatedNotes(kShownBytes, "\r\n").substr(0, kShownBytes);
    QTest::newRow("CR LF") << QByteArray::fromStdString(RepeatedNotes(4000, "\r\n"));
    QTest::newRow("lone CR and LF") << QByteArray::fromStdString(RepeatedNotes(4000, "\r") + RepeatedNotes(4000, "\n"));
    QTest::newRow("exactly at the limit") << QByteArray::fromStdString(atLimit);
  }
  void notesUpToTheLimitAreShownWhole() {
    QFETCH(QByteArray, notes);
    gui::TUpMain* window = OpenWindow(notes.toStdString());
    QVERIFY(window);
    QCOMPARE(window->Memo1->toPlainText(), kDashes + "\n" + Shown(notes.toStdString()));
    QVERIFY(window->Button1->isEnabled());
    QVERIFY(window->RadioButton1->isEnabled());
  }

  // Larger notes show their first MiB, cut at a character's end, after a line that says so; the
  // window goes on as with any notes.
  void largeNotesShowTheirFirstMebibyteAndSaySo_data() {
    QTest::addColumn<int>("megabytes");
    QTest::addColumn<QString>("sizeText");
    QTest::newRow("just past the limit") << 1 << "1.0";
    QTest::newRow("100 MB") << 100 << "100.0";
  }
  void largeNotesShowTheirFirstMebibyteAndSaySo() {
    QFETCH(int, megabytes);
    QFETCH(QString, sizeText);
    const QString notice = QStringLiteral("更新说明过大（%1 MB），这里只显示前 1 MB，全文请到官网查看。").arg(sizeText);
    // Lines up to one byte short of the limit, then a two-byte character across it.
    std::string notes = RepeatedNotes(kShownBytes - 100, "\r\n");
    notes.append(kShownBytes - 1 - notes.size(), '-');
    notes += text::Utf8ToAnsi("更");
    const std::size_t total = static_cast<std::size_t>(megabytes) << 20;
    if (notes.size() < total) notes += RepeatedNotes(total - notes.size(), "\r\n");
    const TStallMeter meter;
    gui::TUpMain* window = OpenWindow(notes);
    QVERIFY(window);
    // A tick after the notes went into the pane ends the measurement.
    const int ticks = meter.Ticks();
    QTRY_VERIFY(meter.Ticks() > ticks);
    qInfo("%d MB of notes: the window's thread was at most %lld ms without its events", megabytes,
          static_cast<long long>(meter.LongestMs()));
    const QString text = window->Memo1->toPlainText();
    QCOMPARE(text.left(kDashes.size() + 1 + notice.size() + 1), kDashes + "\n" + notice + "\n");
    QCOMPARE(text.mid(kDashes.size() + 1 + notice.size() + 1), Shown(notes.substr(0, kShownBytes - 1)));
    QVERIFY(window->Button1->isEnabled());
    QVERIFY(window->RadioButton3->isEnabled());
  }
};

int main(int argc, char** argv) {
  gui::TQuillmoxApplication application(argc, argv);
  ReleaseNotesTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "ReleaseNotesTest.moc"
