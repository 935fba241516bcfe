// The text pane's parts below the widget, each against a plain reference: the lines of the text
// against one QString edited alike, rows against wrapping whole lines, the threaded search against a
// greedy scan, and the sliced conversions against converting in one piece.
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <random>

#include "core/text/AnsiText.h"
#include "gui/app/AnsiQt.h"
#include "gui/pane/LineStarts.h"
#include "gui/pane/PaneLayout.h"
#include "gui/pane/PaneSearch.h"
#include "gui/pane/PaneText.h"
#include "gui/text/PaneConversion.h"

using namespace quillmox;
using gui::TPaneLayout;
using gui::TPaneText;

namespace {

// What the pane's text must be: the plain text with every CR LF, lone CR and U+2029 as '\n'.
QString Reference(const QString& raw) {
  // The pair has to go first. Replacing lone CRs before it would turn "a\r\nb" into "a\n\nb", one
  // break too many.
  QString out = raw;
  out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  out.replace(u'\r', u'\n');
  out.replace(QChar(0x2029), u'\n');
  return out;
}

// Checks sizes, line bounds and both ways of reading the text. A line's end leaves out its break:
// "ab\ncd" has the starts 0 and 3 and the ends 2 and 5. An empty text still counts as one line,
// from 0 to 0. Callers absorb whatever is queued before they compare.
void CompareLines(const TPaneText& text, const QString& expected) {
  QCOMPARE(text.Size(), expected.size());
  QCOMPARE(text.ToPlainText(), expected);
  const QStringList lines = expected.split(u'\n');
  QCOMPARE(text.LineCount(), lines.size());
  qint64 start = 0;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QCOMPARE(text.LineStart(i), start);
    QCOMPARE(text.LineEnd(i), start + lines[i].size());
    start += lines[i].size() + 1;
  }
  // A snapshot is read by its own call, so it is compared separately from ToPlainText.
  QCOMPARE(text.Snapshot().Text(0, text.Size()), expected);
}

QString RandomText(std::mt19937& random, int length) {
  // A third of the characters are breaks of some kind, so CR LF pairs, lone CRs and empty lines
  // turn up often even in short texts.
  static const char16_t alphabet[] = {u'a', u'b', u' ', u'\n', u'\r', u'中', 0x2029, u'\t', u'Z'};
  QString out;
  for (int i = 0; i < length; ++i) out += QChar(alphabet[random() % std::size(alphabet)]);
  return out;
}

// Every match start, each search resuming after the match before it.
std::vector<qint64> GreedyMatches(const QString& text, const QString& needle, Qt::CaseSensitivity sensitivity) {
  std::vector<qint64> found;
  // Matches do not overlap: "aa" in "aaaa" is found at 0 and 2, not at 1. The needle must not be
  // empty, or the search would never move on.
  for (qsizetype at = text.indexOf(needle, 0, sensitivity); at >= 0;
       at = text.indexOf(needle, at + needle.size(), sensitivity)) {
    found.push_back(at);
  }
  return found;
}

}  // namespace

class PaneTextTest : public QObject {
  Q_OBJECT

 private slots:
  void lineBreaksAreReadAsTheEditorsReadThem() {
    // Each case lists the appends and the text they must give. The literal with U+2029 is written
    // in two parts because a hex escape takes in every hex digit after it and would swallow the
    // 'b'.
    const struct {
      std::vector<const char*> appends;
      const char* text;
    } cases[] = {
        {{"a\r\nb"}, "a\nb"},
        {{"a\rb"}, "a\nb"},
        {{"a\r\n\r\nb"}, "a\n\nb"},
        {{"a\r", "\nb"}, "a\n\nb"},  // two appends, two breaks, as two insertions make
        {{"a\xE2\x80\xA9"
          "b"},
         "a\nb"},
        {{"", "x", ""}, "x"},
        {{"\n"}, "\n"},
    };
    for (const auto& c : cases) {
      TPaneText text;
      for (const char* part : c.appends) text.Append(QString::fromUtf8(part));
      // One character a slice: a CR LF pair is never read apart.
      while (text.HasQueued()) text.Absorb(1);
      CompareLines(text, QString::fromUtf8(c.text));
    }
    // The last sample is a lone CR, a CR LF and a lone LF, so it must give three breaks.
    // Normalising in place and returning a normalised string are held to the same result.
    for (const QString& raw : {QString("a\r\nb\rc\xE2\x80\xA9"), QString("no breaks"), QString("\r\r\n\n")}) {
      QString inPlace = raw;
      gui::NormalizeBreaks(inPlace);
      QCOMPARE(inPlace, Reference(raw));
      QCOMPARE(gui::NormalizedBreaks(raw), Reference(raw));
    }
  }

