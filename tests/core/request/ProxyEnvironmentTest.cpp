// Proxy addresses, the no_proxy rule and the proxy variables, read as curl reads them. The
// command-line test (tests/cli/net_test.sh) compares the same no_proxy cases with curl itself.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/request/ProxyEnvironment.h"
#include "core/request/Url.h"

using namespace quillmox;
using request::ProxySettings;
using request::TProxyType;

TEST(ProxyAddress, SchemesHostsPortsAndCredentials) {
  struct Case {
    std::string address;
    TProxyType type;
    std::string server;
    std::string port;
    std::string user;
    std::string password;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1:3128", TProxyType::Http, "127.0.0.1", "3128", "", ""},
      {"http://proxy.test:8080/", TProxyType::Http, "proxy.test", "8080", "", ""},
      {"SOCKS5H://127.0.0.1:1081", TProxyType::Socks5Hostname, "127.0.0.1", "1081", "", ""},
      {"socks5://gateway.test", TProxyType::Socks5, "gateway.test", "1080", "", ""},  // curl's own default port
      {"socks5h://[::1]:9050", TProxyType::Socks5Hostname, "[::1]", "9050", "", ""},
      {"http://[::1]", TProxyType::Http, "[::1]", "1080", "", ""},
      {"http://us%40er:p%3Ass@proxy.test:3128", TProxyType::Http, "proxy.test", "3128", "us@er", "p:ss"},
      {"socks5h://me@127.0.0.1:1080", TProxyType::Socks5Hostname, "127.0.0.1", "1080", "me", ""},
  };
  for (const Case& c : cases) {
    const ProxySettings proxy =
        request::ParseProxyAddress(c.address, request::TProxyAddressSource::Environment, "test");
    EXPECT_TRUE(proxy.UseProxy) << c.address;
    EXPECT_EQ(proxy.Type, c.type) << c.address;
    EXPECT_EQ(proxy.Server, c.server) << c.address;
    EXPECT_EQ(proxy.Port, c.port) << c.address;
    EXPECT_EQ(proxy.UserName, c.user) << c.address;
    EXPECT_EQ(proxy.Password, c.password) << c.address;
  }
}

TEST(ProxyAddress, WhatCannotBeUsedIsRefusedNamingItsSource) {
  for (const std::string address :
       {"socks4://127.0.0.1:1080", "https://proxy.test:443", "127.0.0.1:0", "127.0.0.1:65536", "127.0.0.1:abc",
        "127.0.0.1:", ":3128", "", "[::1:1080", "[::1]x", "http://:1"}) {
    try {
      request::ParseProxyAddress(address, request::TProxyAddressSource::Environment, "--proxy");
      ADD_FAILURE() << address << " was taken";
    } catch (const request::EProxyAddressError& error) {
      EXPECT_EQ(std::string(error.what()).rfind("--proxy: ", 0), 0u) << error.what();
    }
  }
  // A password on the command line is in every process list: such an address is refused there, and
  // so is one without its port, which the option has always asked for.
  for (const std::string address : {"socks5h://me:secret@127.0.0.1:1080", "socks5h://127.0.0.1", "127.0.0.1"}) {
    EXPECT_THROW(request::ParseProxyAddress(address, request::TProxyAddressSource::CommandLine, "--proxy"),
                 request::EProxyAddressError)
        << address;
  }
  EXPECT_EQ(
      request::ParseProxyAddress("socks5h://127.0.0.1:1081", request::TProxyAddressSource::CommandLine, "--proxy").Port,
      "1081");
}

