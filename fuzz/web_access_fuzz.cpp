// WebAccess after the exchange: the header scan (Location, Set-Cookie, the
// cookie merge), the body read under a size limit, the UTF-8 test and the
// conversion, fed by a fake transport that this file defines in place of the
// real one.
//
// Input: option bits 0: cookies supplied; 1: a location set before the call;
// 2: a body size limit; 3: a deadline; 4: the header query fails without
// naming a size; 5, when 6 is set too (a long body is slow): a long body,
// with ASCII before the given one so that the end of the 256 KiB the routine
// collects in one block falls inside it; 6: POST, else GET; 7: "utf-8" placed
// near the bound of the UTF-8 test, at a position from 495 to 505 (the first
// byte of the body tells which), behind as many letters "x". Fields,
// separated by zero bytes: the raw header text, the body (each byte 0x01
// stands for a zero byte), the cookies, the location, the read sizes (each
// byte b lets one read give up to 4b + 1 bytes), the size limit (its length
// and first byte), the URL.
//
// Checked: the location is the trimmed text behind the first colon of the
// last line holding "Location:", else the caller's, else the raw header
// text; the returned cookies are the trimmed items behind "Set-Cookie:" of
// each line holding "Set-Cookie", joined by "; "; with cookies supplied they
// are merged as CookieMerge merges them; the raw header text is the
// transport's (5000 spaces when the query fails); the body is cut for the
// limit exactly when more than the limit arrived; the result is the body up
// to its first zero byte, converted from UTF-8 when its first "utf-8" begins
// before position 500 or the headers hold "utf-8" in any case, whatever
// length the headers announce ("Content-Length"); the calls come
// in order, with host, port and path cut from the URL, the deadline set once
// before the send and within the time given, every handle closed.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/charset_reference.h"
#include "fuzz/reference.h"
#include "fuzz/support.h"
#include "platform/http_transport.h"
#include "web/web_access.h"

namespace {

struct Exchange {
  std::string rawHeaders;
  bool queryFails = false;
  std::string body;
  std::string readSizes;
  std::size_t bodyOffset = 0;
  std::size_t reads = 0;
  std::vector<std::string> calls;
  std::string host;
  int port = 0;
  std::string path;
  std::uint32_t flags = 0;
  std::uint32_t deadline = 0;
  std::string headersSent;
};

Exchange exchange;

transport::Handle const kRoot = reinterpret_cast<transport::Handle>(0x1001);
transport::Handle const kConnection = reinterpret_cast<transport::Handle>(0x1002);
transport::Handle const kRequest = reinterpret_cast<transport::Handle>(0x1003);

}  // namespace