  void appendsAndEditsKeepTheLinesOfAPlainText() {
    std::mt19937 random(16);
    for (int round = 0; round < 40; ++round) {
      TPaneText text;
      QString expected;
      for (int step = 0; step < 60; ++step) {
        // Half of the steps append and half replace a range, on average.
        const int kind = static_cast<int>(random() % 4);
        if (kind < 2) {
          // Large texts are kept as pieces of their own, small ones copied together.
          const int length = random() % 3 == 0
                                 ? static_cast<int>(gui::kOwnPieceChars + static_cast<qint64>(random() % 3000))
                                 : static_cast<int>(random() % 40);
          const QString part = RandomText(random, length);
          text.Append(part);
          // Each part is normalised by itself before it is joined. A part ending in CR followed by
          // one starting with LF makes two breaks, which normalising the joined text would merge
          // into one.
          expected += Reference(part);
          while (text.HasQueued()) text.Absorb(static_cast<qint64>(1 + random() % 5000));
        } else {
          // The start may equal the size, which inserts at the end, and the range or the new text
          // may be empty, so pure insertions, pure deletions and edits that change nothing occur
          // as well.
          const auto from = static_cast<qint64>(random() % (expected.size() + 1));
          const qint64 to = from + static_cast<qint64>(random() % (expected.size() - from + 1));
          const QString part = RandomText(random, static_cast<int>(random() % 30));
          const TPaneText::TChange change = text.Replace(from, to, part);
          const QString inserted = Reference(part);
          // The change is counted in normalised characters, so a CR LF in the new text counts
          // once. FirstLine is the number of breaks before the edit. InsertedLines is one more
          // than the breaks put in: "x\ny" gives 2, and a plain deletion gives 1, for the line the
          // edit lies in.
          QCOMPARE(change.Inserted, inserted.size());
          QCOMPARE(change.Removed, to - from);
          QCOMPARE(change.FirstLine, static_cast<qint64>(expected.left(from).count(u'\n')));
          QCOMPARE(change.InsertedLines, static_cast<qint64>(inserted.count(u'\n')) + 1);
          expected.replace(from, to - from, inserted);
        }
        // Comparing everything is slow, so it is done at every tenth step; the random probes below
        // cover the steps between.
        if (step % 10 == 0) CompareLines(text, expected);
        for (int probe = 0; probe < 5 && !expected.isEmpty(); ++probe) {
          const auto at = static_cast<qint64>(random() % expected.size());
          QCOMPARE(text.At(at), expected[at].unicode());
          QCOMPARE(text.LineOf(at), static_cast<qint64>(expected.left(at).count(u'\n')));
          // The end may equal the start, so empty views are checked too.
          const qint64 to = at + static_cast<qint64>(random() % (expected.size() - at + 1));
          QString scratch;
          QCOMPARE(text.View(at, to, scratch).toString(), expected.mid(at, to - at));
        }
      }
      CompareLines(text, expected);
    }
  }

