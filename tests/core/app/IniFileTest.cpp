/*
 * Checks how TIniFile reads, edits and replaces an INI file, byte for byte. Two tables carry most
 * of the rules: a read case writes a file and looks up one key, and a write case applies one
 * change and compares the whole file afterwards, with the inode showing whether it was replaced at
 * all. The tests after them cover missing files, listing order, long names and refused input. The
 * last two put the file under stress, with a writer process killed at random moments and with
 * readers and writers on several threads. Each test works in a temporary directory of its own.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/app/IniFile.h"
#include "support/TempDir.h"

namespace quillmox::app {
namespace {

using quillmox::testing::ReadFileBytes;
using quillmox::testing::TempDir;
using quillmox::testing::WriteFileBytes;

// The texts are raw bytes, not UTF-8, since the cases depend on double-byte characters whose
// second byte looks like an ASCII letter or a bracket.
struct ReadCase {
  const char* what;
  std::string file;
  std::string section;
  std::string key;
  std::optional<std::string> expected;  // nullopt: the key is not found
};

// GoogleTest finds this by the type's namespace. Without it a failing case would be printed as the
// raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.what; }

// A case's words as a test name: "blanks around the key" is BlanksAroundTheKey.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  bool wordStart = true;
  for (const char* c = info.param.what; *c != '\0'; ++c) {
    const bool alnum = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
    if (!alnum) {
      // Only a blank starts a new word; other signs are dropped without one, so "section's last"
      // becomes SectionsLast. GoogleTest takes only letters, digits and underscores in these
      // names, and they have to differ within a suite.
      wordStart = wordStart || *c == ' ';
      continue;
    }
    name += wordStart && *c >= 'a' && *c <= 'z' ? static_cast<char>(*c - 'a' + 'A') : *c;
    wordStart = false;
  }
  return name;
}

// 120,001 bytes of double-byte characters after an ASCII letter.
std::string LongGbkText() {
  // The single letter puts each two-byte character at an odd offset, so a cut after an even number
  // of bytes, such as 65,536, would split one.
  std::string text = "a";
  for (int i = 0; i < 60000; ++i) text += "\xB0\xA1";
  return text;
}

class IniRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, GivesTheDocumentedValue) {
  const ReadCase& c = GetParam();
  TempDir dir;
  WriteFileBytes(dir / "x.ini", c.file);
  const TIniFile ini(dir / "x.ini");
  EXPECT_EQ(ini.ReadString(c.section, c.key, "<none>"), c.expected.value_or("<none>")) << c.what;
  EXPECT_EQ(ini.ValueExists(c.section, c.key), c.expected.has_value()) << c.what;
}

// Blanks are trimmed before quotes are looked at, and then one matching pair is removed, so blanks
// inside the quotes survive. In [\x81]] the first ] is the second byte of a character, so the name
// ends at the second one. Where a key or a section occurs twice, the first one counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    ::testing::Values(
        ReadCase{"letter case of section and key", "[Sec]\r\nKey=v\r\n", "sEC", "kEY", "v"},
        // 0x81 0x41 and 0x81 0x61 are two different double-byte characters.
        ReadCase{"trail bytes are not folded", "[\x81\x41]\r\nk=1\r\n", "\x81\x61", "k", std::nullopt},
        ReadCase{"trail byte ']' inside a section name", "[\x81]]\r\nk=1\r\n", "\x81]", "k", "1"},
        ReadCase{"blanks trimmed", "[s]\r\nk=  v w \t\r\n", "s", "k", "v w"},
        ReadCase{"double quotes removed", "[s]\r\nk= \" a b \" \r\n", "s", "k", " a b "},
        ReadCase{"single quotes removed", "[s]\r\nk='x'\r\n", "s", "k", "x"},
        ReadCase{"only one pair of quotes", "[s]\r\nk=\"\"q\"\"\r\n", "s", "k", "\"q\""},
        ReadCase{"unmatched quotes kept", "[s]\r\nk=\"a'\r\n", "s", "k", "\"a'"},
        ReadCase{"a lone quote kept", "[s]\r\nk=\"\r\n", "s", "k", "\""},
        ReadCase{"value is all after the first '='", "[s]\r\nparam=key=#rd6#&a=b\r\n", "s", "param", "key=#rd6#&a=b"},
        ReadCase{"blanks around the key", "[s]\r\n  k  =1\r\n", "s", "k", "1"},
        ReadCase{"blanks around the section", "  [ s ]  \r\nk=1\r\n", "s", "k", "1"},
        ReadCase{"empty value is a value", "[s]\r\nk=\r\n", "s", "k", ""},
        ReadCase{"first of two keys", "[s]\r\nk=1\r\nK=2\r\n", "s", "k", "1"},
        ReadCase{"first of two sections", "[s]\r\nk=1\r\n[S]\r\nk=2\r\n", "s", "k", "1"},
        ReadCase{"key of another section", "[s]\r\nk=1\r\n[t]\r\n", "t", "k", std::nullopt},
        ReadCase{"text before the first section", "k=1\r\n[s]\r\n", "s", "k", std::nullopt},
        ReadCase{"comment line", "[s]\r\n;k=1\r\n", "s", "k", std::nullopt},
        ReadCase{"line ends of LF only", "[s]\nk=1\n", "s", "k", "1"},
        ReadCase{"no line end after the last line", "[s]\r\nk=1", "s", "k", "1"},
        ReadCase{"a long value whole", "[s]\r\nk=" + std::string(3000, 'a') + "\r\n", "s", "k", std::string(3000, 'a')},
        ReadCase{"a long quoted value whole", "[s]\r\nk= \"" + LongGbkText() + "\" \r\n", "s", "k", LongGbkText()}),
    CaseName<ReadCase>);

// One change and the complete bytes of the file before and after it, so anything else the change
// touched shows up as well.
struct WriteCase {
  const char* what;
  std::string before;
  std::function<void(const TIniFile&)> change;
  std::string after;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.what; }

class IniWrite : public ::testing::TestWithParam<WriteCase> {};

// The file's inode: a write replaces the file by a new one, so an unchanged inode means no write.
ino_t Inode(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_ino;
}

TEST_P(IniWrite, ChangesOnlyWhatItMust) {
  const WriteCase& c = GetParam();
  TempDir dir;
  WriteFileBytes(dir / "x.ini", c.before);
  // Taken after the file is set up and before the change, because WriteFileBytes itself may give
  // the file its inode.
  const ino_t before = Inode(dir / "x.ini");
  const TIniFile ini(dir / "x.ini");
  c.change(ini);
  EXPECT_EQ(ReadFileBytes(dir / "x.ini"), c.after) << c.what;
  // A change that changes nothing writes nothing: no new file, no disk write, no changed time.
  if (c.after == c.before) {
    // Equal bytes alone would not show this: a rewrite with the same content has the same bytes
    // but another inode.
    EXPECT_EQ(Inode(dir / "x.ini"), before) << c.what << ": the file was written anew";
  }
}

// What the cases fix: a changed line keeps its text up to the = and loses the rest, so " a = 1 "
// becomes " a =2". A new key goes right after the last key of its section, ahead of blank lines
// and comments that follow. A last line without a line end gets CR LF before anything is added.
// Deleting removes each repeat of the key within the section, here both a=1 and A=3.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWrite,
    ::testing::Values(
        WriteCase{"in place, the key keeps its spelling", "[s]\r\na=1\r\nb=2\r\n",
                  [](const TIniFile& ini) { ini.WriteString("S", "A", "9"); }, "[s]\r\na=9\r\nb=2\r\n"},
        WriteCase{"appended after the section's last key", "[s]\r\na=1\r\n\r\n;c\r\n[t]\r\nx=1\r\n",
                  [](const TIniFile& ini) { ini.WriteString("s", "b", "2"); },
                  "[s]\r\na=1\r\nb=2\r\n\r\n;c\r\n[t]\r\nx=1\r\n"},
        WriteCase{"appended to a section with no keys", "[s]\r\n[t]\r\n",
                  [](const TIniFile& ini) { ini.WriteString("s", "k", "1"); }, "[s]\r\nk=1\r\n[t]\r\n"},
        WriteCase{"appended to a last line without line end", "[s]\r\na=1",
                  [](const TIniFile& ini) { ini.WriteString("s", "b", "2"); }, "[s]\r\na=1\r\nb=2\r\n"},
        WriteCase{"section created at the end", "[s]\r\na=1",
                  [](const TIniFile& ini) { ini.WriteString("t", "k", "v"); }, "[s]\r\na=1\r\n[t]\r\nk=v\r\n"},
        WriteCase{"unknown lines kept byte for byte", "; head\r\njunk\n[s]\r\nnoequals\r\n a = 1 \r\n",
                  [](const TIniFile& ini) { ini.WriteString("s", "a", "2"); },
                  "; head\r\njunk\n[s]\r\nnoequals\r\n a =2\r\n"},
        WriteCase{"value stored untrimmed", "", [](const TIniFile& ini) { ini.WriteString("s", "p", " 8080 "); },
                  "[s]\r\np= 8080 \r\n"},
        WriteCase{"the same value leaves the file alone", "[s]\nk=1\n",
                  [](const TIniFile& ini) { ini.WriteString("s", "k", "1"); }, "[s]\nk=1\n"},
        WriteCase{"the same value under the key in other letters leaves the file alone", "[s]\r\nKey=v w\r\n",
                  [](const TIniFile& ini) { ini.WriteString("S", "kEY", "v w"); }, "[s]\r\nKey=v w\r\n"},
        WriteCase{"delete a key in any letter case", "[s]\r\na=1\r\nb=2\r\nA=3\r\n[t]\r\na=4\r\n",
                  [](const TIniFile& ini) { ini.DeleteKey("S", "a"); }, "[s]\r\nb=2\r\n[t]\r\na=4\r\n"},
        WriteCase{"erase every section of the name with its lines", "x\r\n[s]\r\na=1\r\n;c\r\n[t]\r\nb=2\r\n[S]\r\nc=3",
                  [](const TIniFile& ini) { ini.EraseSection("s"); }, "x\r\n[t]\r\nb=2\r\n"},
        WriteCase{"erase several sections in one pass", "[a]\r\nk=1\r\n[b]\r\nk=2\r\n[A]\r\nk=3\r\n[c]\r\nk=4\r\n",
                  [](const TIniFile& ini) {
                    // Names match in any letter case: a takes both [a] and [A], C takes [c]. A
                    // name that is not in the file is passed over.
                    ini.Update([](TIniEdit& edit) { edit.EraseSections({"a", "C", "none"}); });
                  },
                  "[b]\r\nk=2\r\n"},
        WriteCase{"sections of another edit appended after a last line without line end", "[s]\r\na=1",
                  [](const TIniFile& ini) {
                    // An edit that starts from empty text and belongs to no file; it only collects
                    // sections to be added to another edit.
                    TIniEdit added("");
                    added.WriteString("t", "k", "v");
                    added.WriteString("u", "k", "w");
                    ini.Update([&](TIniEdit& edit) {
                      edit.AppendSections(added);
                      // Read inside the edit, the appended sections are already listed, in the
                      // order in which they were written.
                      EXPECT_EQ(edit.ReadSections(), (std::vector<std::string>{"s", "t", "u"}));
                    });
                  },
                  "[s]\r\na=1\r\n[t]\r\nk=v\r\n[u]\r\nk=w\r\n"}),
    CaseName<WriteCase>);

TEST(IniFile, MissingFileReadsEmptyAndOnlyAWriteCreatesIt) {
  TempDir dir;
  const TIniFile ini(dir / "Config.ini");
  EXPECT_EQ(ini.ReadString("s", "k", "d"), "d");
  EXPECT_TRUE(ini.ReadSections().empty());
  EXPECT_TRUE(ini.ReadSection("s").empty());
  // Deleting from a file that is not there changes nothing, and a change without effect must not
  // create an empty file.
  ini.DeleteKey("s", "k");
  ini.EraseSection("s");
  EXPECT_FALSE(std::filesystem::exists(dir / "Config.ini"));
  ini.WriteString("s", "k", "v");
  EXPECT_EQ(ReadFileBytes(dir / "Config.ini"), "[s]\r\nk=v\r\n");
}

TEST(IniFile, ListsSectionsAndKeysInFileOrderOnce) {
  TempDir dir;
  // Z repeats z and [B] repeats [b] in other letters. The first of each is listed with its own
  // spelling and value, and the w of the second [B] section does not appear under b. The line
  // without = is no key.
  WriteFileBytes(dir / "x.ini", "[b]\r\nz=1\r\ny=2\r\nZ=3\r\nnot a key\r\n[a]\r\n[B]\r\nw=4\r\n");
  const TIniFile ini(dir / "x.ini");
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(ini.ReadSection("B"), (std::vector<std::string>{"z", "y"}));
  EXPECT_EQ(ini.ReadSectionValues("b"), (std::vector<std::pair<std::string, std::string>>{{"z", "1"}, {"y", "2"}}));
}

TEST(IniFile, EveryKeyNameOfASectionComesBackWhateverTheirLength) {
  TempDir dir;
  std::string file = "[s]\r\n";
  for (int i = 0; i < 1000; ++i) {
    // Starting at 1000 gives each name four digits of its own in front of the padding, so that no
    // two are equal and the place in the file can be read from the name.
    std::string name = std::to_string(1000 + i);
    name.resize(i == 999 ? 70000 : 100, 'k');
    file += name + "=v" + std::to_string(i) + "\r\n";
  }
  WriteFileBytes(dir / "x.ini", file);
  const TIniFile ini(dir / "x.ini");
  const auto names = ini.ReadSection("s");
  // 1,000 names and their NULs take 170,900 bytes, far beyond the 65,536 of an old key-name buffer.
  ASSERT_EQ(names.size(), 1000u);
  // With its NUL a name of 100 bytes takes 101, so 65,536 bytes hold 648 of them whole (65,448
  // bytes). Index 648 is the first name that would be cut there.
  EXPECT_EQ(names[648].substr(0, 4), "1648");
  EXPECT_EQ(names.back().size(), 70000u);
  const auto values = ini.ReadSectionValues("s");
  ASSERT_EQ(values.size(), 1000u);
  EXPECT_EQ(values.back().second, "v999");
  // The name of 70,000 bytes has to work for a lookup too, not just in the list.
  EXPECT_EQ(ini.ReadString("s", names.back()), "v999");
}

TEST(IniFile, RefusesWhatTheFileCannotHold) {
  TempDir dir;
  const TIniFile ini(dir / "x.ini");
  // The refused words could not be read back as they were given: a=b would split at its =, ] would
  // end the section name early, and a line break in a value would start a new line, here even a
  // new section.
  EXPECT_THROW(ini.WriteString("s", "", "v"), std::invalid_argument);
  EXPECT_THROW(ini.WriteString("s", "a=b", "v"), std::invalid_argument);
  EXPECT_THROW(ini.WriteString("s", "a\nb", "v"), std::invalid_argument);
  EXPECT_THROW(ini.WriteString("s]x", "k", "v"), std::invalid_argument);
  EXPECT_THROW(ini.WriteString("s", "k", "line\r\n[t]"), std::invalid_argument);
  EXPECT_THROW(ini.WriteString("s", "[t]", "v"), std::invalid_argument);  // a section line
  EXPECT_THROW(ini.WriteString("s", " ;k", "v"), std::invalid_argument);  // a comment
  // The words are checked before the file is touched, so seven refused writes leave no file
  // behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "x.ini"));
  // Blanks at either end are refused because reading trims them off a key; a blank in the middle,
  // as in "a b", is kept.
  for (const char* bad : {"", "a=b", "a\rb", " a", "a\t", "[a]", ";a"}) EXPECT_FALSE(IsStorableIniKey(bad)) << bad;
  for (const char* good : {"#tel#", "a b", "\xB3\xA3"}) EXPECT_TRUE(IsStorableIniKey(good)) << good;
}

TEST(IniFile, ARefusedWriteSaysUnableToWriteWithTheFullPath) {
  TempDir dir;
  // The parent directory does not exist, so the file cannot be created there.
  const auto path = dir / "missing-directory" / "Config.ini";
  const TIniFile ini(path);
  try {
    ini.WriteString("s", "k", "v");
    // FAIL returns from the test rather than throwing, so the catch below does not take it for the
    // expected error.
    FAIL() << "the write succeeded";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "Unable to write to " + path.string());
  }
}

// A child process rewrites one key in a loop and is killed at random moments; the file must
// always be the old content or one of the complete new ones.
TEST(IniFile, AKilledWriterNeverLeavesAHalfWrittenFile) {
  TempDir dir;
  const auto path = dir / "Config.ini";
  // 300 lines of a little over 200 bytes come to about 62 KB, so that a write takes long enough
  // for the kill to land inside it.
  std::string filler;
  for (int i = 0; i < 300; ++i)
    filler += "k" + std::to_string(i) + "=" + std::string(200, static_cast<char>('a' + i % 26)) + "\r\n";
  // The whole file for a given count. The number is the only part that changes, so n read back
  // from the file tells which content has to be there.
  const auto expected = [&](long n) { return "[s]\r\nn=" + std::to_string(n) + "\r\n" + filler; };
  WriteFileBytes(path, expected(0));

  // The fixed seed gives the same pauses in each run of the test, between 1 and 16 ms; where in a
  // write the kill lands still depends on the machine.
  std::mt19937 random(42);
  long last = 0;
  for (int round = 0; round < 40; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child must not return into the test: an exception that got out would carry on with a
      // second copy of the test run. _exit also skips the exit handlers taken over from the
      // parent.
      try {
        const TIniFile ini(path);
        // Counts on from the last value found, so the number in the file can only grow from round
        // to round.
        for (long n = last + 1;; ++n) ini.WriteString("s", "n", std::to_string(n));
      } catch (...) {
        ::_exit(1);
      }
    }
    ::usleep(1000 + random() % 15000);
    ::kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone; before that it could still replace the file between
    // the two reads below.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string bytes = ReadFileBytes(path);
    const long n = std::stol(TIniFile(path).ReadString("s", "n", "-1"));
    // Equal to last when the child was killed before its first write took effect. A missing or
    // damaged key gives -1 and fails here.
    ASSERT_GE(n, last) << "round " << round;
    ASSERT_EQ(bytes, expected(n)) << "round " << round;
    last = n;
  }
  // If no child had completed a single write in 40 rounds, the checks above would have compared
  // the first content with itself.
  EXPECT_GT(last, 0);
}

TEST(IniFile, ReadersOnOtherThreadsSeeWholeFilesAndNoWriteIsLost) {
  TempDir dir;
  const TIniFile ini(dir / "Config.ini");
  // These 50 entries stay the same while the writers work on other sections, so a reader that
  // finds fewer has seen an incomplete file.
  for (int i = 0; i < 50; ++i) ini.WriteString("c", "#k" + std::to_string(i) + "#", "value");
  constexpr int kWrites = 150;
  // Shared between the threads without a lock, hence atomic. The readers only count what went
  // wrong, and the test's own thread checks the count at the end.
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  readers.reserve(3);
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      // An object of its own for each reader, so that what holds the reads together is the file
      // and not a shared object.
      const TIniFile mine(dir / "Config.ini");
      while (!done) {
        const auto values = mine.ReadSectionValues("c");
        int fillers = 0;
        for (const auto& [key, value] : values) fillers += key.starts_with("#k") && value == "value";
        if (fillers != 50) ++bad;
      }
    });
  }
  // Two writers on two objects of the same file: the write lock keeps both sets whole.
  std::thread writerA([&] {
    for (int i = 0; i < kWrites; ++i) ini.WriteString("a", "n" + std::to_string(i), std::to_string(i));
  });
  std::thread writerB([&] {
    const TIniFile other(dir / "Config.ini");
    for (int i = 0; i < kWrites; ++i) other.WriteString("b", "n" + std::to_string(i), std::to_string(i));
  });
  writerA.join();
  writerB.join();
  // Set after both writers have ended, so the readers read during the whole of the writing. It has
  // to come before the joins below, as a reader loops until it sees it.
  done = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(bad, 0);
  // The keys n0 to n149 are all different. A writer that saved from an outdated copy of the file
  // would drop a key of the other section, and one of the two counts would fall below 150.
  EXPECT_EQ(ini.ReadSection("a").size(), static_cast<std::size_t>(kWrites));
  EXPECT_EQ(ini.ReadSection("b").size(), static_cast<std::size_t>(kWrites));
}

}  // namespace
}  // namespace quillmox::app