namespace transport {

Handle Open(const char*, int, const char*, const char*, std::uint32_t) {
  exchange.calls.push_back("open");
  return kRoot;
}

Handle Connect(Handle root, const char* host, int port, const char*, const char*, int, std::uint32_t, std::uintptr_t) {
  FUZZ_CHECK(root == kRoot);
  exchange.calls.push_back("connect");
  exchange.host = host != nullptr ? host : "";
  exchange.port = port;
  return kConnection;
}

Handle OpenRequest(Handle connection, const char*, const char* path, const char*, const char*, const char**,
                   std::uint32_t flags, std::uintptr_t) {
  FUZZ_CHECK(connection == kConnection);
  exchange.calls.push_back("request");
  exchange.path = path != nullptr ? path : "";
  exchange.flags = flags;
  return kRequest;
}

bool SendRequest(Handle request, const char* headers, std::uint32_t headersLength, const void*, std::uint32_t) {
  FUZZ_CHECK(request == kRequest);
  exchange.calls.push_back("send");
  exchange.headersSent.assign(headers, headersLength);
  return true;
}

bool ReadFile(Handle request, void* buffer, std::uint32_t toRead, std::uint32_t* read) {
  FUZZ_CHECK(request == kRequest);
  if (exchange.calls.back() != "read") exchange.calls.push_back("read");
  std::size_t count = std::min<std::size_t>(toRead, exchange.body.size() - exchange.bodyOffset);
  if (!exchange.readSizes.empty()) {
    const auto size = static_cast<unsigned char>(exchange.readSizes[exchange.reads % exchange.readSizes.size()]);
    count = std::min<std::size_t>(count, 4u * size + 1);
  }
  ++exchange.reads;
  std::memcpy(buffer, exchange.body.data() + exchange.bodyOffset, count);
  exchange.bodyOffset += count;
  *read = static_cast<std::uint32_t>(count);
  return true;
}

bool QueryInfo(Handle request, unsigned infoLevel, void* buffer, std::uint32_t* length, std::uint32_t* index) {
  FUZZ_CHECK(request == kRequest && infoLevel == kQueryRawHeadersCrlf && index == nullptr);
  exchange.calls.push_back("query");
  if (exchange.queryFails) return false;
  if (exchange.rawHeaders.size() + 1 > *length) {
    *length = static_cast<std::uint32_t>(exchange.rawHeaders.size() + 1);
    return false;
  }
  std::memcpy(buffer, exchange.rawHeaders.c_str(), exchange.rawHeaders.size() + 1);
  *length = static_cast<std::uint32_t>(exchange.rawHeaders.size());
  return true;
}

bool Close(Handle handle) {
  if (handle == kRequest) exchange.calls.push_back("close request");
  if (handle == kConnection) exchange.calls.push_back("close connection");
  if (handle == kRoot) exchange.calls.push_back("close root");
  return true;
}

Ending RequestEnding(Handle request) {
  FUZZ_CHECK(request == kRequest);
  return Ending::kComplete;
}

bool CutOffRequest(Handle request) {
  FUZZ_CHECK(request == kRequest);
  return true;
}

bool SetRequestDeadline(Handle request, std::uint32_t milliseconds) {
  FUZZ_CHECK(request == kRequest);
  exchange.calls.push_back("deadline");
  exchange.deadline = milliseconds;
  return true;
}

}  // namespace transport

