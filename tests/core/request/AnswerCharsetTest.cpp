// The automatic reading of answers through the request worker against the test HTTP server: every
// answer of the charset table shows its text in every mode, its status line names the charset,
// error bodies are read alike, and without the setting nothing changes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/request/AnswerCharset.h"
#include "core/request/DveThread.h"
#include "core/request/MyQQ.h"
#include "core/request/SendReport.h"
#include "core/text/AnsiText.h"
#include "support/CharsetAnswers.h"
#include "support/LocalHttpServer.h"

using namespace quillmox;
using request::TResultMode;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

class TForm : public request::IRequestForm, public request::IRequestLog {
 public:
  explicit TForm(TResultMode mode) : mode_(mode) {}
  TResultMode ResultMode() override { return mode_; }
  std::string Method() override { return "GET"; }
  std::string UploadPath() override { return {}; }
  bool ShowResponse() override { return false; }
  void RunEnded() noexcept override {}
  void Append(std::string_view entry) override { entries_.push_back(text::AnsiToUtf8(entry)); }
  void Sent(const request::TSendRecord& send) override { charsets_.push_back(send.Charset); }

  // The entry that starts so, empty when none does.
  std::string Entry(std::string_view start) const {
    for (const std::string& entry : entries_) {
      if (entry.starts_with(start)) return entry;
    }
    return {};
  }
  const std::vector<std::optional<request::TAnswerCharset>>& Charsets() const { return charsets_; }

 private:
  TResultMode mode_;
  std::vector<std::string> entries_;  // as UTF-8, the way the window and the terminal show them
  std::vector<std::optional<request::TAnswerCharset>> charsets_;
};

const char* ModeName(TResultMode mode) {
  switch (mode) {
    case TResultMode::Raw:
      return "raw";
    case TResultMode::Converted:
      return "converted";
    case TResultMode::Stream:
      return "stream";
  }
  return "?";
}

class AnswerCharsetTest : public ::testing::Test {
 protected:
  AnswerCharsetTest() {
    for (const auto& answers : {quillmox::testing::SixCharsetAnswers(), quillmox::testing::MoreCharsetAnswers()}) {
      for (const quillmox::testing::TCharsetAnswer& answer : answers) {
        server_.SetBytes(answer.Name, answer.Body, answer.ContentType);
        answers_.push_back(answer);
      }
    }
  }

  TForm Run(const std::string& path, TResultMode mode, bool automatic = true) {
    request::TRequestStart start;
    start.ContentType = "application/x-www-form-urlencoded";
    start.RepeatCount = "1";
    start.Url = server_.Url(path);
    request::TRequestContext context;
    context.AutoCharset = automatic;
    TForm form(mode);
    request::TDveThread::Run(start, form, form, context);
    return form;
  }

  quillmox::testing::TLocalHttpServer server_;
  std::vector<quillmox::testing::TCharsetAnswer> answers_;
};

TEST_F(AnswerCharsetTest, EveryAnswerShowsItsTextInEveryModeAndTheStatusLineNamesTheCharset) {
  for (const quillmox::testing::TCharsetAnswer& answer : answers_) {
    for (const TResultMode mode : {TResultMode::Raw, TResultMode::Converted, TResultMode::Stream}) {
      const TForm form = Run("/bytes/" + answer.Name, mode);
      // Stream mode ends each line with CR LF.
      const std::string lineEnd = mode == TResultMode::Stream ? "\r\n" : "";
      EXPECT_EQ(form.Entry("【返回】"), "【返回】" + answer.Utf8 + lineEnd) << answer.What << ", " << ModeName(mode);
      EXPECT_THAT(form.Entry("【状态】"), EndsWith(" · 编码 " + answer.Charset + "（" + answer.Source + "）"))
          << answer.What << ", " << ModeName(mode);
      ASSERT_EQ(form.Charsets().size(), 1u);
      ASSERT_TRUE(form.Charsets()[0]) << answer.What;
      EXPECT_EQ(form.Charsets()[0]->Choice.Charset.Name, answer.Charset) << answer.What;
      EXPECT_EQ(form.Charsets()[0]->ReplacedBytes, 0u) << answer.What;
    }
  }
}

// An error status's body, shown after the status line, is read the same way.
TEST_F(AnswerCharsetTest, ErrorBodiesAreReadInTheirCharset) {
  for (const quillmox::testing::TCharsetAnswer& answer : answers_) {
    for (const TResultMode mode : {TResultMode::Raw, TResultMode::Converted, TResultMode::Stream}) {
      const TForm form = Run("/error/500/" + answer.Name, mode);
      const std::string lineEnd = mode == TResultMode::Stream ? "\r\n" : "";
      EXPECT_EQ(form.Entry("【返回】"), "【返回】");
      EXPECT_EQ(form.Entry("【错误内容】"), "【错误内容】" + answer.Utf8 + lineEnd)
          << answer.What << ", " << ModeName(mode);
      EXPECT_THAT(form.Entry("【状态】"), EndsWith(" · 编码 " + answer.Charset + "（" + answer.Source + "）"))
          << answer.What << ", " << ModeName(mode);
    }
  }
}

