// The status bar's progress text at known points, the rate it is built from, and the slicing of
// long log entries on their way to the window.
#include <QTest>
#include <vector>

#include "gui/request/RunLogQueue.h"
#include "gui/request/RunProgress.h"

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
};

int main(int argc, char** argv) {
  RunProgressTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "RunProgressTest.moc"
