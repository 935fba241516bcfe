// The status bar's progress text at known points, the rate it is built from, and the slicing of
// long log entries on their way to the window.
#include <QTest>
#include <string>
#include <vector>

#include "gui/app/AnsiQt.h"
#include "gui/pane/PaneText.h"
#include "gui/request/LogEntrySlices.h"
#include "gui/request/RunLogQueue.h"
#include "gui/request/RunProgress.h"
#include "support/GbkText.h"

using namespace quillmox;
using gui::TRunCounts;

class RunProgressTest : public QObject {
  Q_OBJECT

 private slots:
  void textAtKnownPoints_data() {
    QTest::addColumn<std::vector<TRunCounts>>("runs");
    QTest::addColumn<double>("perSecond");
    QTest::addColumn<QString>("text");
    // The count is the send under way; the time is what the sends left take at the rate.
    QTest::newRow("under way") << std::vector<TRunCounts>{{122, 2000}} << 45.0
                               << "第 123/2000 次 · 45 次/秒 · 约 0:42 后完成";
    QTest::newRow("no rate yet") << std::vector<TRunCounts>{{0, 2000}} << 0.0 << "第 1/2000 次";
    QTest::newRow("slow, over an hour") << std::vector<TRunCounts>{{10, 10000}} << 2.5
                                        << "第 11/10000 次 · 2.5 次/秒 · 约 1:06:36 后完成";
    QTest::newRow("at the last send") << std::vector<TRunCounts>{{1999, 2000}} << 400.0
                                      << "第 2000/2000 次 · 400 次/秒 · 约 0:01 后完成";
    // Runs that go on together are added up: sends under way, all sends, one rate.
    QTest::newRow("two runs") << std::vector<TRunCounts>{{122, 2000}, {2, 3}} << 50.0
                              << "第 126/2003 次 · 50 次/秒 · 约 0:38 后完成";
    // A run that has not yet counted its sends: no total and no time.
    QTest::newRow("total not known") << std::vector<TRunCounts>{{122, 2000}, {0, 0}} << 50.0 << "第 123 次 · 50 次/秒";
  }
  void textAtKnownPoints() {
    QFETCH(std::vector<TRunCounts>, runs);
    QFETCH(double, perSecond);
    QFETCH(QString, text);
    QCOMPARE(gui::RunProgressText(runs, perSecond), text);
  }

  void rateOverTheLastSeconds() {
    gui::TSendRate rate;
    rate.Add(10.0, 0);
    QCOMPARE(rate.PerSecond(), 0.0);
    rate.Add(10.1, 50);
    QCOMPARE(rate.PerSecond(), 0.0);  // a tenth of a second says too little
    rate.Add(11.0, 100);
    QCOMPARE(rate.PerSecond(), 100.0);
    // Readings older than the window drop out: the rate is that of the last seconds.
    for (int i = 1; i <= 40; ++i) rate.Add(11.0 + 0.25 * i, 100 + 10 * static_cast<std::uint64_t>(i));
    QCOMPARE(rate.PerSecond(), 40.0);
    rate.Clear();
    QCOMPARE(rate.PerSecond(), 0.0);
  }

  // Long entries reach the window in steps cut after line breaks; the pieces read as the entry.
  void longEntriesAreSlicedAfterLineBreaks() {
    const QString line(1000, u'a');
    QStringList lines;
    for (int i = 0; i < 600; ++i) lines << line;
    const QString many = lines.join(u'\n');
    const std::vector<QString> slices = gui::SliceEntry(many);
    QVERIFY(slices.size() > 1);
    QStringList joined;
    for (const QString& slice : slices) {
      QVERIFY(slice.size() <= gui::kLogSliceChars);
      QVERIFY(!slice.endsWith(u'\n'));
      joined << slice;
    }
    QCOMPARE(joined.join(u'\n'), many);
    // A single line longer than a slice stays whole; so does a short entry.
    const QString single(gui::kLogSliceChars * 2, u'b');
    QCOMPARE(gui::SliceEntry(single), std::vector<QString>{single});
    QCOMPARE(gui::SliceEntry("x\ny"), std::vector<QString>{"x\ny"});
  }

