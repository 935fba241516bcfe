// The method table and the core's readers of it: for every row, the session, the worker, the curl
// command (run by the real curl) and the curl import put the parameters and the body where the
// row's body rule says, against the raw capture server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/app/IniFile.h"
#include "core/request/CurlCommand.h"
#include "core/request/CurlImport.h"
#include "core/request/DveThread.h"
#include "core/request/Methods.h"
#include "core/request/MyQQ.h"
#include "core/text/AsciiCase.h"
#include "support/CaptureServer.h"
#include "support/FixedRequestForm.h"
#include "support/TempDir.h"

using namespace quillmox;
using quillmox::testing::TCaptureServer;
using quillmox::testing::TempDir;
using request::kRequestMethods;
using request::TBodyRule;
using request::TRequestMethod;

namespace {

// The rule's meaning written out apart from the code under test.
bool ParamsAreTheBody(TBodyRule rule) { return rule != TBodyRule::None; }

bool BodyGoesOut(TBodyRule rule, std::string_view body) {
  switch (rule) {
    case TBodyRule::None:
      return false;
    case TBodyRule::Always:
      return true;
    case TBodyRule::UnlessEmpty:
      return !body.empty();
  }
  return false;
}

// The request line, whether the head has a Content-Length, and the body.
struct TSeen {
  std::string RequestLine;
  bool HasLength = false;
  std::string Body;
  bool operator==(const TSeen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TSeen& seen) {
  return out << "{" << seen.RequestLine << ", length " << seen.HasLength << ", body \"" << seen.Body << "\"}";
}

TSeen Seen(const std::string& raw) {
  const auto parts = quillmox::testing::SplitRequest(raw);
  TSeen seen{parts.RequestLine, false, parts.Body};
  for (const std::string& line : parts.HeaderLines)
    seen.HasLength = seen.HasLength || line.starts_with("Content-Length:");
  return seen;
}

// What a send of the form (URL "/m?", the parameter text `params`) with this row's method makes.
TSeen ExpectedFromTheForm(const TRequestMethod& method, const std::string& params) {
  const std::string name(method.Name);
  if (!ParamsAreTheBody(method.Body)) return {name + " /m?" + params + " HTTP/1.1", false, ""};
  const bool sent = BodyGoesOut(method.Body, params);
  return {name + " /m? HTTP/1.1", sent, sent ? params : ""};
}

class MethodTableTest : public ::testing::Test {
 protected:
  request::TRequestContext Context() const {
    request::TRequestContext context;
    context.Config = &config_;
    return context;
  }

  static request::TRequestStart StartOf(const TCaptureServer& server, const std::string& params) {
    request::TRequestStart start;
    start.RepeatCount = "1";
    start.Url = server.Url("/m?");
    start.Params = params;
    start.ContentType = "text/plain";
    return start;
  }

