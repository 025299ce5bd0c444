/*
 * Checks the service and proxy addresses that the command line takes from its environment, and
 * fills in the ones its options left open. CompleteFromEnvironment reads the variables through
 * FirstSet, checks the service with IsServiceAddress and the proxy with ProxyAddress, and then
 * asks BypassesProxy whether the service's host stays off the proxy. The small helpers compare
 * ASCII only, whatever the locale.
 */
#include "app/cli/cli_environment.h"

#include <cstddef>
#include <initializer_list>
#include <utility>

#include "app/constants.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// Only spaces and tabs are trimmed, so other whitespace stays part of an entry.
std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The first of the variables that is set and not empty, with its name.
std::optional<std::pair<const char*, std::string>> FirstSet(const Environment& environment,
                                                            std::initializer_list<const char*> names) {
  // An empty Environment function counts as no variables at all, not as an error.
  if (!environment) return std::nullopt;
  for (const char* name : names) {
    const std::optional<std::string> value = environment(name);
    // An empty value counts as unset, so the next name in the list is tried, for example
    // HTTP_PROXY when http_proxy is "".
    if (value && !value->empty()) return std::make_pair(name, *value);
  }
  return std::nullopt;
}

}  // namespace

bool IsServiceAddress(const Text& service) {
  // The host is everything before the first colon, so a second colon lands in the port and fails
  // the digit check there.
  const std::size_t colon = service.find(':');
  const Text host = service.substr(0, colon);
  if (host.empty()) return false;
  for (const char c : host) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '.' || c == '-' || c == '_';
    if (!plain) return false;
  }
  if (colon == Text::npos) return true;
  const Text port = service.substr(colon + 1);
  // At most five digits keeps stoi within int range; leading zeros pass, so "host:080" gives port
  // 80.
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != Text::npos) return false;
  const int number = std::stoi(port);
  return number >= 1 && number <= 65535;
}

std::optional<Text> ProxyAddress(std::string_view value) {
  constexpr std::string_view kScheme = "http://";
  if (value.size() >= kScheme.size() && EqualsIgnoringCase(value.substr(0, kScheme.size()), kScheme)) {
    value.remove_prefix(kScheme.size());
    if (!value.empty() && value.back() == '/') value.remove_suffix(1);
  }
  const Text address(value);
  // The colon test makes the port required, which IsServiceAddress alone does not.
  if (address.find(':') == Text::npos || !IsServiceAddress(address)) return std::nullopt;
  return address;
}

bool BypassesProxy(std::string_view noProxy, std::string_view host) {
  if (host.empty()) return false;
  while (!noProxy.empty()) {
    const std::size_t comma = noProxy.find(',');
    std::string_view entry = TrimSpaces(noProxy.substr(0, comma));
    // When no comma is left, the whole rest is used up, which ends the loop.
    noProxy.remove_prefix(comma == std::string_view::npos ? noProxy.size() : comma + 1);
    if (entry == "*") return true;
    // Dropping a leading dot turns "." into an empty entry, which is skipped.
    if (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
    if (entry.empty() || entry.size() > host.size()) continue;
    const std::string_view tail = host.substr(host.size() - entry.size());
    if (EqualsIgnoringCase(tail, entry) &&
        (host.size() == entry.size() || host[host.size() - entry.size() - 1] == '.')) {
      return true;
    }
  }
  return false;
}

std::optional<BadVariable> CompleteFromEnvironment(const Environment& environment, bool serviceGiven, Text& service,
                                                   bool proxyGiven, std::optional<Text>& proxy) {
  if (!serviceGiven) {
    if (const auto value = FirstSet(environment, {constants::kCliServiceVariable})) {
      // A bad service returns before the proxy is looked at.
      if (!IsServiceAddress(value->second)) return BadVariable{value->first, value->second};
      service = value->second;
    }
  }
  if (!proxyGiven) {
    if (const auto value = FirstSet(environment, {"http_proxy", "HTTP_PROXY"})) {
      const std::optional<Text> address = ProxyAddress(value->second);
      if (!address) return BadVariable{value->first, value->second};
      const auto noProxy = FirstSet(environment, {"no_proxy", "NO_PROXY"});
      // The host comes from `service` as it now stands, possibly just taken from the environment.
      const Text host = service.substr(0, service.find(':'));
      // When the host bypasses the proxy, `proxy` keeps whatever it held.
      if (!noProxy || !BypassesProxy(noProxy->second, host)) proxy = address;
    }
  }
  return std::nullopt;
}
