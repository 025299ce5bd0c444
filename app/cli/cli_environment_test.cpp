/*
 * Table-driven checks of the address rules, each case printed with its input when it fails, so the
 * failing row is named.
 */
#include "app/cli/cli_environment.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// "[::1]:80" fails because the host before the first colon is "[", and brackets are not allowed
// host characters. "host:80:90" fails because its port "80:90" holds a colon.
TEST(IsServiceAddress, TakesAHostAndAPortAndNothingElse) {
  const struct {
    const char* service;
    bool good;
  } cases[] = {
      // clang-format off
      {"rank.example.net", true}, {"127.0.0.1:8787", true}, {"localhost:1", true}, {"my_host-2:65535", true},
      {"", false},                {":80", false},           {"host:", false},      {"host:0", false},
      {"host:65536", false},      {"host:080a", false},     {"host:123456", false}, {"host/x", false},
      {"host?x", false},          {"user@host", false},     {"host:80:90", false},  {"a b", false},
      {"[::1]:80", false},
      // clang-format on
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsServiceAddress(c.service), c.good) << c.service;
  }
}

TEST(ProxyAddress, TakesHostAndPortWithOrWithoutTheHttpScheme) {
  const struct {
    const char* value;
    std::optional<Text> address;
  } cases[] = {
      {"proxy.lan:3128", "proxy.lan:3128"},
      {"http://proxy.lan:3128/", "proxy.lan:3128"},
      {"http://127.0.0.1:8080", "127.0.0.1:8080"},
      {"HTTP://p:1/", "p:1"},
      {"proxy.lan", std::nullopt},  // a port is needed
      {"http://proxy.lan/", std::nullopt},
      {"https://p:1/", std::nullopt},
      {"socks5://p:1", std::nullopt},
      {"http://user:pw@p:1/", std::nullopt},
      {"http://p:1/x", std::nullopt},
      {"http://p:1//", std::nullopt},
      {"p:0", std::nullopt},
      {"p:1/", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ProxyAddress(c.value), c.address) << c.value;
}

TEST(BypassesProxy, MatchesAHostOrItsDomainAsCurlDoes) {
  const struct {
    const char* noProxy;
    const char* host;
    bool bypasses;
  } cases[] = {
      {"*", "rank.example.net", true},
      {"example.net", "rank.example.net", true},
      {".example.net", "rank.example.net", true},
      {"example.net", "example.net", true},
      {"EXAMPLE.net", "Rank.Example.NET", true},
      {"localhost, 127.0.0.1", "127.0.0.1", true},
      {"a.lan,,  example.net ", "rank.example.net", true},
      {"ample.net", "rank.example.net", false},
      {"rank.example.net", "example.net", false},
      {"127.0.0.1", "127.0.0.10", false},
      {"127.0.0", "127.0.0.1", false},
      {"*.example.net", "rank.example.net", false},  // no wildcards but the lone "*"
      {"", "rank.example.net", false},
      {",", "rank.example.net", false},
      {".", "rank.example.net", false},
  };
  for (const auto& c : cases) EXPECT_EQ(BypassesProxy(c.noProxy, c.host), c.bypasses) << c.noProxy << " " << c.host;
}

}  // namespace
