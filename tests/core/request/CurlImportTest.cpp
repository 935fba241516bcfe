// curl commands into the request form: commands in the formats the browsers' developer tools copy
// (Chrome's "Copy as cURL (bash)" and "(cmd)", Firefox's "Copy as cURL (POSIX)" and "(Windows)",
// written by the escaping rules of their generators), the options the form cannot hold, and the
// program's own commands read back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/request/CookieJar.h"
#include "core/request/CurlCommand.h"
#include "core/request/CurlDataFile.h"
#include "core/request/CurlImport.h"
#include "core/text/AnsiText.h"
#include "support/GbkText.h"
#include "support/TempDir.h"

using namespace quillmox;
using quillmox::testing::Gbk;
using request::ImportCurlCommand;
using request::TCurlImport;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Notices come in ANSI like the form's text. Turning them back to UTF-8 lets them be compared with
// the literals here and keeps failure messages readable.
std::vector<std::string> NoticesInUtf8(const TCurlImport& imported) {
  std::vector<std::string> notices;
  for (const std::string& notice : imported.Notices) notices.push_back(text::AnsiToUtf8(notice));
  return notices;
}

const char* const kChromeUa =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0.0.0 Safari/537.36";
const char* const kFirefoxUa = "Mozilla/5.0 (X11; Linux x86_64; rv:125.0) Gecko/20100101 Firefox/125.0";

// The expected notices stand in a list of their own, in UTF-8, and expected.Notices stays empty.
// The comparison must therefore use the notices field and not compare the two TCurlImport values
// as a whole.
struct TCopiedCase {
  std::string name;
  std::string command;  // UTF-8, as pasted
  TCurlImport expected;
  std::vector<std::string> notices;  // UTF-8, in order
};

TCurlImport Expected(std::string method, std::string url, std::string ua, std::string referer, std::string type,
                     std::string headers, std::string params, std::string upload) {
  TCurlImport form;
  form.Method = std::move(method);
  form.Url = std::move(url);
  form.UserAgent = std::move(ua);
  form.Referer = std::move(referer);
  form.ContentType = std::move(type);
  form.Headers = std::move(headers);
  form.Params = std::move(params);
  form.UploadFile = std::move(upload);
  return form;
}

// Also the content type expected for a GET without a body: a command that names none leaves the
// form at this type.
const std::string kForm = "application/x-www-form-urlencoded";
const std::string kMultipartNotice = "浏览器没有复制上传文件的内容：请在「选择文件」中选择要上传的 report.pdf";
// Text outside ASCII would be sent in the form's ANSI code page. The import wraps it in a #utf8
// token so that the bytes on the wire stay those of the command, and this notice tells the user
// why the text looks different.
const std::string kUtf8Notice = "参数 中的非 ASCII 文字已写成一个 #utf8…# 记号，发送时仍是 UTF-8";

// A browser's command is UTF-8: the form's 参数编码 then sends its bytes again.
TCurlImport AsUtf8(TCurlImport form) {
  form.ParamCharset = records::TParamCharset::Utf8;
  return form;
}

}  // namespace

