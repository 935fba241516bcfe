// 参数编码 against real peers, through the request worker as the form sends: PHP's parsers receive
// the typed values as UTF-8 with UTF-8 (query, form body, multipart) and as the GBK bytes they
// always were with GBK; the capture server shows a JSON body and header values going out as raw
// UTF-8; and the log's hint about a JSON body sent as GBK comes once a run, only where it belongs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/crypto/md5.h"
#include "core/request/DveThread.h"
#include "core/request/SentCharset.h"
#include "core/text/AnsiText.h"
#include "core/text/Hex.h"
#include "support/CaptureServer.h"
#include "support/GbkText.h"
#include "support/PhpServer.h"
#include "support/TempDir.h"

using namespace quillmox;
namespace support = quillmox::testing;
using quillmox::testing::Gbk;
using records::TParamCharset;

namespace {

// A form of one method and upload path whose log keeps every entry.
class TLoggedForm : public request::IRequestForm, public request::IRequestLog {
 public:
  explicit TLoggedForm(std::string method, std::string upload = {})
      : method_(std::move(method)), upload_(std::move(upload)) {}
  request::TResultMode ResultMode() override { return request::TResultMode::Raw; }
  std::string Method() override { return method_; }
  std::string UploadPath() override { return upload_; }
  bool ShowResponse() override { return false; }
  void RunEnded() noexcept override {}
  void Append(std::string_view entry) override { Entries.emplace_back(entry); }

  // The body of the first answer entry.
  std::string FirstAnswer() const {
    const std::string& mark = request::TDveThread::AnswerMark();
    for (const std::string& entry : Entries) {
      if (entry.starts_with(mark)) return entry.substr(mark.size());
    }
    return {};
  }

  std::vector<std::string> Entries;