  TempDir dir_;
  app::TIniFile config_{dir_ / "Config.ini"};
};

}  // namespace

TEST(MethodTable, EveryRowIsFoundByItsNameAndNothingElseIs) {
  ASSERT_EQ(request::kRequestMethodNames.size(), kRequestMethods.size());
  for (std::size_t i = 0; i < kRequestMethods.size(); ++i) {
    const TRequestMethod& row = kRequestMethods[i];
    SCOPED_TRACE(std::string(row.Name));
    EXPECT_EQ(request::kRequestMethodNames[i], row.Name);
    EXPECT_FALSE(row.Help.empty());
    EXPECT_EQ(request::FindRequestMethod(row.Name), &row);
    EXPECT_TRUE(request::IsRequestMethod(row.Name));
    EXPECT_EQ(request::SendMethod(row.Name), row.Name);
    // A saved method in another case selects the row; only the row's own spelling is sent.
    const std::string lower = text::LowerAscii(row.Name);
    EXPECT_EQ(request::MethodItem(lower), row.Name);
    EXPECT_FALSE(request::IsRequestMethod(lower));
    EXPECT_EQ(request::SendsParamsAsBody(row.Name), ParamsAreTheBody(row.Body));
    for (const std::string_view body : {"", "k=v"}) {
      EXPECT_EQ(request::SendsBody(row.Name, body), BodyGoesOut(row.Body, body)) << body;
    }
  }
  for (const std::string_view other : {"TRACE", "CONNECT", "", "POST "}) {
    EXPECT_EQ(request::FindRequestMethod(other), nullptr) << other;
    EXPECT_EQ(request::MethodItem(other), "") << other;
    EXPECT_EQ(request::SendMethod(other), "GET") << other;
    EXPECT_FALSE(request::SendsParamsAsBody(other)) << other;
    EXPECT_FALSE(request::SendsBody(other, "k=v")) << other;
  }
}

TEST(MethodTable, TheSessionSendsABodyExactlyWhereTheRuleSays) {
  for (const TRequestMethod& row : kRequestMethods) {
    for (const std::string body : {"", "k=v"}) {
      SCOPED_TRACE(std::string(row.Name) + " with body \"" + body + "\"");
      TCaptureServer capture;
      request::TMyQQ session(nullptr, nullptr);
      std::string answer;
      EXPECT_TRUE(session.RequestStream(row.Name, capture.Url("/m"), body, answer));
      const bool sent = BodyGoesOut(row.Body, body);
      EXPECT_EQ(Seen(capture.OnlyRequest()), (TSeen{std::string(row.Name) + " /m HTTP/1.1", sent, sent ? body : ""}));
    }
  }
}

TEST_F(MethodTableTest, TheWorkerAndTheCurlCommandPutTheParametersWhereTheRuleSays) {
  for (const TRequestMethod& row : kRequestMethods) {
    for (const std::string params : {"", "k=v"}) {
      SCOPED_TRACE(std::string(row.Name) + " with parameters \"" + params + "\"");
      const TSeen expected = ExpectedFromTheForm(row, params);
      TCaptureServer worker;
      quillmox::testing::TFixedRequestForm form{std::string(row.Name)};
      request::TDveThread::Run(StartOf(worker, params), form, form, Context());
      EXPECT_EQ(Seen(worker.OnlyRequest()), expected);

      TCaptureServer curl;
      const std::string command = request::CurlCommandFor(StartOf(curl, params), row.Name, "", Context());
      quillmox::testing::WriteFileBytes(dir_ / "send.sh", command);
      const std::string call = "LC_ALL=C.UTF-8 bash '" + (dir_ / "send.sh").string() + "' >/dev/null 2>&1";
      EXPECT_EQ(std::system(call.c_str()), 0) << command;
      EXPECT_EQ(Seen(curl.OnlyRequest()), expected) << command;
    }
  }
}

TEST(MethodTable, TheCurlImportTakesEveryRowAndPlacesTheDataOfGetByTheRule) {
  for (const TRequestMethod& row : kRequestMethods) {
    SCOPED_TRACE(std::string(row.Name));
    // -G asks for the data in the query: of a method that sends its parameters as the body, the
    // URL takes it; of one that joins them to the URL, the parameters do.
    const request::TCurlImport imported =
        request::ImportCurlCommand("curl -G -X " + std::string(row.Name) + " 'http://h.test/p' -d 'a=1'");
    EXPECT_EQ(imported.Method, row.Name);
    if (ParamsAreTheBody(row.Body)) {
      EXPECT_EQ(imported.Url, "http://h.test/p?a=1");
      EXPECT_EQ(imported.Params, "");
    } else {
      EXPECT_EQ(imported.Url, "http://h.test/p?");
      EXPECT_EQ(imported.Params, "a=1");
    }
    EXPECT_EQ(request::ImportCurlCommand("curl -X " + text::LowerAscii(row.Name) + " http://h.test/").Method, row.Name);
  }
}