TEST(NoProxy, CurlsMatchingOfNamesAndAddresses) {
  struct Case {
    std::string noProxy;
    std::string host;
    bool bypassed;
  };
  const std::vector<Case> cases = {
      {"", "example.com", false},
      {"*", "example.com", true},
      {"*", "[::1]", true},
      {"*, other.test", "example.com", false},  // "*" stands for every host only alone
      {"example.com", "example.com", true},
      {"example.com", "www.example.com", true},
      {"example.com", "nonexample.com", false},
      {"com", "example.com", true},
      {".example.com", "example.com", true},
      {".example.com", "www.example.com", true},
      {"example.com.", "api.example.com", true},
      {"EXAMPLE.com", "www.Example.COM", true},
      {"example.com", "example.com.", true},
      {"a.test, example.com", "x.example.com", true},
      {"a.test example.com", "x.example.com", true},
      {"a.test,,  ,example.com", "example.com", true},
      {"a.test", "b.test", false},
      {"example.com:8080", "example.com", false},  // no ports in the list
      {"localhost", "127.0.0.1", false},           // a name never matches an address
      {"127.0.0.1", "localhost", false},
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.0/8", "127.1.2.3", true},
      {"10.0.0.0/8", "127.0.0.1", false},
      {"192.168.1.0/25", "192.168.1.127", true},
      {"192.168.1.0/25", "192.168.1.128", false},
      {"::1", "[::1]", true},
      {"::1", "[::2]", false},
      {"fe80::/10", "[fe80::1]", true},
      {"fe80::/10", "[fec0::1]", false},
      {"127.0.0.1", "[::1]", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(request::BypassesProxy(c.noProxy, c.host), c.bypassed) << "'" << c.noProxy << "' for " << c.host;
  }
}

TEST(ProxyVariables, EachSchemeItsVariableInCurlsOrder) {
  using TVariables = std::map<std::string, std::string>;
  struct Case {
    TVariables variables;
    std::string http;   // the server of http targets' proxy, empty for none
    std::string https;  // of https targets'
    std::string noProxy;
  };
  const std::vector<Case> cases = {
      {{}, "", "", ""},
      {{{"http_proxy", "http://plain.test:3128"}}, "plain.test", "", ""},
      {{{"HTTP_PROXY", "http://plain.test:3128"}}, "", "", ""},  // upper case is not read for http
      {{{"https_proxy", "lower.test:1"}, {"HTTPS_PROXY", "upper.test:1"}}, "", "lower.test", ""},
      {{{"HTTPS_PROXY", "upper.test:1"}}, "", "upper.test", ""},
      {{{"https_proxy", ""}, {"HTTPS_PROXY", "upper.test:1"}}, "", "upper.test", ""},  // empty: not set
      {{{"no_proxy", ""}, {"NO_PROXY", "b.test"}}, "", "", "b.test"},
      {{{"no_proxy", "a.test"}, {"NO_PROXY", "b.test"}}, "", "", "a.test"},
      {{{"NO_PROXY", "b.test"}}, "", "", "b.test"},
      {{{"http_proxy", "socks5h://socks.test:1080"}, {"https_proxy", "socks5h://socks.test:1080"}},
       "socks.test",
       "socks.test",
       ""},
  };
  for (const Case& c : cases) {
    const request::TProxyRules rules = request::ProxyRulesFromEnvironment([&c](const char* name) -> const char* {
      const auto found = c.variables.find(name);
      return found == c.variables.end() ? nullptr : found->second.c_str();
    });
    std::string shown;
    for (const auto& [name, value] : c.variables) shown += name + "=" + value + " ";
    EXPECT_EQ(rules.Http.UseProxy ? rules.Http.Server : "", c.http) << shown;
    EXPECT_EQ(rules.Https.UseProxy ? rules.Https.Server : "", c.https) << shown;
    EXPECT_EQ(rules.NoProxy, c.noProxy) << shown;
  }
  try {
    request::ProxyRulesFromEnvironment(
        [](const char* name) -> const char* { return std::string(name) == "HTTPS_PROXY" ? "socks4://x:1" : nullptr; });
    ADD_FAILURE() << "socks4 was taken";
  } catch (const request::EProxyAddressError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("HTTPS_PROXY: ", 0), 0u) << error.what();
  }
}

TEST(ProxyVariables, ATargetTakesItsSchemesProxyUnlessTheListNamesItsHost) {
  request::TProxyRules rules;
  rules.Http = request::ParseProxyAddress("plain.test:3128", request::TProxyAddressSource::CommandLine, "test");
  rules.Https =
      request::ParseProxyAddress("socks5h://socks.test:1080", request::TProxyAddressSource::CommandLine, "test");
  rules.NoProxy = "internal.test, 127.0.0.0/8";
  const auto serverFor = [&rules](const std::string& url) {
    const request::ProxySettings proxy = request::ProxyForTarget(rules, *request::ParseUrl(url));
    return proxy.UseProxy ? proxy.Server : std::string("(none)");
  };
  EXPECT_EQ(serverFor("http://example.com/"), "plain.test");
  EXPECT_EQ(serverFor("https://example.com/"), "socks.test");
  EXPECT_EQ(serverFor("https://api.internal.test/"), "(none)");
  EXPECT_EQ(serverFor("http://127.0.0.1:8080/"), "(none)");
  EXPECT_EQ(request::ProxyText(TProxyType::Http, "127.0.0.1", 3128), "127.0.0.1:3128");
  EXPECT_EQ(request::ProxyText(TProxyType::Socks5Hostname, "127.0.0.1", 1080), "socks5h://127.0.0.1:1080");
  EXPECT_EQ(request::ProxyText(TProxyType::Socks5, "[::1]", 1080), "socks5://[::1]:1080");
}