TEST(CurlImport, CommandsAsTheBrowsersCopyThem) {
  // The cookies of -b where the -b stood, as one Cookie line.
  const std::string chromeGetHeaders =
      "accept: application/json, text/plain, */*\r\naccept-language: zh-CN,zh;q=0.9\r\n"
      "Cookie: sid=abc123; theme=dark\r\npriority: u=1, i\r\n"
      "sec-ch-ua: \"Chromium\";v=\"124\", \"Not-A.Brand\";v=\"99\"\r\nsec-fetch-mode: cors";
  const std::vector<TCopiedCase> cases = {
      {"chrome bash get",
       "curl 'https://api.example.test/v1/items?page=2&q=%E4%B8%AD' \\\n"
       "  -H 'accept: application/json, text/plain, */*' \\\n"
       "  -H 'accept-language: zh-CN,zh;q=0.9' \\\n"
       "  -b 'sid=abc123; theme=dark' \\\n"
       "  -H 'priority: u=1, i' \\\n"
       "  -H 'referer: https://app.example.test/list' \\\n"
       "  -H 'sec-ch-ua: \"Chromium\";v=\"124\", \"Not-A.Brand\";v=\"99\"' \\\n"
       "  -H 'sec-fetch-mode: cors' \\\n"
       "  -H 'user-agent: " +
           std::string(kChromeUa) +
           "' \\\n"
           "  --compressed",
       Expected("GET", "https://api.example.test/v1/items?page=2&q=%E4%B8%AD", kChromeUa,
                "https://app.example.test/list", kForm, chromeGetHeaders, "", ""),
       {}},
      {"chrome bash json post",
       "curl 'https://api.example.test/v1/login' \\\n"
       "  -H 'accept: application/json' \\\n"
       "  -H 'content-type: application/json;charset=UTF-8' \\\n"
       "  -H 'origin: https://app.example.test' \\\n"
       "  -H 'user-agent: " +
           std::string(kChromeUa) +
           "' \\\n"
           "  --data-raw $'{\"user\":\"张三\",\"note\":\"it\\'s ok\\u0021\"}'",
       AsUtf8(Expected("POST", "https://api.example.test/v1/login", kChromeUa, "", "application/json",
                       "accept: application/json\r\ncontent-type: application/json;charset=UTF-8\r\n"
                       "origin: https://app.example.test",
                       Gbk("{\"user\":\"张三\",\"note\":\"it's ok!\"}"), "")),
       {}},
      {"chrome bash form post",
       "curl 'https://api.example.test/v1/login' \\\n"
       "  -H 'content-type: application/x-www-form-urlencoded' \\\n"
       "  --data-raw 'user=zhang&pwd=123%21'",
       Expected("POST", "https://api.example.test/v1/login", "", "", kForm, "", "user=zhang&pwd=123%21", ""),
       {}},
      {"chrome bash multipart",
       "curl 'https://api.example.test/upload' \\\n"
       "  -H 'content-type: multipart/form-data; boundary=----WebKitFormBoundaryAbC123xyz' \\\n"
       "  --data-raw $'------WebKitFormBoundaryAbC123xyz\\r\\nContent-Disposition: form-data; "
       "name=\"title\"\\r\\n\\r\\n"
       "年报\\r\\n------WebKitFormBoundaryAbC123xyz\\r\\nContent-Disposition: form-data; name=\"file\"; "
       "filename=\"report.pdf\"\\r\\nContent-Type: application/pdf\\r\\n\\r\\n\\r\\n"
       "------WebKitFormBoundaryAbC123xyz--\\r\\n'",
       AsUtf8(Expected("POST", "https://api.example.test/upload", "", "", "multipart/form-data", "",
                       Gbk("title=年报&file=#files#"), "report.pdf")),
       {kMultipartNotice}},
      {"chrome cmd get",
       "curl ^\"https://api.example.test/v1/items?page=2^&q=^%^E4^%^B8^%^AD^\" ^\r\n"
       "  -H ^\"accept: application/json, text/plain, */*^\" ^\r\n"
       "  -H ^\"accept-language: zh-CN,zh;q=0.9^\" ^\r\n"
       "  -b ^\"sid=abc123; theme=dark^\" ^\r\n"
       "  -H ^\"priority: u=1, i^\" ^\r\n"
       "  -H ^\"referer: https://app.example.test/list^\" ^\r\n"
       "  -H ^\"sec-ch-ua: ^\\^\"Chromium^\\^\";v=^\\^\"124^\\^\", ^\\^\"Not-A.Brand^\\^\";v=^\\^\"99^\\^\"^\" ^\r\n"
       "  -H ^\"sec-fetch-mode: cors^\" ^\r\n"
       "  -H ^\"user-agent: " +
           std::string(kChromeUa) +
           "^\" ^\r\n"
           "  --compressed",
       Expected("GET", "https://api.example.test/v1/items?page=2&q=%E4%B8%AD", kChromeUa,
                "https://app.example.test/list", kForm, chromeGetHeaders, "", ""),
       {}},
      {"chrome cmd json post",
       "curl ^\"https://api.example.test/v1/login^\" ^\n"
       "  -H ^\"content-type: application/json;charset=UTF-8^\" ^\n"
       "  --data-raw ^\"^{^\\^\"user^\\^\":^\\^\"^张^三^\\^\",^\\^\"note^\\^\":^\\^\"100^%^\\^\"^}^\"",
       AsUtf8(Expected("POST", "https://api.example.test/v1/login", "", "", "application/json",
                       "content-type: application/json;charset=UTF-8", Gbk("{\"user\":\"张三\",\"note\":\"100%\"}"),
                       "")),
       {}},
      {"chrome cmd form post",
       "curl ^\"https://api.example.test/v1/login^\" ^\n"
       "  -H ^\"content-type: application/x-www-form-urlencoded^\" ^\n"
       "  --data-raw ^\"user=zhang^&pwd=123^%^21^\"",
       Expected("POST", "https://api.example.test/v1/login", "", "", kForm, "", "user=zhang&pwd=123%21", ""),
       {}},
      {"chrome cmd multipart",
       "curl ^\"https://api.example.test/upload^\" ^\n"
       "  -H ^\"content-type: multipart/form-data; boundary=----WebKitFormBoundaryAbC123xyz^\" ^\n"
       "  --data-raw ^\"------WebKitFormBoundaryAbC123xyz^\n\n"
       "Content-Disposition: form-data; name=^\\^\"title^\\^\"^\n\n^\n\n^年^报^\n\n"
       "------WebKitFormBoundaryAbC123xyz^\n\n"
       "Content-Disposition: form-data; name=^\\^\"file^\\^\"; filename=^\\^\"report.pdf^\\^\"^\n\n"
       "Content-Type: application/pdf^\n\n^\n\n^\n\n------WebKitFormBoundaryAbC123xyz--^\n\n^\"",
       // The command prompt gives curl LF alone where the browser sent CR LF: no part is found and
       // the body stays as it came, its line ends sent as CR LF and its last one trimmed.
       AsUtf8(Expected(
           "POST", "https://api.example.test/upload", "", "", "multipart/form-data",
           "content-type: multipart/form-data; boundary=----WebKitFormBoundaryAbC123xyz",
           Gbk("------WebKitFormBoundaryAbC123xyz\nContent-Disposition: form-data; name=\"title\"\n\n年报\n"
               "------WebKitFormBoundaryAbC123xyz\nContent-Disposition: form-data; name=\"file\"; "
               "filename=\"report.pdf\"\nContent-Type: application/pdf\n\n\n------WebKitFormBoundaryAbC123xyz--\n"),
           "")),
       {"参数 中有单独的 LF 或 CR 换行：发送时写成 CR LF", "参数 首尾的空白或换行发送时会去掉"}},
      {"firefox posix get",
       "curl 'https://api.example.test/v1/items?page=2' \\\n"
       "  --compressed \\\n"
       "  -H 'User-Agent: " +
           std::string(kFirefoxUa) +
           "' \\\n"
           "  -H 'Accept: application/json' \\\n"
           "  -H 'Accept-Language: zh-CN,zh;q=0.8,en-US;q=0.5,en;q=0.3' \\\n"
           "  -H 'Accept-Encoding: gzip, deflate, br, zstd' \\\n"
           "  -H 'Referer: https://app.example.test/list' \\\n"
           "  -H 'Connection: keep-alive' \\\n"
           "  -H 'Cookie: sid=abc123; theme=dark' \\\n"
           "  -H 'Sec-Fetch-Mode: cors'",
       Expected("GET", "https://api.example.test/v1/items?page=2", kFirefoxUa, "https://app.example.test/list", kForm,
                "Accept: application/json\r\nAccept-Language: zh-CN,zh;q=0.8,en-US;q=0.5,en;q=0.3\r\n"
                "Accept-Encoding: gzip, deflate, br, zstd\r\nConnection: keep-alive\r\n"
                "Cookie: sid=abc123; theme=dark\r\nSec-Fetch-Mode: cors",
                "", ""),
       {}},
      {"firefox posix json post",
       "curl 'https://api.example.test/v1/login' \\\n"
       "  -X POST \\\n"
       "  -H 'Content-Type: application/json' \\\n"
       "  --data-raw $'{\"user\":\"\\u5f20\\u4e09\"}'",
       AsUtf8(Expected("POST", "https://api.example.test/v1/login", "", "", "application/json", "",
                       Gbk("{\"user\":\"张三\"}"), "")),
       {}},
      // Firefox writes a caret before & and | for POSIX shells too; bash keeps it, and so does the
      // form, which sends what that command sends.
      {"firefox posix form post",
       "curl 'https://api.example.test/v1/login' \\\n"
       "  -X POST \\\n"
       "  -H 'Content-Type: application/x-www-form-urlencoded' \\\n"
       "  --data-raw 'user=zhang^&pwd=123'",
       Expected("POST", "https://api.example.test/v1/login", "", "", kForm, "", "user=zhang^&pwd=123", ""),
       {}},
      {"firefox posix multipart",
       "curl 'https://api.example.test/upload' \\\n"
       "  -X POST \\\n"
       "  -H 'Content-Type: multipart/form-data; boundary=---------------------------41184676334' \\\n"
       "  --data-binary $'-----------------------------41184676334\\r\\nContent-Disposition: form-data; "
       "name=\"title\"\\r\\n\\r\\n\\u5e74\\u62a5\\r\\n-----------------------------41184676334\\r\\n"
       "Content-Disposition: form-data; name=\"file\"; filename=\"report.pdf\"\\r\\nContent-Type: application/pdf"
       "\\r\\n\\r\\n-----------------------------41184676334--\\r\\n'",
       AsUtf8(Expected("POST", "https://api.example.test/upload", "", "", "multipart/form-data", "",
                       Gbk("title=年报&file=#files#"), "report.pdf")),
       {kMultipartNotice}},
      {"firefox windows get",
       "curl ^\"https://api.example.test/v1/items?page=2^\" ^\n"
       "  --compressed ^\n"
       "  -H ^\"Accept: application/json^\" ^\n"
       "  -H ^\"Cookie: sid=abc123^\"",
       Expected("GET", "https://api.example.test/v1/items?page=2", "", "", kForm,
                "Accept: application/json\r\nCookie: sid=abc123", "", ""),
       {}},
      {"firefox windows json post",
       "curl ^\"https://api.example.test/v1/login^\" ^\n"
       "  -X POST ^\n"
       "  -H ^\"Content-Type: application/json^\" ^\n"
       "  --data-raw ^\"{\\\"user\\\":\\\"zhang\\\",\\\"n\\\":1}^\"",
       Expected("POST", "https://api.example.test/v1/login", "", "", "application/json", "",
                "{\"user\":\"zhang\",\"n\":1}", ""),
       {}},
      // Postman's code snippets write a form as --form. With text alone the form sends it as a form
      // body (a multipart one goes only with an upload file), the fields written %XX as curl sends
      // their bytes; with a file it stays multipart.
      {"postman form of text fields",
       "curl --location 'https://api.example.test/v1/profile' \\\n"
       "--form 'name=\"张三 &x\"' \\\n"
       "--form 'page=\"1\"'",
       Expected("POST", "https://api.example.test/v1/profile", "", "", kForm, "", "name=%E5%BC%A0%E4%B8%89+%26x&page=1",
                ""),
       {"-F 只有文字字段：按表单格式（application/x-www-form-urlencoded）发送，服务器一般同样读取"}},
      {"postman form with a file",
       "curl --location 'https://api.example.test/v1/upload' \\\n"
       "--form 'title=\"年报\"' \\\n"
       "--form 'file=@\"/tmp/report.pdf\"'",
       Expected("POST", "https://api.example.test/v1/upload", "", "", "multipart/form-data", "",
                Gbk("title=年报&file=#files#"), "/tmp/report.pdf"),
       {}},
  };
  for (const TCopiedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TCurlImport imported = ImportCurlCommand(c.command);
    EXPECT_EQ(imported.Method, c.expected.Method);
    EXPECT_EQ(imported.Url, c.expected.Url);
    EXPECT_EQ(imported.UserAgent, c.expected.UserAgent);
    EXPECT_EQ(imported.Referer, c.expected.Referer);
    EXPECT_EQ(imported.ContentType, c.expected.ContentType);
    EXPECT_EQ(imported.Headers, c.expected.Headers);
    EXPECT_EQ(imported.Params, c.expected.Params);
    EXPECT_EQ(imported.UploadFile, c.expected.UploadFile);
    EXPECT_EQ(imported.ParamCharset, c.expected.ParamCharset);
    EXPECT_EQ(NoticesInUtf8(imported), c.notices);
  }
}