 private:
  std::string method_;
  std::string upload_;
};

request::TRequestStart Start(std::string url, std::string params, std::string contentType, TParamCharset charset,
                             std::string headers = {}) {
  request::TRequestStart start;
  start.RepeatCount = "1";
  start.Url = std::move(url);
  start.Params = std::move(params);
  start.ContentType = std::move(contentType);
  start.Headers = std::move(headers);
  start.ParamCharset = charset;
  return start;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// form_dump.php's lines; names and values as the bytes PHP holds.
std::string Get(const std::string& name, const std::string& value) {
  return "get " + text::LowerHex(name) + " " + text::LowerHex(value);
}
std::string Post(const std::string& name, const std::string& value) {
  return "post " + text::LowerHex(name) + " " + text::LowerHex(value);
}

const std::string kForm = "application/x-www-form-urlencoded";

struct TPhpCase {
  const char* name;
  std::string method;
  std::string target;  // after the server's origin, ANSI
  std::string params;  // ANSI
  std::string contentType;
  TParamCharset charset;
  std::vector<std::string> php;
};

}  // namespace

TEST(ParamCharsetPeers, PhpReadsUtf8WithUtf8AndTheGbkBytesWithGbk) {
  support::TPhpServer php;
  support::TempDir dir;
  support::WriteFileBytes(dir / "up.txt", "file bytes");
  const std::string upload = (dir / "up.txt").string();
  const std::string utf8Token = text::AnsiToUtf8("\xE4\xB8\xAD");  // what GBK makes of #utf8's bytes once more
  const std::vector<TPhpCase> cases = {
      {"a query", "GET", "/q.php?", Gbk("名=张三&a=1"), kForm, TParamCharset::Utf8, {Get("名", "张三"), Get("a", "1")}},
      {"a query as gbk",
       "GET",
       "/q.php?",
       Gbk("名=张三&a=1"),
       kForm,
       TParamCharset::Gbk,
       {Get(Gbk("名"), Gbk("张三")), Get("a", "1")}},
      {"the url's own query and a form body",
       "POST",
       Gbk("/f.php?城=北京"),
       Gbk("名=张三&x=a%26b+c&t=#utf8中#"),
       kForm,
       TParamCharset::Utf8,
       {Get("城", "北京"), Post("名", "张三"), Post("x", "a&b c"), Post("t", "中")}},
      {"a form body as gbk",
       "POST",
       Gbk("/f.php?城=北京"),
       Gbk("名=张三&x=a%26b+c&t=#utf8中#"),
       kForm,
       TParamCharset::Gbk,
       {Get(Gbk("城"), Gbk("北京")), Post(Gbk("名"), Gbk("张三")), Post("x", "a&b c"), Post("t", "中")}},
      // The parts are UTF-8 with either; only #utf8's bytes were converted once more with GBK.
      {"multipart",
       "POST",
       "/m.php",
       Gbk("名=张三&t=#utf8中#&f=#files#"),
       kForm,
       TParamCharset::Utf8,
       {Post("名", "张三"), Post("t", "中"),
        "file 66 " + text::LowerHex("up.txt") + " 0 " + text::LowerHex("file bytes")}},
      {"multipart as gbk",
       "POST",
       "/m.php",
       Gbk("名=张三&t=#utf8中#&f=#files#"),
       kForm,
       TParamCharset::Gbk,
       {Post("名", "张三"), Post("t", utf8Token),
        "file 66 " + text::LowerHex("up.txt") + " 0 " + text::LowerHex("file bytes")}},
  };
  for (const TPhpCase& c : cases) {
    SCOPED_TRACE(c.name);
    TLoggedForm form(c.method, upload);
    request::TDveThread::Run(Start(php.Url(c.target), c.params, c.contentType, c.charset), form, form, {});
    EXPECT_EQ(Lines(form.FirstAnswer()), c.php) << php.Log();
  }
}

// The bytes on the wire: a JSON body and header values raw UTF-8, a form body's bytes from 0x80 as
// %XX with the typed '&', '=' and %XX as they stand, the target's as %XX; with GBK the GBK bytes.
TEST(ParamCharsetPeers, TheCaptureServerSeesTheBytesOfTheCharset) {
  const std::string md5OfUtf8 = crypto::MD5TextHex("\xE4\xB8\xAD");
  struct TCase {
    const char* name;
    std::string params, contentType, headers;
    TParamCharset charset;
    std::string requestLine, body;
    std::vector<std::string> headerLines;  // those of the extra headers, in order
  };
  const std::vector<TCase> cases = {
      {"json",
       Gbk("{\"名\": \"#utf8张三#\", \"n\": 1}"),
       "application/json",
       Gbk("X-Name: 张三 #md5中#"),
       TParamCharset::Utf8,
       "POST /api/%E8%B7%AF?q=%E4%B8%AD HTTP/1.1",
       "{\"\xE5\x90\x8D\": \"\xE5\xBC\xA0\xE4\xB8\x89\", \"n\": 1}",
       {"X-Name: \xE5\xBC\xA0\xE4\xB8\x89 " + md5OfUtf8}},
      {"json as gbk",
       Gbk("{\"名\": 1}"),
       "application/json",
       Gbk("X-Name: 张三"),
       TParamCharset::Gbk,
       "POST /api/%C2%B7?q=%D6%D0 HTTP/1.1",
       Gbk("{\"名\": 1}"),
       {Gbk("X-Name: 张三")}},
      {"form",
       Gbk("a=中&b=%41&c=&d&e=1+2"),
       kForm,
       "",
       TParamCharset::Utf8,
       "POST /api/%E8%B7%AF?q=%E4%B8%AD HTTP/1.1",
       "a=%E4%B8%AD&b=%41&c=&d&e=1+2",
       {}},
      {"a form type with parameters, from the headers",
       Gbk("a=中"),
       "text/plain",
       "Content-Type: application/x-www-form-urlencoded; charset=UTF-8",
       TParamCharset::Utf8,
       "POST /api/%E8%B7%AF?q=%E4%B8%AD HTTP/1.1",
       "a=%E4%B8%AD",
       {"Content-Type: application/x-www-form-urlencoded; charset=UTF-8"}},
      {"text",
       Gbk("甲\r\n乙"),
       "text/plain",
       "",
       TParamCharset::Utf8,
       "POST /api/%E8%B7%AF?q=%E4%B8%AD HTTP/1.1",
       "\xE7\x94\xB2\r\n\xE4\xB9\x99",
       {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    support::TCaptureServer capture;
    TLoggedForm form("POST");
    request::TDveThread::Run(Start(capture.Url(Gbk("/api/路?q=中")), c.params, c.contentType, c.charset, c.headers),
                             form, form, {});
    const support::TRequestParts parts = support::SplitRequest(capture.OnlyRequest());
    EXPECT_EQ(parts.RequestLine, c.requestLine);
    EXPECT_EQ(parts.Body, c.body);
    std::vector<std::string> extra;
    for (const std::string& line : parts.HeaderLines) {
      if (line.starts_with("X-") || line.starts_with("Content-Type: application/x-www-form-urlencoded;"))
        extra.push_back(line);
    }
    EXPECT_EQ(extra, c.headerLines);
    // The log shows the text as typed, whatever goes out.
    const auto request = std::find_if(form.Entries.begin(), form.Entries.end(), [](const std::string& entry) {
      return entry.starts_with(request::TDveThread::UrlMark());
    });
    ASSERT_NE(request, form.Entries.end());
    EXPECT_THAT(*request, ::testing::StartsWith(request::TDveThread::UrlMark() + capture.Url(Gbk("/api/路?q=中"))));
  }
}

// One line before the entries of the run's first send of a JSON body whose parameters are not
// UTF-8, and nothing where the charset is right or no JSON body goes out.
TEST(ParamCharsetPeers, TheJsonHintComesOnceARunWhereTheBodyIsNoUtf8) {
  const std::string& hint = request::JsonCharsetHint();
  EXPECT_EQ(text::AnsiToUtf8(hint),
            "〖提示〗JSON 应当是 UTF-8 文本，这次的参数按 GBK 发出；要按 UTF-8 发出，请把“参数编码”选为 UTF-8"
            "（命令行 --charset utf-8）");
  struct TCase {
    const char* name;
    std::string method, params, contentType, headers;
    TParamCharset charset;
    bool hint;
  };
  const std::vector<TCase> cases = {
      {"json as gbk", "POST", Gbk("{\"名\": 1}"), "application/json", "", TParamCharset::Gbk, true},
      {"a +json type from the headers", "PUT", Gbk("{\"名\": 1}"), kForm, "Content-Type: application/vnd.api+json",
       TParamCharset::Gbk, true},
      {"json as utf-8", "POST", Gbk("{\"名\": 1}"), "application/json", "", TParamCharset::Utf8, false},
      {"ascii json", "POST", "{\"n\": 1}", "application/json", "", TParamCharset::Gbk, false},
      {"json made utf-8 by its token", "POST", Gbk("{\"name\": \"#utf8张三#\"}"), "application/json", "",
       TParamCharset::Gbk, false},
      {"a form body", "POST", Gbk("名=1"), kForm, "", TParamCharset::Gbk, false},
      {"no body", "GET", Gbk("名=1"), "application/json", "", TParamCharset::Gbk, false},
      {"multipart", "POST", Gbk("名=1&f=#files#"), "application/json", "", TParamCharset::Gbk, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    support::TCaptureServer capture;
    TLoggedForm form(c.method);
    request::TRequestStart start = Start(capture.Url("/j?"), c.params, c.contentType, c.charset, c.headers);
    start.RepeatCount = "2";
    request::TDveThread::Run(start, form, form, {});
    const auto hints = std::count(form.Entries.begin(), form.Entries.end(), hint);
    EXPECT_EQ(hints, c.hint ? 1 : 0);
    if (c.hint) {
      EXPECT_EQ(form.Entries.at(0), hint) << "before the first send's entries";
    }
  }
}

TEST(SentCharset, TheMediaTypesOfAFormAndOfJson) {
  const std::pair<const char*, const char*> types[] = {
      {"application/x-www-form-urlencoded", "form"},
      {" Application/X-WWW-Form-Urlencoded ; charset=UTF-8", "form"},
      {"application/json", "json"},
      {"APPLICATION/JSON;charset=utf-8", "json"},
      {"application/problem+json", "json"},
      {"+json", ""},
      {"application/jsonp", ""},
      {"text/plain", ""},
      {"", ""},
  };
  for (const auto& [type, kind] : types) {
    EXPECT_EQ(request::IsFormUrlEncodedType(type), std::string(kind) == "form") << type;
    EXPECT_EQ(request::IsJsonType(type), std::string(kind) == "json") << type;
  }
  // An extra header takes the form's place, the first of that name.
  EXPECT_EQ(request::SentContentType("text/plain", {{"X-A", "1"}, {"content-type", "a/b"}, {"Content-Type", "c/d"}}),
            "a/b");
  EXPECT_EQ(request::SentContentType("text/plain", {{"X-A", "1"}}), "text/plain");
}
