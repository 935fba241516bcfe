#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/app/BuildSettings.h"
#include "core/text/AnsiText.h"
#include "core/update/UpdateInfo.h"

namespace quillmox::update {
namespace {

// A version the build is not: the build's own with its minor number one higher and no patch number,
// so the tests hold at every release.
std::string NewerThanTheBuild() {
  const std::string version = build::kVersion;
  const std::size_t dot = version.find('.');
  const std::size_t minorEnd = std::min(version.find('.', dot + 1), version.size());
  return version.substr(0, dot + 1) + std::to_string(std::stoi(version.substr(dot + 1, minorEnd - dot - 1)) + 1) + ".0";
}

TEST(SplitLines, BreaksAtEveryKindOfLineEndAndKeepsBlanks) {
  // CR LF counts as one break. Taken as two, it would put an empty line between "a" and "b".
  EXPECT_EQ(SplitLines("a\r\nb\rc\nd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines("a\n\nb\r\n"), (std::vector<std::string>{"a", "", "b"}));
  // The lone CR ends " a " and the CR LF after it ends an empty line. The blanks around the text
  // stay.
  EXPECT_EQ(SplitLines(" a \r\r\n"), (std::vector<std::string>{" a ", ""}));
  EXPECT_TRUE(SplitLines("").empty());
}

TEST(IsBareFileName, AcceptsOnlyANameWithoutPathParts) {
  const struct {
    // A std::string, not a char pointer, so that the entry with a zero byte inside keeps its full
    // length of three.
    std::string name;
    bool bare;
  } cases[] = {
      {"Quillmox.exe", true},
      {"quillmox-2.2.0.AppImage", true},
      {text::Utf8ToAnsi("升级包.bin"), true},
      {"\x81\x5C.bin", true},  // a double-byte character whose trail byte is 0x5C
      {"..update", true},
      {"", false},
      {".", false},
      {"..", false},
      {"..\\Quillmox.exe", false},
      {"../Quillmox.exe", false},
      {"C:\\Quillmox.exe", false},
      {"c:Quillmox.exe", false},
      {"/usr/bin/quillmox", false},
      {"dir/Quillmox.exe", false},
      {std::string("a\0b", 3), false},
      {"a\nb", false},
      // The name as the file system gets it: a lead byte takes no "/" or "\\" with it, and a byte
      // that forms no character is no name.
      {"\x81/..", false},
      {"x\x81/bin", false},
      {"a\x81", false},
      {std::string(255, 'n'), true},
      {std::string(256, 'n'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsBareFileName(c.name), c.bare) << c.name;
}

TEST(IsProgramFileName, TheExecutablesTheProfileFilesAndTheirCompanions) {
  for (const char* name : {"quillmox", "quillmox-cli", "QUILLMOX-CLI", "Config.ini", "config.INI", "Dve.ini",
                           ".Config.ini.lock", ".Dve.ini.Ab12Cd", "Cookies.txt", ".Cookies.txt.lock"}) {
    EXPECT_TRUE(IsProgramFileName(name)) << name;
  }
  for (const char* name : {"Quillmox.bin", "quillmox-2.2.0", "Dve.ini.bak", "MyConfig.ini", ".Other.ini.lock"}) {
    EXPECT_FALSE(IsProgramFileName(name)) << name;
  }
}

TEST(ParseUpdateText, OffersAnUpdateOnlyForAGenuineTextNamingAnotherVersion) {
  // Supplies lines two and three with their line ends, so that whatever a case appends next is
  // line four, the file name.
  const std::string urls = "http://a.example/Quillmox.bin\r\nftp://u:p@b.example/x\r\n";
  const struct {
    const char* label;
    std::string text;
    // Versions are compared for difference, not order: 2.0.2 is offered to a running 2.1.0, and so
    // is "2.1.0 " with its blank. The marker may stand anywhere, but its letter case counts.
    bool offered;
  } cases[] = {
      {"newer version", "2.2.0\r\n" + urls + "Quillmox.bin\r\nQMX", true},
      {"older version", "2.0.2\r\n" + urls + "Quillmox.bin\r\nQMX", true},
      {"running version", "2.1.0\r\n" + urls + "Quillmox.bin\r\nQMX", false},
      {"running version with a blank after it", "2.1.0 \r\n" + urls + "Quillmox.bin\r\nQMX", true},
      {"marker only inside a URL", "2.2.0\nhttp://a.example/QMX/f\nhttp://b.example/f\nQuillmox.bin", true},
      {"marker in another letter case", "2.2.0\r\n" + urls + "Quillmox.bin\r\nqmx", false},
      {"no marker", "2.2.0\r\n" + urls + "Quillmox.bin", false},
      {"three lines with the marker", "2.2.0 QMX\nhttp://a.example/f\nhttp://b.example/f", false},
      {"three lines and a final line break", "2.2.0 QMX\nhttp://a.example/f\nhttp://b.example/f\n", false},
      {"file name climbing out", "2.2.0\r\n" + urls + "..\\Quillmox.bin\r\nQMX", false},
      {"full path", "2.2.0\r\n" + urls + "/tmp/Quillmox.bin\r\nQMX", false},
      {"empty file name", "2.2.0\r\n" + urls + "\r\nQMX", false},
      {"the command-line program", "2.2.0\r\n" + urls + "quillmox-cli\r\nQMX", false},
      {"the record file", "2.2.0\r\n" + urls + "Dve.ini\r\nQMX", false},
      {"a lead byte before a slash", "2.2.0\r\n" + urls + "\x81/../x\r\nQMX", false},
      {"error page", "<html>404 Not Found</html>", false},
      {"no answer", "", false},
  };
  // A fixed running version keeps the table readable; the default one is the build's (below).
  for (const auto& c : cases) EXPECT_EQ(ParseUpdateText(c.text, "QMX", "2.1.0").has_value(), c.offered) << c.label;
}

TEST(ParseUpdateText, ComparesWithTheProjectVersionByDefault) {
  const std::string rest = "\r\nhttp://a.example/Quillmox.bin\r\nhttp://b.example/Quillmox.bin\r\nQuillmox.bin\r\nQMX";
  EXPECT_STREQ(kRunningVersion, build::kVersion);
  EXPECT_FALSE(ParseUpdateText(build::kVersion + rest, "QMX").has_value());
  EXPECT_TRUE(ParseUpdateText(build::kVersion + (".1" + rest), "QMX").has_value());
  EXPECT_TRUE(ParseUpdateText(NewerThanTheBuild() + rest, "QMX").has_value()) << NewerThanTheBuild();
}

TEST(ParseUpdateText, TakesTheFirstFourLinesAsTheyStand) {
  const std::string newer = NewerThanTheBuild();
  const auto info =
      ParseUpdateText(newer + "\rhttp://main.example/f \nftp://u:p@backup.example/d\r\nf.bin\r\nQMX\nmore", "QMX");
  ASSERT_TRUE(info.has_value()) << newer;
  EXPECT_EQ(info->Version, newer);
  EXPECT_EQ(info->MainUrl, "http://main.example/f ");
  EXPECT_EQ(info->BackupUrl, "ftp://u:p@backup.example/d");
  EXPECT_EQ(info->FileName, "f.bin");
}

TEST(BuildUpdateSettings, CarriesTheBuildSettings) {
  const TUpdateSettings settings = BuildUpdateSettings();
  EXPECT_TRUE(settings.InfoUrl.ends_with("/Ravelkin.txt")) << settings.InfoUrl;
  EXPECT_TRUE(settings.NotesUrl.ends_with("/Tarnwick.txt")) << settings.NotesUrl;
  EXPECT_EQ(settings.Marker.size(), 3u);
  // 64 hex digits are the 32 bytes of an Ed25519 public key.
  EXPECT_EQ(settings.PublicKeyHex.size(), 64u);
  EXPECT_EQ(settings.FtpPort, 21);
}

}  // namespace
}  // namespace quillmox::update
