// Multipart uploads against real parsers: PHP's built-in server receives exactly the typed values,
// names, file name and file bytes, and Python's email package reads the recorded body alike.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/request/MyQQ.h"
#include "core/text/AnsiText.h"
#include "core/text/Hex.h"
#include "support/CaptureServer.h"
#include "support/GbkText.h"
#include "support/PhpServer.h"
#include "support/PythonEmail.h"
#include "support/TempDir.h"

using namespace quillmox;
namespace support = quillmox::testing;
using quillmox::testing::Gbk;
using request::TMyQQ;

namespace {

// Sends each upload case through a session and compares what an independent parser understood with
// lines built from the typed values. The parameters and the path go in as ANSI text while the
// expected names and values are UTF-8, so the conversion is tested along with the multipart
// framing. Both tests walk the same table, one through a PHP server that answers its own reading,
// the other through a recorded request handed to Python afterwards.
struct TUploadCase {
  const char* what;
  std::string params;    // ANSI text, as the form gives it
  std::string fileName;  // UTF-8, in the test's folder
  std::string fileBytes;
  std::vector<std::string> php;     // the lines form_dump.php answers
  std::vector<std::string> python;  // the lines the email package gives
};

// Names and values are compared in hex, so a space or line break inside them cannot be taken for a
// separator of the dump.
std::string PostLine(const std::string& name, const std::string& value) {
  return "post " + text::LowerHex(name) + " " + text::LowerHex(value);
}
std::string FileLine(const std::string& field, const std::string& name, const std::string& bytes) {
  return "file " + text::LowerHex(field) + " " + text::LowerHex(name) + " 0 " + text::LowerHex(bytes);
}
// A part without a file name has an empty middle field, which leaves two spaces in a row.
std::string PartLine(const std::string& name, const std::string& fileName, const std::string& content) {
  return text::LowerHex(name) + " " + text::LowerHex(fileName) + " " + text::LowerHex(content);
}

// Splits at line feeds; a final one adds no empty line. For "a\nb" the second search finds
// nothing, min turns npos into the size 3, and start becomes 4, which ends the loop. Empty text
// gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A NUL, bytes that are no UTF-8, line ends and a line that looks like a boundary.
const std::string kBinary("\x00\xff\r\nline two\r\n--not a boundary\x80", 31);

std::vector<TUploadCase> Cases() {
  // Only the first "=" splits a field, so the title keeps "=a+b", and "%41+%E4" must arrive
  // undecoded. Literals holding a NUL give their length, as the string would otherwise end there.
  return {
      {"the typed values, the file's name as #fname# and its bytes",
       Gbk("title=标题=a+b&fname=#fname#&file=#files#"),
       "中文 file.txt",
       kBinary,
       {PostLine("title", "标题=a+b"), PostLine("fname", "中文 file.txt"), FileLine("file", "中文 file.txt", kBinary)},
       {PartLine("title", "", "标题=a+b"), PartLine("fname", "", "中文 file.txt"),
        PartLine("file", "中文 file.txt", kBinary)}},
      {"names that are not ASCII, a value on two lines, escapes kept as typed",
       Gbk("名字=张三&备注=第一行\r\n第二行&raw=%41+%E4&empty=&up=#files#"),
       "report.bin",
       "bytes",
       {PostLine("名字", "张三"), PostLine("备注", "第一行\r\n第二行"), PostLine("raw", "%41+%E4"),
        PostLine("empty", ""), FileLine("up", "report.bin", "bytes")},
       {PartLine("名字", "", "张三"), PartLine("备注", "", "第一行\r\n第二行"), PartLine("raw", "", "%41+%E4"),
        PartLine("empty", "", ""), PartLine("up", "report.bin", "bytes")}},
      {"the upload example of Dve.ini, id=9527&filename=#fname#&file=#files# with 123.rar",
       "id=9527&filename=#fname#&file=#files#",
       "123.rar",
       std::string("Rar!\x1A\x07\x00", 7),
       {PostLine("id", "9527"), PostLine("filename", "123.rar"),
        FileLine("file", "123.rar", std::string("Rar!\x1A\x07\x00", 7))},
       {PartLine("id", "", "9527"), PartLine("filename", "", "123.rar"),
        PartLine("file", "123.rar", std::string("Rar!\x1A\x07\x00", 7))}},
  };
}

}  // namespace

TEST(MultipartPeers, PhpReceivesWhatWasTyped) {
  support::TPhpServer php;
  for (const TUploadCase& c : Cases()) {
    support::TempDir dir;
    support::WriteFileBytes(dir / c.fileName, c.fileBytes);
    TMyQQ session(nullptr, nullptr);
    std::string answer;
    // The file is created under its UTF-8 name, but the session takes the path as ANSI text.
    EXPECT_TRUE(session.PostFileStream(php.Url("/upload.php"), c.params, Gbk((dir / c.fileName).c_str()), answer))
        << c.what << ": " << session.LastResult().Reason << "\n"
        << php.Log();
    EXPECT_EQ(Lines(answer), c.php) << c.what;
  }
}

TEST(MultipartPeers, PythonsEmailPackageReadsTheRecordedBodyAlike) {
  for (const TUploadCase& c : Cases()) {
    support::TempDir dir;
    support::WriteFileBytes(dir / c.fileName, c.fileBytes);
    // A new capture server for each case, since OnlyRequest is read once per case.
    support::TCaptureServer capture;
    TMyQQ session(nullptr, nullptr);
    EXPECT_EQ(session.PostFile(capture.Url("/upload"), c.params, Gbk((dir / c.fileName).c_str())), "ok") << c.what;
    EXPECT_EQ(Lines(support::PartsByPythonEmail(capture.OnlyRequest())), c.python) << c.what;
  }
}
