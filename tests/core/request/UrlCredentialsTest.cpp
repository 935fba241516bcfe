// User information in a URL goes out as Basic credentials the way curl sends it, only to the
// origin it was typed for, and never into the log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/request/ExtraHeaders.h"
#include "core/request/MyQQ.h"
#include "core/request/UrlCredentials.h"
#include "support/CaptureServer.h"

using namespace quillmox;
namespace support = quillmox::testing;
using request::TMyQQ;
using support::TCaptureServer;
using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

std::vector<std::string> AuthorizationLines(const std::string& request) {
  std::vector<std::string> lines;
  for (const std::string& line : support::SplitRequest(request).HeaderLines) {
    if (line.starts_with("Authorization:")) lines.push_back(line);
  }
  return lines;
}

// What curl itself sends for the URL, as the capture server received it.
std::vector<std::string> CurlsAuthorization(const std::string& userInfo) {
  TCaptureServer capture;
  const std::string url = "http://" + userInfo + "@127.0.0.1:" + std::to_string(capture.Port()) + "/";
  const std::string command = "curl -s -o /dev/null '" + url + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return AuthorizationLines(capture.OnlyRequest());
}

}  // namespace

TEST(UrlCredentials, GoOutAsCurlSendsThem) {
  for (const std::string userInfo : {"user:pa%20ss", "user:p+w", "u%40x:p%3Ab", "only-user", "user:", ":secret"}) {
    TCaptureServer capture;
    TMyQQ session(nullptr, nullptr);
    EXPECT_EQ(session.Get("http://" + userInfo + "@127.0.0.1:" + std::to_string(capture.Port()) + "/p"), "ok");
    const std::vector<std::string> sent = AuthorizationLines(capture.OnlyRequest());
    EXPECT_EQ(sent.size(), 1u) << userInfo;
    EXPECT_EQ(sent, CurlsAuthorization(userInfo)) << userInfo;
  }
}

TEST(UrlCredentials, AnAuthorizationHeaderTheUserWroteWins) {
  TCaptureServer capture;
  TMyQQ session(nullptr, nullptr);
  session.SetExtraHeaders(request::ParseExtraHeaders("Authorization: Bearer t0k"));
  EXPECT_EQ(session.Get("http://u:p@127.0.0.1:" + std::to_string(capture.Port()) + "/"), "ok");
  EXPECT_EQ(AuthorizationLines(capture.OnlyRequest()), std::vector<std::string>{"Authorization: Bearer t0k"});
}

TEST(UrlCredentials, FollowRedirectsToTheSameOriginOnly) {
  // Every hop back to the same origin carries them (the server redirects until the session gives up).
  TCaptureServer loop("HTTP/1.1 302 Found\r\nLocation: /again\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  TMyQQ looping(nullptr, nullptr);
  looping.Get("http://u:p@127.0.0.1:" + std::to_string(loop.Port()) + "/start");
  ASSERT_GT(loop.Requests().size(), 2u);
  for (const std::string& request : loop.Requests()) {
    EXPECT_EQ(AuthorizationLines(request), std::vector<std::string>{"Authorization: Basic dTpw"});  // u:p
  }
  // Another port of the same host is another origin.
  TCaptureServer other;
  TCaptureServer first("HTTP/1.1 302 Found\r\nLocation: " + other.Url("/elsewhere") +
                       "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  TMyQQ session(nullptr, nullptr);
  EXPECT_EQ(session.Get("http://u:p@127.0.0.1:" + std::to_string(first.Port()) + "/start"), "ok");
  EXPECT_THAT(AuthorizationLines(first.OnlyRequest()), Contains(StartsWith("Authorization: Basic ")));
  EXPECT_THAT(AuthorizationLines(other.OnlyRequest()), IsEmpty());
}

TEST(UrlCredentials, ThePasswordIsHiddenFromTheLog) {
  struct Case {
    std::string url;
    std::string logged;
  };
  for (const Case& c : {Case{"http://u:s3cret@h.test/p?q=@x", "http://u:***@h.test/p?q=@x"},
                        Case{"https://u:p@ss@h.test:8443/", "https://u:***@h.test:8443/"},
                        Case{"http://only@h.test/", "http://only@h.test/"},
                        Case{"http://h.test/a:b@c", "http://h.test/a:b@c"}, Case{"no url", "no url"}}) {
    EXPECT_EQ(request::WithoutPassword(c.url), c.logged);
  }
}