TEST_F(AnswerCharsetTest, BytesThatFormNoCharacterAreCounted) {
  server_.SetBytes("broken", "\xD6\xD0\xFF\xCE\xC4\x80\x80", "text/plain; charset=gbk");
  const TForm form = Run("/bytes/broken", TResultMode::Raw);
  EXPECT_EQ(form.Entry("【返回】"), "【返回】中\uFFFD文\uFFFD\uFFFD");
  EXPECT_THAT(form.Entry("【状态】"), EndsWith(" · 编码 GBK（Content-Type），3 字节无法解码"));
}

// Nothing to read, nothing said: a failed send and an empty body get no charset part.
TEST_F(AnswerCharsetTest, NoBodyNoCharset) {
  server_.SetBytes("empty", "", "text/html; charset=gbk");
  for (const std::string& url : {server_.Url("/bytes/empty"), std::string("http://127.0.0.1:9/")}) {
    request::TRequestStart start;
    start.RepeatCount = "1";
    start.Url = url;
    request::TRequestContext context;
    context.AutoCharset = true;
    TForm form(TResultMode::Raw);
    request::TDveThread::Run(start, form, form, context);
    EXPECT_THAT(form.Entry("【状态】"), Not(HasSubstr("编码"))) << url;
    EXPECT_FALSE(form.Charsets().at(0)) << url;
  }
}

// Without the setting each mode reads the answer as it always has: the charset rule of the raw
// mode, the conversion from UTF-8 after it, and no part about the charset.
TEST_F(AnswerCharsetTest, WithoutTheSettingTheModesReadAsBefore) {
  for (const quillmox::testing::TCharsetAnswer& answer : answers_) {
    const std::string raw = request::AnswerText(answer.Body);
    const std::string rawShown = Run("/bytes/" + answer.Name, TResultMode::Raw, false).Entry("【返回】");
    EXPECT_EQ(rawShown, "【返回】" + text::AnsiToUtf8(raw)) << answer.What;
    const TForm converted = Run("/bytes/" + answer.Name, TResultMode::Converted, false);
    EXPECT_EQ(converted.Entry("【返回】"), "【返回】" + text::AnsiToUtf8(text::Utf8ToAnsi(raw))) << answer.What;
    EXPECT_THAT(converted.Entry("【状态】"), Not(HasSubstr("编码"))) << answer.What;
    EXPECT_FALSE(converted.Charsets().at(0)) << answer.What;
  }
}

TEST(AnswerCharset, StatusNotesAndBinaryBodies) {
  const text::TCharsetChoice meta{*text::CharsetOfLabel("gbk"), text::TCharsetSource::Meta, 0};
  EXPECT_EQ(text::AnsiToUtf8(request::CharsetNote({meta, 0})), "编码 GBK（meta）");
  EXPECT_EQ(text::AnsiToUtf8(request::CharsetNote({meta, 3})), "编码 GBK（meta），3 字节无法解码");
  struct Case {
    text::TCharsetSource source;
    const char* word;
    const char* name;
  };
  const Case sources[] = {
      {text::TCharsetSource::Bom, "BOM", "bom"},
      {text::TCharsetSource::ContentType, "Content-Type", "content-type"},
      {text::TCharsetSource::Meta, "meta", "meta"},
      {text::TCharsetSource::XmlDeclaration, "XML声明", "xml-declaration"},
      {text::TCharsetSource::Json, "JSON", "json"},
      {text::TCharsetSource::Utf8, "UTF-8", "utf-8"},
      {text::TCharsetSource::Guess, "猜测", "guess"},
      {text::TCharsetSource::Default, "默认", "default"},
  };
  for (const Case& c : sources) {
    const request::TAnswerCharset charset{{text::Utf8Charset(), c.source, 0}, 0};
    EXPECT_EQ(text::AnsiToUtf8(request::CharsetNote(charset)), std::string("编码 UTF-8（") + c.word + "）");
    EXPECT_EQ(request::CharsetSourceName(c.source), c.name);
  }
  const request::TAnswerCharset utf8{{text::Utf8Charset(), text::TCharsetSource::Utf8, 0}, 0};
  const request::TAnswerCharset utf16{{*text::CharsetOfLabel("utf-16le"), text::TCharsetSource::Bom, 2}, 0};
  EXPECT_TRUE(request::IsBinaryBody("GIF89a", "image/gif", utf8));
  EXPECT_TRUE(request::IsBinaryBody("PK", "application/zip", utf8));
  EXPECT_TRUE(request::IsBinaryBody(std::string("a\0b", 3), "text/plain", utf8));
  EXPECT_FALSE(request::IsBinaryBody(std::string("\xFF\xFE"
                                                 "a\0",
                                                 4),
                                     "text/plain", utf16));
  EXPECT_FALSE(request::IsBinaryBody("{}", "application/json", utf8));
  EXPECT_EQ(request::ContentTypeOf({"Server: x", "content-type: text/html; charset=gbk", "X: y"}),
            "text/html; charset=gbk");
  EXPECT_EQ(request::ContentTypeOf({"Server: x"}), "");
}

}  // namespace