  // The compact line index against a plain array edited alike, across many blocks and with starts
  // further apart than 32 bits reach.
  void lineStartsReadAsAPlainArray() {
    std::mt19937 random(29);
    gui::TLineStarts starts;
    std::vector<qint64> plain{0};
    const auto compare = [&] {
      QCOMPARE(starts.Size(), plain.size());
      for (std::size_t i = 0; i < plain.size(); ++i) QCOMPARE(starts.At(i), plain[i]);
      for (int probe = 0; probe < 200; ++probe) {
        const qint64 at = static_cast<qint64>(random() % static_cast<std::uint64_t>(plain.back() + 10));
        const auto expected =
            static_cast<std::size_t>(std::upper_bound(plain.begin(), plain.end(), at) - plain.begin());
        QCOMPARE(starts.UpperBound(at), expected);
      }
    };
    const auto grow = [&](std::size_t count, qint64 gapLimit) {
      std::vector<qint64> more;
      for (std::size_t i = 0; i < count; ++i) {
        more.push_back((more.empty() ? plain.back() : more.back()) + 1 + static_cast<qint64>(random() % gapLimit));
      }
      starts.Append(more);
      plain.insert(plain.end(), more.begin(), more.end());
    };
    grow(3 * gui::kLineStartsBlock + 123, 80);
    compare();
    for (int edit = 0; edit < 60; ++edit) {
      // Starts [first, last) give way to new ones between their neighbours, the rest moving by delta.
      const std::size_t first = 1 + random() % (plain.size() - 1);
      const std::size_t last =
          first + random() % std::min<std::size_t>(plain.size() - first + 1, 2 * gui::kLineStartsBlock);
      const qint64 low = plain[first - 1];
      const qint64 delta = static_cast<qint64>(random() % 2000) - 500;
      const qint64 high = last < plain.size() ? plain[last] + delta : low + 100000;
      if (high <= low) continue;
      const std::size_t wanted = random() % 3000;
      std::vector<qint64> inserted;
      for (qint64 at = low + 1; at < high && inserted.size() < wanted; at += 1 + static_cast<qint64>(random() % 10)) {
        inserted.push_back(at);
      }
      starts.Splice(first, last, inserted, delta);
      std::vector<qint64> tail(plain.begin() + static_cast<std::ptrdiff_t>(last), plain.end());
      for (qint64& t : tail) t += delta;
      plain.resize(first);
      plain.insert(plain.end(), inserted.begin(), inserted.end());
      plain.insert(plain.end(), tail.begin(), tail.end());
      if (edit % 10 == 0) compare();
      if (edit == 30) grow(5000, qint64{3} << 31);  // lines of several GB
    }
    compare();
    starts.Reset();
    QCOMPARE(starts.Size(), std::size_t{1});
    QCOMPARE(starts.UpperBound(5), std::size_t{1});
  }

  void aHugeTextIsTakenWithoutACopy() {
    QString huge(qsizetype{3} * 1024 * 1024, u'x');
    // constData does not detach the string, so this is the address of the buffer the append can
    // share.
    const QChar* data = huge.constData();
    TPaneText text;
    text.Append(huge);
    while (text.HasQueued()) text.Absorb(1 << 20);
    QString scratch;
    // The view points at the very buffer that was appended and the scratch string stays null, so
    // neither taking the 3 Mi characters in slices nor reading them back copied them.
    QCOMPARE(text.View(0, huge.size(), scratch).data(), data);
    QVERIFY(scratch.isNull());
  }