namespace {

constexpr std::size_t kBodyBlock = 256 * 1024;
constexpr std::uint32_t kDeadline = 600000;  // never reached by a fake exchange

// The bytes 0x01-0x7F.
const char* Ascii() {
  static const std::string bytes = [] {
    std::string ascii;
    for (int byte = 1; byte < 0x80; ++byte) ascii += static_cast<char>(byte);
    return ascii;
  }();
  return bytes.c_str();
}

std::string ExpectedBody(const std::string& body, const std::string& rawHeaders) {
  const std::size_t marker = body.find("utf-8");
  const bool utf8 = (marker != std::string::npos && marker + 1 < 500) || ref::Find(rawHeaders, "utf-8", 1, true) != -1;
  std::string_view text = body;
  text = text.substr(0, text.find('\0'));
  if (!utf8) return std::string(text);
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // Leading ASCII stays as it is; the reference reads only the rest (a long
  // body would take it a while).
  const std::size_t ascii = std::min(text.size(), text.find_first_not_of(std::string_view(Ascii(), 127)));
  return std::string(text.substr(0, ascii)) + ref::Convert(ref::Form::kUtf8, ref::Form::kGbk, text.substr(ascii));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Input input(data, size);
  exchange = Exchange();
  exchange.rawHeaders = input.Field(0);
  exchange.queryFails = input.Option(4);
  exchange.body = input.Field(1);
  std::replace(exchange.body.begin(), exchange.body.end(), '\x01', '\0');
  if (input.Option(7)) {
    const std::size_t shift = exchange.body.empty() ? 0 : static_cast<unsigned char>(exchange.body[0]) % 11;
    exchange.body = std::string(494 + shift, 'x') + "utf-8" + exchange.body;
  }
  if (input.Option(5) && input.Option(6))
    exchange.body = std::string(kBodyBlock - exchange.body.size() / 2, 'a') + exchange.body;
  exchange.readSizes = input.Field(4);
  const Text& url = input.Field(6).empty() ? Text("http://rank.example.net/rank/rank.php") : input.Field(6);

  const Text cookiesBefore = input.Field(2);
  Text cookies = cookiesBefore;
  Text returned = "left over";
  const Text locationBefore = input.Option(1) ? (input.Field(3).empty() ? Text("x") : input.Field(3)) : Text();
  Text location = locationBefore;
  Text rawHeaders = "left over";
  WebLimits limits;
  WebOutcome outcome;
  const Text& limitField = input.Field(5);
  if (input.Option(2)) {
    const std::size_t first = limitField.empty() ? 1 : static_cast<unsigned char>(limitField[0]);
    limits.maxBodyBytes = limitField.size() * 256 + first;
  }
  if (input.Option(3)) limits.deadlineMilliseconds = kDeadline;

  const Text result = WebAccess(url, input.Option(6) ? 1 : 0, "a=1", input.Option(0) ? &cookies : nullptr, &returned,
                                nullptr, &location, false, nullptr, nullptr, &rawHeaders, &limits, &outcome);

  // The calls, in order.
  std::vector<std::string> expectedCalls = {"open", "connect", "request"};
  if (input.Option(3)) expectedCalls.push_back("deadline");
  expectedCalls.push_back("send");
  // The header text is asked for once the send has returned (what it
  // announces plans the body's memory), and again after the body.
  for (const char* step : {"query", "read", "query"}) {
    if (step[0] == 'r') {
      expectedCalls.push_back(step);
      continue;
    }
    expectedCalls.push_back(step);
    if (!input.Option(4) && exchange.rawHeaders.size() + 1 > 5000) expectedCalls.push_back(step);
  }
  for (const char* close : {"close request", "close connection", "close root"}) expectedCalls.push_back(close);
  FUZZ_CHECK(exchange.calls == expectedCalls);
  FUZZ_CHECK_EQ(exchange.host, ref::UrlHost(url));
  FUZZ_CHECK_EQ(exchange.port, ref::UrlPort(url));
  FUZZ_CHECK_EQ(exchange.path, ref::UrlPath(url));
  if (input.Option(3)) FUZZ_CHECK(exchange.deadline >= 1 && exchange.deadline <= kDeadline);
  FUZZ_CHECK(!outcome.timedOut());

  // The raw header text and the scan of its lines.
  const std::string raw = input.Option(4) ? std::string(5000, ' ') : exchange.rawHeaders;
  FUZZ_CHECK_EQ(rawHeaders, raw);
  Text expectedLocation = locationBefore;
  Text expectedReturned;
  for (const Text& line : ref::Split(raw, "\r\n")) {
    if (ref::Find(line, "Location:") != -1) expectedLocation = ref::HeaderValue(line);
    if (ref::Find(line, "Set-Cookie") != -1)
      expectedReturned += ref::Trim(ref::Between(line, "Set-Cookie:", ";")) + "; ";
  }
  expectedReturned = expectedReturned.size() > 2 ? expectedReturned.substr(0, expectedReturned.size() - 2) : Text();
  Text expectedCookies = cookiesBefore;
  if (input.Option(0)) ref::CookieMerge(expectedCookies, expectedReturned);
  if (expectedLocation.empty()) expectedLocation = raw;
  FUZZ_CHECK_EQ(location, expectedLocation);
  FUZZ_CHECK_EQ(returned, expectedReturned);
  FUZZ_CHECK_EQ(cookies, expectedCookies);

  // The body as read, cut for the limit, and converted.
  const bool cut = limits.maxBodyBytes != 0 && exchange.bodyOffset > limits.maxBodyBytes;
  FUZZ_CHECK_EQ(outcome.bodyCut, cut);
  FUZZ_CHECK(cut || exchange.bodyOffset == exchange.body.size());
  if (cut) FUZZ_CHECK(exchange.bodyOffset - limits.maxBodyBytes <= 1024);
  FUZZ_CHECK_EQ(result, ExpectedBody(exchange.body.substr(0, exchange.bodyOffset), raw));
  return 0;
}