// 参数编码: a command whose URL, body and header values are UTF-8 (a browser's) is UTF-8, its text
// going in without tokens, and the notices name where the session writes %XX that curl sends as
// bytes; one holding bytes that are no UTF-8 (this program's own for a GBK record) is GBK, a UTF-8
// parameter text in one #utf8 token as ever. User-Agent and Referer are GBK text with either.
TEST(CurlImport, AUtf8CommandGoesInAsUtf8AndAnyOtherAsGbk) {
  struct TCase {
    std::string name;
    std::string command;
    records::TParamCharset charset;
    std::string url, params, headers, userAgent;  // ANSI
    std::vector<std::string> notices;             // UTF-8
  };
  const std::string kUaNotice = "User-Agent 中的非 ASCII 文字已按 GBK 保存：程序发送 GBK 字节，命令里是 UTF-8";
  const std::vector<TCase> cases = {
      {"utf-8 throughout",
       "curl 'http://h.test/搜索?q=中' -H 'X-Name: 张三' -A '代理' --data-raw 'a=张三&b=%41'",
       records::TParamCharset::Utf8,
       Gbk("http://h.test/搜索?q=中"),
       Gbk("a=张三&b=%41"),
       Gbk("X-Name: 张三"),
       Gbk("代理"),
       {"URL 中的非 ASCII 文字按 UTF-8 写成 %XX 发送，curl 按原样发送",
        "参数 中的非 ASCII 文字按表单的格式写成 %XX 发送（如浏览器提交表单），curl 按原样发送", kUaNotice}},
      {"a json body goes as it is",
       "curl http://h.test/j -H 'Content-Type: application/json' -d '{\"名\":1}'",
       records::TParamCharset::Utf8,
       "http://h.test/j",
       Gbk("{\"名\":1}"),
       "",
       "",
       {}},
      {"bytes that are no utf-8 keep it gbk",
       "curl http://h.test/ -H $'X-A: \\xd6\\xd0' --data-raw '名=1'",
       records::TParamCharset::Gbk,
       "http://h.test/",
       Gbk("#utf8名#=1"),
       "X-A: \xD6\xD0",
       "",
       {kUtf8Notice}},
      {"a user agent alone keeps it gbk",
       "curl http://h.test/ -A '代理'",
       records::TParamCharset::Gbk,
       "http://h.test/",
       "",
       "",
       Gbk("代理"),
       {kUaNotice}},
      {"ascii is gbk",
       "curl http://h.test/?q=%E4 -d 'a=1'",
       records::TParamCharset::Gbk,
       "http://h.test/?q=%E4",
       "a=1",
       "",
       "",
       {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TCurlImport imported = ImportCurlCommand(c.command);
    EXPECT_EQ(imported.ParamCharset, c.charset);
    EXPECT_EQ(imported.Url, c.url);
    EXPECT_EQ(imported.Params, c.params);
    EXPECT_EQ(imported.Headers, c.headers);
    EXPECT_EQ(imported.UserAgent, c.userAgent);
    EXPECT_EQ(NoticesInUtf8(imported), c.notices);
    EXPECT_EQ(request::RecordOfImport(imported).ParamCharset, c.charset);
  }
}

TEST(CurlImport, WhatTheFormCannotHoldIsListedNeverDropped) {
  const TCurlImport imported = ImportCurlCommand(
      "curl -sSL -k -o out.json --connect-timeout 5 -x http://proxy.test:3128 -u 'ann:pa:ss' -e 'https://r.test/;auto' "
      "-A agent -X put -H 'Host: other.test' -H 'X-Drop:' -H 'X-Empty;' -H 'no colon' --http2 --fancy "
      "-d @body.json --data-urlencode 'q=a b&c' --data-urlencode '=x/y' --data-urlencode plain "
      "'http://h.test/a' 'http://h.test/b'; echo done");
  EXPECT_EQ(imported.Method, "PUT");
  EXPECT_EQ(imported.Url, "http://h.test/a");
  EXPECT_EQ(imported.UserAgent, "agent");
  EXPECT_EQ(imported.Referer, "https://r.test/");
  EXPECT_EQ(imported.Headers, "Authorization: Basic YW5uOnBhOnNz\r\nX-Empty: ");
  // The file of -d is not there, which curl sends as an empty piece; --data-urlencode writes a
  // space as '+'.
  EXPECT_EQ(imported.Params, "&q=a+b%26c&x%2Fy&plain");
  EXPECT_THAT(
      NoticesInUtf8(imported),
      ElementsAre("命令在“;”处结束，之后的内容没有导入", "-k：本程序总是验证服务器证书",
                  "--connect-timeout 5：表单没有对应的设置", "-x http://proxy.test:3128：代理请在「设置篇」中设置",
                  "-e 的 ;auto（随重定向自动更新 Referer）：表单没有对应的设置",
                  "-H Host: other.test：这个请求头由程序按 URL 和请求体填写",
                  "-H X-Drop:（不发送 curl 自己的这个请求头）：表单没有对应的设置", "-H no colon：不是「名称: 值」",
                  "--http2：本程序总是用 HTTP/1.1", "--fancy：表单没有对应的设置",
                  "-d @body.json：找不到这个文件（相对路径从本程序的当前目录算起），没有导入",
                  "命令中有 2 个 URL，只导入了第一个", "-X put：按方法列表的 PUT 导入",
                  "-s -S -o out.json：只影响 curl 的输出，没有导入"));
}

TEST(CurlImport, GetWithDataHeadAndForms) {
  TCurlImport imported = ImportCurlCommand("curl -G 'http://h.test/s?x=1' -d 'q=1' --data-raw 'r=2'");
  EXPECT_EQ(imported.Method, "GET");
  EXPECT_EQ(imported.Url, "http://h.test/s?x=1&");
  EXPECT_EQ(imported.Params, "q=1&r=2");
  imported = ImportCurlCommand("curl -I h.test/x");
  EXPECT_EQ(imported.Method, "HEAD");
  EXPECT_EQ(imported.Url, "http://h.test/x");
  imported = ImportCurlCommand("curl 'http://h.test/up' -F 'id=9527' -F 'file=@/tmp/a b.rar' --form-string 'at=@x'");
  EXPECT_EQ(imported.Method, "POST");
  EXPECT_EQ(imported.ContentType, "multipart/form-data");
  EXPECT_EQ(imported.Params, "id=9527&file=#files#&at=@x");
  EXPECT_EQ(imported.UploadFile, "/tmp/a b.rar");
  EXPECT_THAT(imported.Notices, IsEmpty());
  imported = ImportCurlCommand("curl --json '{\"a\":1}' http://h.test/j");
  EXPECT_EQ(imported.Method, "POST");
  EXPECT_EQ(imported.ContentType, "application/json");
  EXPECT_EQ(imported.Headers, "Accept: application/json");
  EXPECT_EQ(imported.Params, "{\"a\":1}");
  // What follows a '#' is a fragment to curl, never sent, and so no token of the program's.
  imported = ImportCurlCommand("curl 'http://h.test/a\\[1\\]?t=#ntime#'");
  EXPECT_EQ(imported.Url, "http://h.test/a[1]?t=");
  EXPECT_THAT(NoticesInUtf8(imported), ElementsAre("URL 的片段 #ntime# 已去掉：curl 不发送 # 及其后的部分"));
  // The session writes what RFC 3986 leaves out as %XX; curl sends the target as it stands.
  imported = ImportCurlCommand("curl --request-target '/a b?q=\"x\"' 'http://h.test/p?r#f'");
  EXPECT_EQ(imported.Url, "http://h.test/a b?q=\"x\"");
  EXPECT_THAT(
      NoticesInUtf8(imported),
      ElementsAre("URL 的片段 #f 已去掉：curl 不发送 # 及其后的部分",
                  "--request-target /a b?q=\"x\"：其中的 #、空格、引号等字符程序写成 %XX 发送，curl 按原样发送"));
  // Only a real scheme counts: before "://" may stand letters, digits, '+', '-' and '.', so "#://"
  // is a path of the guessed http://, whose fragment then goes (the fuzzer found an empty URL here).
  const std::pair<const char*, const char*> guessed[] = {{"curl '#://x'", "http://"},
                                                         {"curl 'h.test/a://b'", "http://h.test/a://b"},
                                                         {"curl '1x://h/'", "http://1x://h/"},
                                                         {"curl 'svn+ssh://h/'", "svn+ssh://h/"}};
  for (const auto& [command, url] : guessed) EXPECT_EQ(ImportCurlCommand(command).Url, url) << command;
  for (const char* bad : {"", "wget http://x/", "curl -s", "curl 'open"}) {
    EXPECT_THROW(ImportCurlCommand(bad), request::ECurlImportError) << bad;
  }
}

// The program's own command, read back, gives a form that sends the same: the target as it goes
// out (its GBK bytes as %XX), the parameter text's GBK bytes (written \xHH), the extra headers, the
// method, the multipart parts.
TEST(CurlImport, TheProgramsOwnCommandsComeBackAsTheForm) {
  request::TRequestStart start;
  start.RepeatCount = "1";
  start.ContentType = "application/json";
  start.Url = "http://127.0.0.1:8080/api/" + Gbk("路径") + "?";
  start.Params = Gbk("{\r\n  \"名字\": \"it's\"\r\n}");
  start.UserAgent = "Agent/1";
  start.Referer = "http://127.0.0.1/r";
  start.Headers = "Authorization: Bearer abc\r\nAccept: application/json";
  request::TCookieJar jar;
  jar.AddLines("sid=1; path=/", "http://127.0.0.1:8080/");
  request::TRequestContext context;
  context.CookieJar = &jar;
  TCurlImport back = ImportCurlCommand(request::CurlCommandFor(start, "PATCH", "", context));
  EXPECT_EQ(back.Method, "PATCH");
  EXPECT_EQ(back.Url, "http://127.0.0.1:8080/api/%C2%B7%BE%B6?");
  EXPECT_EQ(back.Params, start.Params);
  EXPECT_EQ(back.UserAgent, start.UserAgent);
  EXPECT_EQ(back.Referer, start.Referer);
  EXPECT_EQ(back.ContentType, "application/json");
  EXPECT_EQ(back.Headers, start.Headers);
  // The jar's cookies are a file for curl's cookie engine, which the form does not read; in this
  // program the jar holds them still.
  EXPECT_THAT(NoticesInUtf8(back), ElementsAre("-b <(…)：表单不从文件读取 Cookie"));

  // A body too long for an argument comes in on standard input.
  start.Headers.clear();
  start.Params = std::string(100000, 'x') + Gbk("中");
  back = ImportCurlCommand(request::CurlCommandFor(start, "POST", "", context));
  EXPECT_EQ(back.Params, start.Params);
  EXPECT_EQ(back.Url, "http://127.0.0.1:8080/api/%C2%B7%BE%B6?");

  // A UTF-8 record's command is UTF-8 and comes back so; its target goes as %XX of UTF-8.
  start.ParamCharset = records::TParamCharset::Utf8;
  start.Params = Gbk("{\"名字\": \"#utf8张三#\"}");
  back = ImportCurlCommand(request::CurlCommandFor(start, "POST", "", context));
  EXPECT_EQ(back.ParamCharset, records::TParamCharset::Utf8);
  EXPECT_EQ(back.Params, Gbk("{\"名字\": \"张三\"}"));
  EXPECT_EQ(back.Url, "http://127.0.0.1:8080/api/%E8%B7%AF%E5%BE%84?");
  start.ParamCharset = records::TParamCharset::Gbk;

  start.ContentType = "multipart/form-data";
  start.Params = Gbk("id=9527&t=a=b 中&file=#files#");
  back = ImportCurlCommand(request::CurlCommandFor(start, "POST", "/tmp/123.rar", context));
  EXPECT_EQ(back.Params, start.Params);
  EXPECT_EQ(back.UploadFile, "/tmp/123.rar");
  EXPECT_EQ(back.ContentType, "multipart/form-data");
  EXPECT_THAT(NoticesInUtf8(back), ElementsAre("-b <(…)：表单不从文件读取 Cookie"));
}

// The files of -d, --data-binary and -T: what the form cannot hold of them is named.
TEST(CurlImport, FilesTheCommandSends) {
  quillmox::testing::TempDir dir;
  const std::string path = (dir / "body.json").string();
  quillmox::testing::WriteFileBytes(path, "{\"a\": 1}\n");
  TCurlImport imported = ImportCurlCommand("curl http://h.test/j --data-binary @" + path);
  EXPECT_EQ(imported.Method, "POST");
  EXPECT_EQ(imported.Params, "{\"a\": 1}\n");
  EXPECT_THAT(NoticesInUtf8(imported),
              ElementsAre("参数 中有单独的 LF 或 CR 换行：发送时写成 CR LF", "参数 首尾的空白或换行发送时会去掉"));
  imported = ImportCurlCommand("curl http://h.test/j -d @" + path);
  EXPECT_EQ(imported.Params, "{\"a\": 1}");
  EXPECT_THAT(imported.Notices, IsEmpty());

  // An upload to a bare host gets the file's name; one from standard input none.
  imported = ImportCurlCommand("curl -T " + path + " http://h.test");
  EXPECT_EQ(imported.Method, "PUT");
  EXPECT_EQ(imported.Url, "http://h.test/body.json");
  EXPECT_EQ(imported.ContentType, "");
  imported = ImportCurlCommand("curl -T - 'http://h.test/up/?x=1' -d a=1");
  EXPECT_EQ(imported.Url, "http://h.test/up/?x=1");
  EXPECT_EQ(imported.Params, "");
  EXPECT_THAT(NoticesInUtf8(imported),
              ElementsAre("-T -：从标准输入读取的内容没有导入",
                          "命令同时有 -T 和 -d 或 -F（curl 不执行这样的命令）：只导入了 -T 的文件"));

  quillmox::testing::WriteFileBytes(dir / "nul.bin", std::string("a\0b", 3));
  quillmox::testing::WriteFileBytes(dir / "huge.bin", "");
  std::filesystem::resize_file(dir / "huge.bin", request::kMaxCurlDataFileBytes + 1);
  imported = ImportCurlCommand("curl http://h.test/ --data-binary @" + (dir / "nul.bin").string() + " -d @" +
                               (dir / "huge.bin").string() + " -d @- -d @" + dir.path().string());
  EXPECT_EQ(imported.Params, "&&&");
  EXPECT_THAT(
      NoticesInUtf8(imported),
      ElementsAre("--data-binary @" + (dir / "nul.bin").string() + "：文件含 NUL 字节，表单存不下，没有导入",
                  "-d @" + (dir / "huge.bin").string() + "：文件大于 64 MiB，没有导入",
                  "-d @-：从标准输入读取的内容没有导入", "-d @" + dir.path().string() + "：不是普通文件，没有导入"));
}
