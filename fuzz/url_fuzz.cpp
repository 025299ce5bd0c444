// UrlGetHost (with every option), UrlGetPort and UrlGetPath on any text.
//
// Input: the option byte (unused), then the URL.
//
// Checked: each result equals the reference cut; a host never holds a "/"
// and, without its port, no ":" where a search would see one; no ASCII
// capital stands at a character start of a host; the port is the default
// one whenever the host with its port holds no ":"; a path starts with "/"
// and is the URL's own tail, or is "/" alone.
#include <cstdint>

#include "fuzz/reference.h"
#include "fuzz/support.h"
#include "web/url.h"

namespace {

bool HasCapitalAtCharStart(const Text& text) {
  for (std::size_t at = 0; at < text.size(); at += ref::CharSize(text, at))
    if (text[at] >= 'A' && text[at] <= 'Z') return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Input input(data, size);
  const Text& url = input.Field(0);

  for (const bool mainDomainOnly : {false, true}) {
    for (const bool keepPort : {false, true}) {
      const Text host = UrlGetHost(url, mainDomainOnly, keepPort);
      FUZZ_CHECK_EQ(host, ref::UrlHost(url, mainDomainOnly, keepPort));
      FUZZ_CHECK_EQ(ref::Find(host, "/"), -1);
      FUZZ_CHECK(!HasCapitalAtCharStart(host));
      if (!keepPort) FUZZ_CHECK_EQ(ref::Find(host, ":"), -1);
    }
  }
  const Text hostWithPort = UrlGetHost(url, false, true);
  const Text host = UrlGetHost(url);
  FUZZ_CHECK(hostWithPort.compare(0, host.size(), host) == 0);

  const int port = UrlGetPort(url);
  FUZZ_CHECK_EQ(port, ref::UrlPort(url));
  if (ref::Find(hostWithPort, ":") == -1) FUZZ_CHECK(port == 80 || port == 443);

  const Text path = UrlGetPath(url);
  FUZZ_CHECK_EQ(path, ref::UrlPath(url));
  FUZZ_CHECK(!path.empty() && path[0] == '/');
  FUZZ_CHECK(path == "/" ||
             (path.size() <= url.size() && url.compare(url.size() - path.size(), path.size(), path) == 0));
  return 0;
}