  // An ANSI entry converted a slice at a time reads as the whole entry converted at once, whatever
  // line breaks and characters meet at the cuts.
  void ansiEntriesSlicedReadAsConvertedWhole_data() {
    QTest::addColumn<QByteArray>("entry");
    const auto repeated = [](const std::string& line, std::size_t bytes) {
      std::string text;
      while (text.size() < bytes) text += line;
      return QByteArray::fromStdString(text);
    };
    const std::size_t past = static_cast<std::size_t>(gui::kLogSliceChars) * 3 + 17;
    QTest::newRow("short") << QByteArray("a\r\nb\nc\rd");
    QTest::newRow("CR LF lines") << repeated("0123456789 short line\r\n", past);
    QTest::newRow("LF lines") << repeated("0123456789 short line\n", past);
    QTest::newRow("lone CRs, CR CR LF") << repeated("one\rtwo\r\r\nthree\n", past);
    QTest::newRow("GBK text") << repeated(testing::Gbk("返回的中文内容，一行\r\n"), past);
    // A lead byte right before the line break, and a line break at the very start and end.
    QTest::newRow("lead byte before breaks") << repeated(std::string("x\x81\r\ny\xfe\n"), past);
    QTest::newRow("breaks at both ends") << QByteArray("\r\n") + repeated("z\n", past) + QByteArray("\r\n");
    QTest::newRow("one line longer than a slice")
        << repeated("a", past) + QByteArray("\r\nend") + repeated(testing::Gbk("中"), past);
    QTest::newRow("one line of several MiB") << repeated(testing::Gbk("长行中文 x") + "\x81", std::size_t{3} << 20) +
                                                    QByteArray("\r\n") + repeated("b\n", past);
    QTest::newRow("exactly a slice") << repeated("q", static_cast<std::size_t>(gui::kLogSliceChars));
  }
  void ansiEntriesSlicedReadAsConvertedWhole() {
    QFETCH(QByteArray, entry);
    const std::string ansi = entry.toStdString();
    const QString whole = gui::NormalizedBreaks(gui::FromAnsi(ansi));
    QStringList joined;
    std::size_t read = 0;
    gui::ForEachLogSlice(ansi, [&](const QString& slice, std::size_t upTo) {
      QVERIFY(upTo > read || (upTo == ansi.size() && joined.isEmpty()));
      read = upTo;
      // Only a single line may outgrow a slice.
      QVERIFY(slice.size() <= gui::kLogSliceChars || !slice.contains(u'\n'));
      joined << slice;
    });
    QCOMPARE(read, ansi.size());
    QCOMPARE(joined.join(u'\n'), whole);
    if (ansi.size() <= static_cast<std::size_t>(gui::kLogSliceChars)) QCOMPARE(joined.size(), 1);
  }

  // An entry handed over gives back its pages as it is converted: the queue still gets all of it,
  // in order, and no other entry comes between its slices.
  void ownedEntryReachesTheQueueWhole() {
    std::string big;
    while (big.size() < std::size_t{9} << 20) big += testing::Gbk("第一行内容 line\r\n");
    // A single line long enough that its own pages go back while it is converted.
    while (big.size() < std::size_t{20} << 20) big += testing::Gbk("一行");
    big += "\r\nlast";
    const QString expected = gui::NormalizedBreaks(gui::FromAnsi(big));
    gui::TRunLogQueue queue;
    std::string handed = big;
    gui::QueueLogEntry(queue, std::move(handed));
    gui::QueueLogEntry(queue, std::string_view("next"));
    QStringList items;
    while (!queue.Empty()) {
      for (const gui::TRunLogQueue::TItem& item : queue.Take(gui::TRunLogQueue::kMaxQueuedChars)) items << item.Entry;
    }
    QVERIFY(items.size() > 2);
    QCOMPARE(items.takeLast(), QStringLiteral("next"));
    QCOMPARE(items.join(u'\n'), expected);
  }
};

int main(int argc, char** argv) {
  RunProgressTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "RunProgressTest.moc"
