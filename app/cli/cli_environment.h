// What lolrank-cli takes from its environment: the service (LOLRANK_SERVICE)
// and the proxy (http_proxy, HTTP_PROXY, unless no_proxy or NO_PROXY lists the
// service's host), and the rules for the addresses it takes there and from
// its options. Values arrive as UTF-8.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "text/text.h"

// An environment variable's value (UTF-8), none when it is not set.
using Environment = std::function<std::optional<std::string>(const char* name)>;

// HOST or HOST:PORT, HOST made of ASCII letters, digits, ".", "-" and "_",
// PORT of 1 to 65535: nothing that could change the address it is put in.
bool IsServiceAddress(const Text& service);

// A proxy from the environment: "HOST:PORT", optionally as "http://HOST:PORT"
// with or without a "/" at the end (the scheme in any letter case), HOST and
// PORT as IsServiceAddress takes them and PORT required. Gives HOST:PORT, or
// none.
std::optional<Text> ProxyAddress(std::string_view value);

// Whether a no_proxy list keeps `host` (no port) off the proxy, as curl reads
// the list: names separated by commas (spaces around them ignored), each
// matching that host or any host inside its domain ("example.net" and
// ".example.net" both match "rank.example.net"), in any ASCII letter case;
// "*" alone matches every host. Addresses match as text, whole.
bool BypassesProxy(std::string_view noProxy, std::string_view host);

// A variable whose value is not the address it should be: its name and value.
struct BadVariable {
  const char* name;
  std::string value;  // UTF-8, as set
};

// Fills in from `environment` (when given) what the options left open: the
// service from a non-empty LOLRANK_SERVICE unless `serviceGiven`; the proxy,
// unless `proxyGiven`, from a non-empty http_proxy, else HTTP_PROXY, unless
// no_proxy (else NO_PROXY) lists the host of `service` (see BypassesProxy).
// Gives the first variable that holds no address (`service` and `proxy` are
// then as far as they got), none when all is well.
std::optional<BadVariable> CompleteFromEnvironment(const Environment& environment, bool serviceGiven, Text& service,
                                                   bool proxyGiven, std::optional<Text>& proxy);