  void rowTreeSumsAsAPlainArray() {
    std::mt19937 random(7);
    std::vector<std::uint32_t> rows(1000);
    for (auto& r : rows) r = 1 + random() % 9;
    gui::TRowTree tree;
    // 600 lines are built in one go and 400 are pushed one at a time, so both ways of filling the
    // tree feed the same sums.
    tree.Build(std::vector<std::uint32_t>(rows.begin(), rows.begin() + 600));
    for (std::size_t i = 600; i < rows.size(); ++i) tree.PushBack(rows[i]);
    for (int change = 0; change < 200; ++change) {
      const std::size_t line = random() % rows.size();
      // The change is -2 to 2, raised by 3 for lines with fewer than 3 rows. A count of 1 becomes
      // at least 2 and a count of 3 at least 1, so no line drops to zero rows, where Find could
      // not return it.
      const qint64 delta = static_cast<qint64>(random() % 5) - 2 + (rows[line] < 3 ? 3 : 0);
      rows[line] = static_cast<std::uint32_t>(rows[line] + delta);
      tree.Add(line, delta);
    }
    qint64 prefix = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      QCOMPARE(tree.Prefix(i), prefix);
      for (qint64 r = prefix; r < prefix + rows[i]; ++r) QCOMPARE(tree.Find(r), i);
      prefix += rows[i];
    }
    // The line pushed after the cut takes index 500, so its prefix must hold the first 500 counts
    // and the new 4, with nothing left of the lines cut off.
    tree.Truncate(500);
    tree.PushBack(4);
    qint64 first500 = 0;
    for (std::size_t i = 0; i < 500; ++i) first500 += rows[i];
    QCOMPARE(tree.Prefix(501), first500 + 4);
  }

  void wrappingBreaksAtBlanksBesideWideCharactersOrAnywhere() {
    QFont font;
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei")});
    font.setPixelSize(12);
    gui::TAdvances advances(font);
    // The widths below are built from measured advances and not from pixels, so the cases do not
    // depend on the exact metrics of the font.
    const qreal x = advances.Of(u'x');
    const qreal wide = advances.Of(u'中');
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two units
    const qreal pairWidth = advances.OfPair(pair[0].unicode(), pair[1].unicode());
    QVERIFY(pairWidth > 0);
    // A start is the index of the first code unit of a row. "xxx x" would fit into 5 advances, yet
    // the second row starts at 4, after the blank, so that the word stays whole. A width of one
    // and a half pairs holds one pair, and each pair takes two units, hence 0, 2 and 4.
    const struct {
      QString text;
      qreal width;
      std::vector<qint32> starts;
    } cases[] = {
        {QStringLiteral("xxx xxx"), 5 * x, {0, 4}},         // at the blank
        {QStringLiteral("xxxxxx"), 4 * x, {0, 4}},          // no blank: anywhere
        {QStringLiteral("xx   "), 2 * x, {0}},              // blanks hang over the edge
        {QStringLiteral("x中中中"), x + 2 * wide, {0, 3}},  // beside a wide character
        {pair + pair + pair, pairWidth * 1.5, {0, 2, 4}},   // never inside a pair
    };
    for (const auto& c : cases) QCOMPARE(gui::WrapRows(c.text, c.width, advances), c.starts);
  }

  void rowsOfAHugeLineComeSegmentBySegment() {
    QFont font;
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei")});
    font.setPixelSize(12);
    TPaneLayout layout(font);
    TPaneText text;
    QString huge;
    std::mt19937 random(3);
    // Three segments and a remainder, so the line crosses several segment edges and does not end
    // on one. About one character in seven is a blank.
    for (int i = 0; i < 3 * gui::kSegmentChars + 777; ++i)
      huge += QChar(static_cast<char16_t>(random() % 7 == 0 ? u' ' : u'a' + random() % 26));
    // Short lines on both sides show that the rows of the huge line are counted correctly into its
    // neighbours. Each change that Absorb reports is handed to the layout at once, to keep the two
    // in step.
    text.Append(QStringLiteral("first line\n") + huge + QStringLiteral("\nlast"));
    while (text.HasQueued()) layout.Apply(text, text.Absorb(1 << 16));
    layout.SetWidth(300, text);
    // Walking every row gives the text back, row by row, each no wider than the pane.
    TPaneLayout::TRow row = layout.RowAt(text, 0);
    QString joined;
    qint64 index = 0;
    for (;;) {
      QCOMPARE(layout.IndexOf(row), index);
      // Looking up a row's own start must give that row and not the one before it, although the
      // two meet at this position.
      QCOMPARE(layout.RowAt(text, row.Start).Start, row.Start);
      const QString shown = text.Text(row.Start, row.End);
      joined += shown;
      // Blanks may hang over the edge, so they are trimmed before the row is measured against the
      // width.
      QVERIFY(gui::CountRows(shown.trimmed(), 300, layout.Advances()) == 1);
      if (row.LastOfLine) joined += u'\n';
      ++index;
      if (!layout.Next(text, row)) break;
    }
    // The walk adds a break after each line, the last one included, so the joined text has one
    // more than the original.
    QCOMPARE(joined, text.ToPlainText() + u'\n');
    // Compared after the walk, when each row has been visited and estimates have given way to
    // measured counts.
    QCOMPARE(layout.TotalRows(), index);
    // And backwards, row for row.
    qint64 back = 0;
    for (TPaneLayout::TRow last = layout.RowAt(text, text.Size()); layout.Previous(text, last);) ++back;
    // Stepping back from the last row to the first takes one step fewer than there are rows.
    QCOMPARE(back, index - 1);
    for (qint64 i = 0; i < index; i += 97) QCOMPARE(layout.IndexOf(layout.RowAtIndex(text, i)), i);

    // A narrower pane: every row is estimated again, and measured in the background to the same end.
    layout.SetWidth(200, text);
    // Each call works up to a deadline of 1 ms and returns true while there is more to measure, so
    // the loop ends when nothing is left.
    while (layout.MeasureSome(text, std::chrono::steady_clock::now() + std::chrono::milliseconds(1))) {
    }
    qint64 rows = 0;
    // The counter goes up once for each successful step. The step that fails at the last row
    // leaves the loop before counting, hence the 1 added below.
    for (TPaneLayout::TRow walk = layout.RowAt(text, 0);; ++rows) {
      if (!layout.Next(text, walk)) break;
    }
    QCOMPARE(layout.TotalRows(), rows + 1);
  }

  void searchFindsWhatAGreedyScanFinds() {
    // Runs of 'a' across the slices the threads search, so matches cross their edges.
    std::mt19937 random(5);
    QString raw;
    while (raw.size() < qsizetype{9} * 1024 * 1024) {
      // In a run of 'a' the matches depend on where the scan began: in "aaaaa", "aa" is found at 0
      // and 2, but at 1 and 3 for a scan that starts one unit late. A slice therefore cannot be
      // searched without regard to the one before it.
      raw += QString(static_cast<qsizetype>(1 + random() % 4000), u'a');
      raw += random() % 2 ? QStringLiteral("Ab") : QStringLiteral("\n");
    }
    TPaneText text;
    text.Append(raw);
    while (text.HasQueued()) text.Absorb(1 << 22);
    const QString plain = text.ToPlainText();
    // Each 'b' in the text follows a capital 'A', so "ab" has no match when case counts and one
    // for each "Ab" when it does not. "zz" is never there and checks the empty result.
    for (const auto& [needle, sensitivity] :
         std::initializer_list<std::pair<QString, Qt::CaseSensitivity>>{{QStringLiteral("aa"), Qt::CaseSensitive},
                                                                        {QStringLiteral("aaa"), Qt::CaseSensitive},
                                                                        {QStringLiteral("ab"), Qt::CaseSensitive},
                                                                        {QStringLiteral("ab"), Qt::CaseInsensitive},
                                                                        {QStringLiteral("zz"), Qt::CaseInsensitive}}) {
      gui::TPaneSearch search;
      QSignalSpy updated(&search, &gui::TPaneSearch::Updated);
      search.Start(text.Snapshot(), needle, sensitivity);
      // The search runs in the background; polling keeps the event loop going until it has
      // finished.
      QTRY_VERIFY_WITH_TIMEOUT(!search.Running(), 20000);
      const std::vector<qint64> expected = GreedyMatches(plain, needle, sensitivity);
      QCOMPARE(search.Count(), static_cast<qint64>(expected.size()));
      // Positions are kept up to a bound ("aa" here has more matches), counted beyond it.
      const std::vector<qint64>& positions = search.Positions();
      // The kept positions are the first ones in text order, so they are compared with the
      // beginning of the expected list.
      QCOMPARE(positions.size(), std::min(expected.size(), gui::TPaneSearch::kKeptMatches));
      QVERIFY(std::equal(positions.begin(), positions.end(), expected.begin()));
    }

    // A text that grows is searched in the part that came, including a match across the old end.
    gui::TPaneSearch search;
    search.Start(text.Snapshot(), QStringLiteral("bXY"), Qt::CaseSensitive);
    QTRY_VERIFY_WITH_TIMEOUT(!search.Running(), 20000);
    const qint64 before = search.Count();
    // One match is appended whole. The leading "XY" completes another if the old text ends in 'b',
    // so the extended search has to look back by up to two units, the needle's length less one.
    text.Append(QStringLiteral("XY and bXY"));
    while (text.HasQueued()) text.Absorb(1 << 20);
    search.Extend(text.Snapshot());
    QTRY_VERIFY_WITH_TIMEOUT(!search.Running(), 20000);
    const std::vector<qint64> expected = GreedyMatches(text.ToPlainText(), QStringLiteral("bXY"), Qt::CaseSensitive);
    QCOMPARE(search.Count(), static_cast<qint64>(expected.size()));
    QVERIFY(search.Count() >= before + 1);
    QVERIFY(search.Positions() == expected);
    // The appended match makes sure the expected list is not empty, so its first and last entries
    // exist. The old text has no 'x' in either case, so ignoring case finds the same first match.
    QCOMPARE(gui::FindLastInSnapshot(text.Snapshot(), QStringLiteral("bXY"), Qt::CaseSensitive, text.Size()),
             expected.back());
    QCOMPARE(gui::FindInSnapshot(text.Snapshot(), QStringLiteral("bxy"), Qt::CaseInsensitive, 0, text.Size()),
             expected.front());
  }

  void slicedConversionsEqualWholeOnes() {
    std::mt19937 random(9);
    // Lead bytes next to bytes that cannot follow them, the euro byte, plain ASCII.
    const std::string pieces[] = {"\xD6\xD0", "\x81", "\x0A", "\x80", "\xFF", "a", "\x81\x7F", "\xFE\xFE", "\xA1"};
    for (int round = 0; round < 300; ++round) {
      std::string ansi;
      // Pieces are joined at random, so a lead byte may meet a byte that was not meant to follow
      // it, and the end may fall inside a character.
      for (int i = 0; i < 30; ++i) ansi += pieces[random() % std::size(pieces)];
      const std::u16string whole = text::AnsiToUnicode(ansi);
      // QChar and char16_t have the same size and layout, so the converted units are read in
      // place.
      const QString expected(reinterpret_cast<const QChar*>(whole.data()), static_cast<qsizetype>(whole.size()));
      // Slices of 1 to 7 bytes often end between the two bytes of a character, which must still be
      // read as one.
      QCOMPARE(gui::FromAnsiInSlices(ansi, 1 + random() % 7), expected);
    }
    // A surrogate pair at the edge of a slice is one character, so one '?'.
    TPaneText text;
    // Five units: 'a', two for the pair, then one each for 中 and 'b'. Slices of 1 and 2 end
    // between the halves of the pair; converting each half alone would give two question marks.
    const QString unicode = QStringLiteral("a") + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("中b");
    text.Append(unicode);
    while (text.HasQueued()) text.Absorb(100);
    for (qint64 slice : {1, 2, 3, 100}) {
      QCOMPARE(gui::ToAnsiInSlices(text.Snapshot(), slice, {}), gui::ToAnsi(unicode));
    }
  }
};

int main(int argc, char** argv) {
  // Fonts need a running GUI application before they can be measured; no widget is created here,
  // so QApplication is not needed.
  QGuiApplication application(argc, argv);
  PaneTextTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "PaneTextTest.moc"
