// The Postman and OpenAPI imports, on the collection and documents of tests/fixtures/import: the
// records and constants they make, the same records from an OpenAPI document in JSON and in
// YAML, and the refusals of documents that are not of their format, naming where.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/request/ImportDocument.h"
#include "core/request/OpenApiImport.h"
#include "core/request/PostmanImport.h"
#include "core/text/AnsiText.h"
#include "support/GbkText.h"
#include "support/TempDir.h"

namespace quillmox::request {
namespace {

using testing::Gbk;

const std::filesystem::path kFixtures = QUILLMOX_IMPORT_FIXTURES;

// Both parsers give the same tree type, so the importers and the comparisons below need not know
// which syntax a fixture was written in.
TImportTree Fixture(const std::string& name, bool yaml = false) {
  const std::string bytes = testing::ReadFileBytes(kFixtures / name);
  return yaml ? ParseYamlDocument(bytes) : ParseJsonDocument(bytes);
}

// The fields an import fills, each as UTF-8 for readable failures.
struct TExpected {
  const char* name;
  const char* method;
  const char* contentType;
  const char* url;
  // Holds the request body, whether form pairs, JSON or XML. A query stays in url:
  // "#baseUrl#/admin/stats?day=1" goes with empty params.
  const char* params;
  // Several headers are joined by \r\n, with none after the last one.
  const char* headers;
};

// The size is asserted first because the loop indexes both vectors with one counter. A failed
// ASSERT returns from this helper only, so the calling test still runs its remaining checks.
void ExpectRecords(const std::vector<records::RequestRecord>& records, const std::vector<TExpected>& expected) {
  ASSERT_EQ(records.size(), expected.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    const records::RequestRecord& record = records[i];
    const TExpected& want = expected[i];
    SCOPED_TRACE(want.name);
    // Name, URL, parameters and headers are stored in GBK, so the expected UTF-8 text is converted
    // before comparing. Method and content type are plain ASCII here and are compared as they
    // stand.
    EXPECT_EQ(record.Name, Gbk(want.name));
    EXPECT_EQ(record.Method, want.method);
    EXPECT_EQ(record.ContentType, want.contentType);
    EXPECT_EQ(record.Url, Gbk(want.url));
    EXPECT_EQ(record.Parameters, Gbk(want.params));
    EXPECT_EQ(record.Headers, Gbk(want.headers));
    EXPECT_EQ(record.ParamCharset, records::TParamCharset::Utf8);
  }
}

std::vector<std::string> NoticeLines(const TImportedRequests& imported) {
  std::vector<std::string> lines;
  for (const TImportNotice& notice : imported.Notices) {
    lines.push_back(text::AnsiToUtf8(notice.Request) + ": " + text::AnsiToUtf8(notice.Text));
  }
  return lines;
}

// Also what a record carries when it has no body, as the GET ones do, or a body of a type it does
// not take over: the XML note keeps this value and names application/xml in a Content-Type line of
// its headers.
constexpr const char* kForm = "application/x-www-form-urlencoded";

TEST(PostmanImport, FoldersVariablesBodiesAndAuthorisationBecomeRecords) {
  const TImportTree collection = Fixture("shop.postman_collection.json");
  const TImportTree environment = Fixture("shop.postman_environment.json");
  const TImportedRequests imported = ImportPostmanCollection(collection, &environment);
  // Folder names are put before the request's name with slashes, as in 用户/资料/上传头像, and the order
  // of the records is part of what is checked.
  ExpectRecords(
      imported.Records,
      {
          {"用户/登录", "POST", kForm, "#baseUrl#/login", "user=#user#&password=a%26b%3Dc%201",
           "X-Client: quillmox #version#"},
          {"用户/资料/上传头像", "POST", "multipart/form-data", "#baseUrl#/users/#id#/avatar",
           "nick=小明&avatar=#files#", "Authorization: Bearer #token#"},
          {"下单", "POST", "application/json", "#baseUrl#/orders?channel=app",
           R"({"sku":"#sku#","count":2,"at":#ntime#,"id":"#$guid#"})", "Authorization: Bearer #token#"},
          {"备注", "PUT", kForm, "#baseUrl#/orders/1/note", "<note>#sku#</note>",
           "Authorization: Bearer #token#\r\nContent-Type: application/xml"},
          {"后台统计", "GET", kForm, "#baseUrl#/admin/stats?day=1", "", "Authorization: Basic YWRtaW46czNjcmV0"},
          {"查询商品", "POST", kForm, "#baseUrl#/graphql", "", ""},
          {"健康检查", "GET", kForm, "#baseUrl#/health", "", "Authorization: Bearer #token#"},
      });
  EXPECT_EQ(imported.EnvironmentName, Gbk("商城接口"));
  // The environment's values first and winning; a disabled one left out; the path variable last.
  const std::vector<records::Constant> constants = {{"#baseUrl#", "http://127.0.0.1:PORT"},
                                                    {"#user#", "tester"},
                                                    {"#token#", "tok-123"},
                                                    {"#sku#", "A-100"},
                                                    {"#version#", "3"},
                                                    {"#id#", "7"}};
  // Constants are compared by index, so their order counts as well as their values. The size has
  // to match before the loop may index the imported ones.
  ASSERT_EQ(imported.Constants.size(), constants.size());
  for (std::size_t i = 0; i < constants.size(); ++i) {
    EXPECT_EQ(imported.Constants[i].Name, constants[i].Name) << i;
    EXPECT_EQ(imported.Constants[i].Value, constants[i].Value) << i;
  }
  const std::vector<std::string> notices = {
      "用户/登录: 测试脚本未导入",
      "用户/资料/上传头像: 文件字段 avatar 需在表单里选择文件",
      "下单: 动态变量 {{$guid}} 没有对应的记号，保留为 #$guid#",
      "下单: 预请求脚本未导入",
      "查询商品: 认证方式 awsv4 未导入",
      "查询商品: 请求体 graphql 未导入",
  };
  // A notice does not drop its request: 查询商品 has two, for its authorisation and its body, and
  // still has a record above, with empty parameters and headers.
  EXPECT_EQ(NoticeLines(imported), notices);
}

TEST(PostmanImport, CredentialsWithVariablesAreANoticeNotAHeader) {
  const TImportTree collection = ParseJsonDocument(R"({"info": {"name": "c"}, "item": [
    {"name": "a", "request": {"url": "http://h/", "auth": {"type": "basic", "basic": [
      {"key": "username", "value": "{{user}}"}, {"key": "password", "value": "p"}]}}},
    {"name": "a", "request": "http://h/{{path}}"}]})");
  const TImportedRequests imported = ImportPostmanCollection(collection);
  ASSERT_EQ(imported.Records.size(), 2U);
  // Basic authorisation encodes user name and password together in base64, where a #user# mark
  // could no longer be found and replaced. So the header is left out and a notice tells of it,
  // while a bearer token can stay in its header as #token#.
  EXPECT_EQ(imported.Records[0].Headers, "");
  // Both items are called "a"; the second gets a number to keep the names apart. Its request is a
  // bare URL string instead of an object, which the importer takes as well.
  EXPECT_EQ(imported.Records[1].Name, "a (2)");
  EXPECT_EQ(imported.Records[1].Url, "http://h/#path#");
  ASSERT_EQ(imported.Notices.size(), 1U);
  EXPECT_NE(text::AnsiToUtf8(imported.Notices[0].Text).find("Basic"), std::string::npos);
}

TEST(OpenApiImport, OperationsParametersAndBodiesBecomeRecords) {
  const TImportedRequests imported = ImportOpenApiDocument(Fixture("petstore.json"));
  // A path parameter turns into a mark, {petId} into #petId#, while the record named by method and
  // path keeps the braces in its name. Query parameters with their values go into the URL, header
  // parameters into the headers, and a cookie parameter into a Cookie header.
  ExpectRecords(
      imported.Records,
      {
          {"listPets", "GET", kForm, "http://127.0.0.1:9/v1/pets?limit=20&tag=猫", "", "X-Trace-Id: t-1"},
          // Owner.best refers to Owner itself: the cycle ends in null.
          {"createPet", "POST", "application/json", "http://127.0.0.1:9/v1/pets",
           R"({"name":"","tags":[],"owner":{"name":"","pets":[],"best":null},"age":0,"vaccinated":false})", ""},
          {"GET /pets/{petId}", "GET", kForm, "http://127.0.0.1:9/v1/pets/#petId#", "", "Cookie: session=abc"},
          {"updatePet", "PUT", "application/json", "http://127.0.0.1:9/v1/pets/#petId#", R"({"name":"Tom"})", ""},
          {"deletePet", "DELETE", kForm, "http://127.0.0.1:9/v1/pets/#petId#", "", ""},
          {"uploadPhoto", "POST", kForm, "http://127.0.0.1:9/v1/pets/#petId#/photo",
           "caption=on%20the%20sofa%20%26%20asleep&public=false", ""},
      });
  // Four records use #petId# in their URL, yet it is defined once.
  ASSERT_EQ(imported.Constants.size(), 1U);
  EXPECT_EQ(imported.Constants[0].Name, "#petId#");
  EXPECT_EQ(imported.Constants[0].Value, "42");
  EXPECT_EQ(imported.EnvironmentName, Gbk("宠物店"));
  // The message after << is evaluated only when the check fails, and then there is at least one
  // notice, so front() never meets an empty vector.
  EXPECT_TRUE(imported.Notices.empty()) << NoticeLines(imported).front();
}

TEST(OpenApiImport, YamlGivesTheRecordsOfTheSameDocumentInJson) {
  const TImportedRequests json = ImportOpenApiDocument(Fixture("petstore.json"));
  const TImportedRequests yaml = ImportOpenApiDocument(Fixture("petstore.yaml", true));
  // Compares the parsed trees themselves. If this fails the difference comes from the parsers; if
  // only the loop below fails, it arose in the import.
  EXPECT_EQ(Fixture("petstore.json"), Fixture("petstore.yaml", true));
  ASSERT_EQ(json.Records.size(), yaml.Records.size());
  for (std::size_t i = 0; i < json.Records.size(); ++i) {
    const records::RequestRecord &a = json.Records[i], &b = yaml.Records[i];
    // std::tie compares the six text fields as tuples of references, without copying them.
    // ParamCharset is not among them.
    EXPECT_EQ(std::tie(a.Name, a.Method, a.ContentType, a.Url, a.Parameters, a.Headers),
              std::tie(b.Name, b.Method, b.ContentType, b.Url, b.Parameters, b.Headers))
        << i;
  }
}

TEST(OpenApiImport, ServerGivenReplacesTheDocumentsAndSchemesAreChecked) {
  const TImportTree document = Fixture("petstore.yaml", true);
  const TImportedRequests imported = ImportOpenApiDocument(document, std::string("https://api.test/base/"));
  // The given server ends in a slash and the path begins with one, but the URL has a single slash
  // between them: /base/ and /pets give /base/pets.
  EXPECT_EQ(imported.Records.front().Url, "https://api.test/base/pets?limit=20&tag=" + Gbk("猫"));
  const TImportedRequests relative =
      ImportOpenApiDocument(ParseYamlDocument("openapi: 3.1.0\nservers: [{url: /api}]\npaths: {/a: {get: {}}}\n"));
  // A server without scheme and host does not stop the import. The URL stays relative, /api and /a
  // giving /api/a, and one notice is added.
  EXPECT_EQ(relative.Records.front().Url, "/api/a");
  EXPECT_EQ(relative.Notices.size(), 1U);
}

// YAML scalars as JSON has them, quoted ones always text.
TEST(ImportDocument, YamlScalarsTakeTheirJsonKinds) {
  // Both ~ and a key with nothing after it become null, FALSE in capitals is still a boolean, and
  // 1e3 is a number equal to 1000.0.
  EXPECT_EQ(ParseYamlDocument("a: 1\nb: -2.5\nc: true\nd: ~\ne: '1'\nf: text\ng:\nh: [1e3, FALSE]\n"),
            ParseJsonDocument(R"({"a":1,"b":-2.5,"c":true,"d":null,"e":"1","f":"text","g":null,"h":[1000.0,false]})"));
  // Numbers by the core schema's patterns, and what only looks like one stays text.
  EXPECT_EQ(ParseYamlDocument("i: .5\nj: 5.\nk: 1e\nl: '-'\nm: +7\nn: 1.2.3\no: -e5\np: 2E-2\nq: Null\n"),
            ParseJsonDocument(R"({"i":0.5,"j":5.0,"k":"1e","l":"-","m":7,"n":"1.2.3","o":"-e5","p":0.02,"q":null})"));
}

// The walks over the tree recurse once a level, so a document nested deeper than 256 levels is
// refused where it goes too deep, before anything walks it.
TEST(ImportDocument, DeepNestingIsRefused) {
  // As many closing brackets as opening ones, so the text is well formed and depth is the only
  // ground for refusing it.
  const std::string deep = std::string(300, '[') + std::string(300, ']');
  try {
    (void)ParseJsonDocument("{\"openapi\": " + deep + "}");
    FAIL() << "parsed";
  } catch (const EImportError& error) {
    // The column is that of the first bracket too many. The text before the brackets takes 12
    // columns and its object is level 1, so bracket k stands in column 12 + k at level k + 1.
    // Level 257 is bracket 256, in column 268.
    EXPECT_EQ(text::AnsiToUtf8(error.what()), "JSON 语法错误（1:268）：嵌套超过 256 层");
  }
  EXPECT_THROW((void)ParseYamlDocument("openapi: " + deep + "\n"), EImportError);
  // Brackets in strings are text.
  EXPECT_EQ(ParseJsonDocument("[\"" + std::string(300, '[') + "\\\"\"]").at(0).get<std::string>().size(), 301U);
}

struct TRefusal {
  // Becomes part of the test's name, so it must be unique in the table and made of letters, digits
  // and underscores, as GoogleTest requires.
  const char* name;
  const char* format;  // postman, openapi-json, openapi-yaml
  const char* text;
  const char* message;  // part of what() as UTF-8
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TRefusal. Without it a failure would show the struct as raw bytes.
void PrintTo(const TRefusal& refusal, std::ostream* out) { *out << refusal.name; }

class ImportRefusals : public ::testing::TestWithParam<TRefusal> {};

TEST_P(ImportRefusals, NameWhereTheDocumentIsWrong) {
  const TRefusal& refusal = GetParam();
  const std::string format = refusal.format;
  try {
    // Whatever is neither "postman" nor "openapi-json" is parsed as YAML, so a misspelt format in
    // the table is not reported as such.
    if (format == "postman") {
      (void)ImportPostmanCollection(ParseJsonDocument(refusal.text));
    } else if (format == "openapi-json") {
      (void)ImportOpenApiDocument(ParseJsonDocument(refusal.text));
    } else {
      (void)ImportOpenApiDocument(ParseYamlDocument(refusal.text));
    }
    // Reached only when nothing was thrown. An exception of another type passes the handler below,
    // and GoogleTest reports it as a failure of the test.
    FAIL() << "imported";
  } catch (const EImportError& error) {
    // A search and not an equality, so a row may give just the start of a position: "（4:" fixes
    // the line and leaves the column open.
    EXPECT_NE(text::AnsiToUtf8(error.what()).find(refusal.message), std::string::npos)
        << text::AnsiToUtf8(error.what());
  }
}

const TRefusal kRefusals[] = {
    {"BadJson", "postman", "{\n  \"info\": {\"name\": \"c\"},\n  \"item\": [,]\n}", "JSON 语法错误（3:12）"},
    {"TruncatedJson", "openapi-json", "{\"openapi\": \"3.0.0\", \"paths\": {", "JSON 语法错误（1:32）"},
    {"BadYaml", "openapi-yaml", "openapi: 3.0.0\npaths:\n  /a: [1, 2\n  /b: {}\n", "YAML 语法错误（4:"},
    {"YamlBadIndent", "openapi-yaml", "openapi: 3.0.0\n paths: {}\n", "YAML 语法错误（2:"},
    {"NoItems", "postman", R"({"info": {"name": "c"}})", "缺少字段 item"},
    {"NoInfo", "postman", R"({"item": []})", "缺少字段 info"},
    {"NoUrl", "postman", R"({"info": {"name": "c"}, "item": [{"name": "a", "request": {"method": "GET"}},
      {"name": "f", "item": [{"name": "b", "request": {}}]}]})",
     "缺少字段 item[0].request.url"},
    {"NoUrlInFolder", "postman", R"({"info": {"name": "c"}, "item": [{"name": "f", "item": [
      {"name": "b", "request": "http://h/"}, {"name": "b", "request": {"header": []}}]}]})",
     "缺少字段 item[0].item[1].request.url"},
    {"NoRequest", "postman", R"({"info": {"name": "c"}, "item": [{"name": "a"}]})", "缺少字段 item[0].request"},
    {"HeaderWithoutKey", "postman", R"({"info": {"name": "c"}, "item": [{"name": "a", "request":
      {"url": "http://h/", "header": [{"value": "v"}]}}]})",
     "缺少字段 item[0].request.header[0].key"},
    {"ItemsNotArray", "postman", R"({"info": {"name": "c"}, "item": {}})", "字段 item 应为数组"},
    {"NoPaths", "openapi-json", R"({"openapi": "3.0.0"})", "缺少字段 paths"},
    {"NoVersion", "openapi-yaml", "paths: {}\n", "缺少字段 openapi"},
    {"Swagger2", "openapi-yaml", "openapi: 2.0\npaths: {}\n", "不支持的 OpenAPI 版本"},
    {"ParameterWithoutName", "openapi-yaml",
     "openapi: 3.0.0\npaths:\n  /a:\n    get:\n      parameters: [{in: query}]\n",
     "缺少字段 paths./a.get.parameters[0].name"},
    {"MissingReference", "openapi-yaml",
     "openapi: 3.0.0\npaths:\n  /a:\n    get:\n      parameters: [{$ref: '#/components/parameters/X'}]\n",
     "$ref 指向不存在的字段"},
    {"ReferenceLoop", "openapi-yaml",
     "openapi: 3.0.0\npaths:\n  /a: {$ref: '#/paths/~1b'}\n  /b: {$ref: '#/paths/~1a'}\n", "$ref 循环"},
};

INSTANTIATE_TEST_SUITE_P(Documents, ImportRefusals, ::testing::ValuesIn(kRefusals),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace quillmox::request
