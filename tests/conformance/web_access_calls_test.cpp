// The calls WebAccess makes on the transport, seen through a recording fake:
// the arguments no server can see (agent choice, flag word, proxy list, handle
// order), the failure paths and the header query. This file defines the seven
// transport operations itself, so the real transport is not linked in.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/http_transport.h"
#include "web/web_access.h"

namespace {

// What the fake transport does during the next WebAccess call; tests set it only through Reset.
struct Script {
  bool failOpen = false;
  bool failConnect = false;
  bool failRequest = false;
  std::string body;
  // A bare status line and the blank line ending the head, so header queries succeed by default.
  std::string rawHeaders = "HTTP/1.1 200 OK\r\n\r\n";
  bool queryFails = false;                                  // fails without naming a size
  int readDelayMs = 0;                                      // each read takes this long
  transport::Ending ending = transport::Ending::kComplete;  // what the transport says of the exchange
};

// Shared by every fake transport operation below; tests change it only while no other thread runs.
Script script;
// A cancel may come from another thread.
std::mutex callsMutex;
// One text record per transport call, in call order, compared whole against expected lists.
std::vector<std::string> calls;
// The threads the calls came from.
std::vector<std::thread::id> callers;
// How much of script.body ReadFile has handed out so far; Reset puts it back to 0.
std::size_t bodyOffset = 0;

// Fixed handle values that nothing dereferences; Name maps them back to roles, and any other value
// prints "unknown".
auto* const kRoot = reinterpret_cast<transport::Handle>(0x1001);
auto* const kConnection = reinterpret_cast<transport::Handle>(0x1002);
auto* const kRequest = reinterpret_cast<transport::Handle>(0x1003);

// Keeps a null pointer apart from an empty string, which prints as "\"\"".
std::string Quote(const char* text) { return text != nullptr ? "\"" + std::string(text) + "\"" : "null"; }

std::string Name(transport::Handle handle) {
  if (handle == kRoot) return "root";
  if (handle == kConnection) return "connection";
  if (handle == kRequest) return "request";
  return "unknown";
}

// Eight uppercase hex digits, so flag words compare as written, e.g. 0x80004010.
std::string Hex(std::uint32_t value) {
  char text[16];
  static_cast<void>(std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value)));  // ten characters fit
  return text;
}

void Record(std::string call) {
  // Under callsMutex so the two vectors grow together: a record and its caller share an index,
  // even when the cancel thread records.
  std::lock_guard<std::mutex> lock(callsMutex);
  calls.push_back(std::move(call));
  callers.push_back(std::this_thread::get_id());
}

// Not locked: called only when no other thread can reach the transport.
void Reset(Script next) {
  script = std::move(next);
  calls.clear();
  callers.clear();
  bodyOffset = 0;
}

}  // namespace

namespace transport {

Handle Open(const char* agent, int accessType, const char* proxyName, const char* proxyBypass, std::uint32_t flags) {
  Record("Open(" + Quote(agent) + ", " + std::to_string(accessType) + ", " + Quote(proxyName) + ", " +
         Quote(proxyBypass) + ", " + std::to_string(flags) + ")");
  // A null root is the only failure this step can show.
  return script.failOpen ? nullptr : kRoot;
}

Handle Connect(Handle root, const char* host, int port, const char* userName, const char* password, int service,
               std::uint32_t flags, std::uintptr_t context) {
  Record("Connect(" + Name(root) + ", " + Quote(host) + ", " + std::to_string(port) + ", " + Quote(userName) + ", " +
         Quote(password) + ", " + std::to_string(service) + ", " + std::to_string(flags) + ", " +
         std::to_string(context) + ")");
  return script.failConnect ? nullptr : kConnection;
}

Handle OpenRequest(Handle connection, const char* verb, const char* path, const char* version, const char* referrer,
                   const char** acceptTypes, std::uint32_t flags, std::uintptr_t context) {
  // The accept-type list is shown only as present or absent, and the flag word in hex.
  Record("OpenRequest(" + Name(connection) + ", " + Quote(verb) + ", " + Quote(path) + ", " + Quote(version) + ", " +
         Quote(referrer) + ", " + (acceptTypes ? "list" : "null") + ", " + Hex(flags) + ", " + std::to_string(context) +
         ")");
  return script.failRequest ? nullptr : kRequest;
}

bool SendRequest(Handle handle, const char* headers, std::uint32_t headersLength, const void* body,
                 std::uint32_t bodyLength) {
  std::string bodyText =
      body != nullptr ? "\"" + std::string(static_cast<const char*>(body), bodyLength) + "\"" : "null";
  // "length" means headersLength equals strlen(headers), so the header text must end in NUL and
  // the length must leave the NUL out.
  Record("Send(" + Name(handle) + ", \"" + std::string(headers, headersLength) + "\", " +
         (std::strlen(headers) == headersLength ? "length" : "bad length") + ", " + bodyText + ", " +
         std::to_string(bodyLength) + ")");
  // Sending always succeeds here; failures are scripted only at the three opening steps.
  return true;
}

bool ReadFile(Handle handle, void* buffer, std::uint32_t toRead, std::uint32_t* read) {
  Record("Read(" + Name(handle) + ", " + std::to_string(toRead) + ")");
  if (script.readDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(script.readDelayMs));
  // Hands out up to toRead bytes from the current offset and returns true with 0 bytes once the
  // body is used up, which ends the reading; a 2500-byte body takes reads of 1024, 1024, 452 and
  // 0.
  std::size_t count = std::min<std::size_t>(toRead, script.body.size() - bodyOffset);
  std::memcpy(buffer, script.body.data() + bodyOffset, count);
  bodyOffset += count;
  *read = static_cast<std::uint32_t>(count);
  return true;
}

// NOLINTNEXTLINE(readability-non-const-parameter): the signature is the transport header's
bool QueryInfo(Handle handle, unsigned infoLevel, void* buffer, std::uint32_t* length, std::uint32_t* index) {
  Record("Query(" + Name(handle) + ", " + std::to_string(infoLevel) + ", " + std::to_string(*length) + ", " +
         (index ? "index" : "null") + ")");
  // Fails without naming a size, so the caller has no length to retry with.
  if (script.queryFails) return false;
  // The header text needs its size plus a NUL; when the buffer is smaller, the needed size is
  // stored and the call fails, as a size-negotiating query does. On success the stored length
  // leaves the NUL out.
  if (script.rawHeaders.size() + 1 > *length) {
    *length = static_cast<std::uint32_t>(script.rawHeaders.size() + 1);
    return false;
  }
  std::memcpy(buffer, script.rawHeaders.c_str(), script.rawHeaders.size() + 1);
  *length = static_cast<std::uint32_t>(script.rawHeaders.size());
  return true;
}

bool Close(Handle handle) {
  Record("Close(" + Name(handle) + ")");
  return true;
}

Ending RequestEnding(Handle handle) {
  Record("Ending(" + Name(handle) + ")");
  // Whatever the script says, however long the exchange took.
  return script.ending;
}

bool CutOffRequest(Handle handle) {
  // Recorded from whichever thread calls it; the cancel test checks that thread.
  Record("CutOff(" + Name(handle) + ")");
  return true;
}

bool SetRequestDeadline(Handle handle, std::uint32_t milliseconds) {
  // Rounded to tenths of a second: the routine subtracts the time it has used.
  Record("Deadline(" + Name(handle) + ", ~" + std::to_string((milliseconds + 50) / 100 * 100) + ")");
  return true;
}

}  // namespace transport

namespace {

// The agent WebAccess passes to Open when the header text names none.
const char kDefaultAgent[] =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; KV3ZT; .NET CLR 2.0.50727; .NET CLR 3.0.04506.648; "
    ".NET CLR 3.5.21022)";
// The header lines WebAccess sends after its Referer line when given no header text.
const char kDefaultHeaderTail[] =
    "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded";

std::vector<std::string> Matching(const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& call : calls) {
    // rfind at position 0 tests for the prefix without searching the rest of the record.
    if (call.rfind(prefix, 0) == 0) found.push_back(call);
  }
  return found;
}

TEST(WebAccessCalls, RankQueryRunsTheSevenOperationsInOrder) {
  Script s;
  // 2500 bytes need three reads with data and a fourth that returns nothing, hence four Read
  // records.
  s.body = std::string(2500, 'b');
  Reset(s);
  const Text url = "http://rank.example.net/rank/rank.php";

  EXPECT_EQ(WebAccess(url, 1, "daqu=x&nickname=y"), s.body);

  // Port 80 comes from the http scheme; 17 is the length of "daqu=x&nickname=y"; the handles close
  // in the reverse of their opening order.
  std::vector<std::string> expected = {
      "Open(\"" + std::string(kDefaultAgent) + "\", 1, null, null, 0)",
      "Connect(root, \"rank.example.net\", 80, null, null, 3, 0, 0)",
      "OpenRequest(connection, \"POST\", \"/rank/rank.php\", \"HTTP/1.1\", null, null, 0x80004010, 0)",
      "Send(request, \"Referer: " + url + kDefaultHeaderTail + "\", length, \"daqu=x&nickname=y\", 17)",
      // The header text, once the send has returned: what it announces plans the body's memory.
      "Query(request, 22, 5000, null)",
      "Read(request, 1024)",
      "Read(request, 1024)",
      "Read(request, 1024)",
      "Read(request, 1024)",
      "Query(request, 22, 5000, null)",
      "Ending(request)",
      "Close(request)",
      "Close(connection)",
      "Close(root)",
  };
  EXPECT_EQ(calls, expected);
}

// Case by case: the scheme is matched in any case, the host comes out lowercased, a URL starting
// "https" without "://" still gets port 443, and an explicit port wins. From the expected words,
// https changes the base 0x80004010 to 0x80800010, supplying cookies adds 0x00080000, and
// noRedirect adds 0x00200000, so https with both gives 0x80A80010.
TEST(WebAccessCalls, FlagWordAndPort) {
  struct Case {
    const char* url;
    bool supplyCookies;
    bool noRedirect;
    const char* connect;
    const char* flags;
  };
  const Case cases[] = {
      {"http://h/x", false, false, "Connect(root, \"h\", 80", "0x80004010"},
      {"HTTPS://H/x", false, false, "Connect(root, \"h\", 443", "0x80800010"},
      {"httpsbox/x", false, false, "Connect(root, \"httpsbox\", 443", "0x80800010"},
      {"http://h:8080/x", true, false, "Connect(root, \"h\", 8080", "0x80084010"},
      {"http://h/x", false, true, "Connect(root, \"h\", 80", "0x80204010"},
      {"https://h/x", true, true, "Connect(root, \"h\", 443", "0x80A80010"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Reset({});
    Text cookies;
    // Method 0 with no form data; only the flag word and port matter here.
    WebAccess(c.url, 0, {}, c.supplyCookies ? &cookies : nullptr, nullptr, nullptr, nullptr, c.noRedirect);
    ASSERT_EQ(Matching("Connect(").size(), 1u);
    EXPECT_EQ(Matching("Connect(")[0].rfind(c.connect, 0), 0u) << Matching("Connect(")[0];
    ASSERT_EQ(Matching("OpenRequest(").size(), 1u);
    // Commas on both sides make the whole flag word match, not part of another number.
    EXPECT_NE(Matching("OpenRequest(")[0].find(std::string(", ") + c.flags + ", "), std::string::npos)
        << Matching("OpenRequest(")[0];
  }
}

// Each case pins the exact agent text Open receives: the name is found in any case and on any
// line, and a header text that is only "User-Agent:" gives a null agent rather than the default.
TEST(WebAccessCalls, AgentComesFromTheHeaderText) {
  struct Case {
    const char* extra;
    std::string agent;  // as passed to Open
  };
  const Case cases[] = {
      {"", "\"" + std::string(kDefaultAgent) + "\""},
      {"user-agent: X", "\"X\""},
      {"User-Agent: Z\r\nAccept: a", "\"Z\""},
      {"Accept: text/html\r\nUser-Agent: Y", "\"text/html\r\nUser-Agent: Y\""},
      {"X-A: 1\r\nUSER-AGENT:   \r\nB: 2", "\"1\r\nUSER-AGENT:   \r\nB: 2\""},
      {"User-Agent:", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    Reset({});
    Text extra = c.extra;
    WebAccess("http://h/", 0, {}, nullptr, nullptr, &extra);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], "Open(" + c.agent + ", 1, null, null, 0)");
    // The agent line stays in the header text that is sent.
    EXPECT_EQ(extra.rfind(c.extra, 0), 0u);
  }
}

// A proxy, even an empty one, switches Open from access type 1 with null lists to type 3 with an
// "http=" list and an empty bypass list.
TEST(WebAccessCalls, ProxySuppliedEvenEmptyOpensThroughAProxyList) {
  struct Case {
    const char* proxy;
    const char* open;
  };
  const Case cases[] = {
      {"proxy.local:3128", "\"http=proxy.local:3128\", \"\", 0)"},
      {"", "\"http=\", \"\", 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proxy);
    Reset({});
    Text proxy = c.proxy;
    WebAccess("http://h/", 0, {}, nullptr, nullptr, nullptr, nullptr, false, nullptr, &proxy);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], "Open(\"" + std::string(kDefaultAgent) + "\", 3, " + c.open);
  }
}

// Method 0 sends an empty buffer whatever the form data; method 1 posts, and an empty form gives a
// null pointer; method 2 sends the form data but uses GET.
TEST(WebAccessCalls, BodyArgumentsFollowTheMethod) {
  struct Case {
    int method;
    const char* formData;
    const char* send;  // the end of the Send record
  };
  const Case cases[] = {
      {0, "a=1", "\"\", 0)"},  // no body: an empty buffer
      {1, "", "null, 0)"},     // a body of no bytes: a null pointer
      {2, "a=1", "\"a=1\", 3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    Reset({});
    WebAccess("http://h/", c.method, c.formData);
    ASSERT_EQ(Matching("Send(").size(), 1u);
    const std::string send = Matching("Send(")[0];
    // Only the tail of the Send record, holding the body and its length, is compared.
    EXPECT_EQ(send.substr(send.size() - std::strlen(c.send)), c.send) << send;
    EXPECT_NE(Matching("OpenRequest(")[0].find(c.method == 1 ? "\"POST\"" : "\"GET\""), std::string::npos);
  }
}

// A failure at each opening step: handles already open close in reverse order, nothing is sent,
// the result is empty and every out-parameter keeps its value.
TEST(WebAccessCalls, HandleThatFailsToOpenEndsTheCallAndChangesNothing) {
  struct Case {
    const char* name;
    Script script;
    std::vector<std::string> closes;
  };
  Script root, connection, request;
  root.failOpen = true;
  connection.failConnect = true;
  request.failRequest = true;
  const Case cases[] = {
      {"root", root, {}},
      {"connection", connection, {"Close(root)"}},
      {"request", request, {"Close(connection)", "Close(root)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Script s = c.script;
    // A body is scripted so that any read would have shown up in the result.
    s.body = "never read";
    Reset(s);
    Text cookies = "c=1", returned = "r=1", extra = "X: 1", location = "loc", raw = "raw";
    ByteString formBytes = {'f'};
    Text proxy = "p:1";
    EXPECT_EQ(WebAccess("http://h/", 1, "a=1", &cookies, &returned, &extra, &location, false, &formBytes, &proxy, &raw),
              "");
    EXPECT_EQ(Matching("Close("), c.closes);
    EXPECT_TRUE(Matching("Send(").empty());
    EXPECT_EQ(cookies, "c=1");
    EXPECT_EQ(returned, "r=1");
    EXPECT_EQ(extra, "X: 1");
    EXPECT_EQ(location, "loc");
    EXPECT_EQ(formBytes, ByteString{'f'});
    EXPECT_EQ(raw, "raw");
  }
}

// The 6000-byte header line makes the text larger than the 5000-byte first try, so each of the two
// queries is a failed try followed by one sized to the length the fake asked for.
TEST(WebAccessCalls, HeaderTextThatDoesNotFitIsAskedForAgain) {
  Script s;
  s.rawHeaders =
      "HTTP/1.1 200 OK\r\n" + std::string(6000, 'X') + ": y\r\nSet-Cookie: k=v; path=/\r\nLocation: /to\r\n\r\n";
  Reset(s);
  Text returned, location, raw;
  WebAccess("http://h/", 0, {}, nullptr, &returned, nullptr, &location, false, nullptr, nullptr, &raw);
  // Before the body and after it.
  const std::vector<std::string> twice = {"Query(request, 22, 5000, null)",
                                          "Query(request, 22, " + std::to_string(s.rawHeaders.size() + 1) + ", null)"};
  std::vector<std::string> expected = twice;
  expected.insert(expected.end(), twice.begin(), twice.end());
  EXPECT_EQ(Matching("Query("), expected);
  EXPECT_EQ(raw, s.rawHeaders);
  // Only the cookie's name and value come back, without its path attribute.
  EXPECT_EQ(returned, "k=v");
  EXPECT_EQ(location, "/to");
}

// A query that fails without a size gets no retry, so there are two queries in all.
TEST(WebAccessCalls, HeaderQueryThatFailsLeavesTheSpaces) {
  Script s;
  s.queryFails = true;
  s.body = "body";
  Reset(s);
  Text returned = "old", location, raw;
  EXPECT_EQ(WebAccess("http://h/", 0, {}, nullptr, &returned, nullptr, &location, false, nullptr, nullptr, &raw),
            "body");
  EXPECT_EQ(Matching("Query(").size(), 2u);
  // The 5000-byte header buffer keeps the spaces it started with, and the location is taken from
  // that same unfilled text.
  EXPECT_EQ(raw, std::string(5000, ' '));
  EXPECT_EQ(location, raw);
  EXPECT_EQ(returned, "");
}

TEST(WebAccessCalls, LimitsBoundTheBodyAndTheTime) {
  Script s;
  s.body = std::string(5000, 'b');
  Reset(s);
  WebLimits limits;
  limits.maxBodyBytes = 2000;
  limits.deadlineMilliseconds = 120000;
  // Stale values from an earlier call, so the test sees WebAccess overwrite them.
  WebOutcome outcome;
  outcome.bodyCut = false;
  outcome.ending = transport::Ending::kTimedOut;  // left over from an earlier call
  // Reading stops at the first read that takes the body past 2000 bytes: 1024 and then 2048, and
  // those 2048 bytes come back without being cut down to the limit.
  EXPECT_EQ(WebAccess("http://h/", 1, "a=1", nullptr, nullptr, nullptr, nullptr, false, nullptr, nullptr, nullptr,
                      &limits, &outcome),
            std::string(2048, 'b'));
  // The deadline is set before the send; reading stops once the body passed the limit.
  const std::vector<std::string> expected = {"Deadline(request, ~120000)", "Read(request, 1024)",
                                             "Read(request, 1024)"};
  std::vector<std::string> seen;
  for (const std::string& call : calls) {
    if (call.rfind("Deadline(", 0) == 0 || call.rfind("Read(", 0) == 0) seen.push_back(call);
  }
  EXPECT_EQ(seen, expected);
  // The deadline must be on the request before the send, or it would not bound the whole exchange.
  EXPECT_LT(std::find(calls.begin(), calls.end(), expected[0]) - calls.begin(),
            std::find_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("Send(", 0) == 0; }) -
                calls.begin());
  EXPECT_TRUE(outcome.bodyCut);
  EXPECT_FALSE(outcome.timedOut());

  // A body that ends within the limit is whole, and not reported cut.
  s.body = std::string(2000, 'b');
  Reset(s);
  EXPECT_EQ(WebAccess("http://h/", 1, "a=1", nullptr, nullptr, nullptr, nullptr, false, nullptr, nullptr, nullptr,
                      &limits, &outcome),
            s.body);
  EXPECT_FALSE(outcome.bodyCut);

  // Without limits no deadline is set and the whole body is read.
  s.body = std::string(5000, 'b');
  Reset(s);
  // No limits argument at all, not merely zero limits.
  EXPECT_EQ(WebAccess("http://h/", 1, "a=1"), s.body);
  EXPECT_TRUE(Matching("Deadline(").empty());
}

// A body whose length the header text announces is read into the result
// straight away; what comes out is the same as for any other body, whether
// the length is right or not, with a NUL, a limit, or UTF-8 to convert.
TEST(WebAccessCalls, BodyOfAnAnnouncedLengthComesOutAsAnyOther) {
  const std::string hello = "\xE4\xBD\xA0\xE5\xA5\xBD";  // in UTF-8; C4 E3 BA C3 in GBK
  const std::string plain(3000, 'b');
  const std::string marked = std::string(498, 'x') + "utf-8" + hello;  // the marker at position 499
  const std::string late = std::string(499, 'x') + "utf-8" + hello;    // at 500: not a declaration
  const struct {
    const char* what;
    std::string length;  // the announced length
    std::string body;
    std::size_t limit;
    std::string expected;
    const char* more = "";  // another header line
  } cases[] = {
      {"as announced", "3000", plain, 0, plain},
      {"more than announced", "1000", plain, 0, plain},
      {"less than announced", "100000", plain, 0, plain},
      {"a NUL early on", "3011", "0123456789" + std::string(1, '\0') + plain, 0, "0123456789"},
      {"UTF-8 declared in the body", std::to_string(marked.size()), marked, 0,
       std::string(498, 'x') + "utf-8\xC4\xE3\xBA\xC3"},
      {"a marker too late", std::to_string(late.size()), late, 0, late},
      {"UTF-8 declared in the body, which runs past a short announced length", "100", marked, 0,
       std::string(498, 'x') + "utf-8\xC4\xE3\xBA\xC3"},
      {"UTF-8 declared in a short body", "20", "utf-8 " + hello, 0, "utf-8 \xC4\xE3\xBA\xC3"},
      {"UTF-8 declared in the header text", "6", hello, 0, "\xC4\xE3\xBA\xC3",
       "Content-Type: text/html; charset=UTF-8\r\n"},
      {"over the limit", "5000", std::string(5000, 'b'), 2000, std::string(2048, 'b')},
      {"a length past any body", "99999999999999999999", plain, 0, plain},
      {"no digits", "", plain, 0, plain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Script s;
    // The extra header line goes before Content-Length, so both are in the text WebAccess queries.
    s.rawHeaders = "HTTP/1.1 200 OK\r\n" + std::string(c.more) + "Content-Length: " + c.length + "\r\n\r\n";
    s.body = c.body;
    Reset(s);
    WebLimits limits;
    limits.maxBodyBytes = c.limit;
    WebOutcome outcome;
    EXPECT_EQ(WebAccess("http://h/", 0, {}, nullptr, nullptr, nullptr, nullptr, false, nullptr, nullptr, nullptr,
                        &limits, &outcome),
              c.expected);
    // Only the case with a limit is over it, so bodyCut must be set there alone.
    EXPECT_EQ(outcome.bodyCut, c.limit != 0);
  }
}

// One clock decides whether the deadline passed: the transport's. However
// long the exchange took by the routine's clock, it reports what the
// transport says, and reads to the end of what the transport hands over.
TEST(WebAccessCalls, TheTransportAloneSaysWhetherTheDeadlinePassed) {
  const struct {
    const char* what;
    int readDelayMs;
    transport::Ending ending;
    bool timedOut, cancelled;
  } cases[] = {
      {"slower than the deadline by this clock, whole by the transport's", 60, transport::Ending::kComplete, false,
       false},
      {"quick by this clock, past the deadline by the transport's", 0, transport::Ending::kTimedOut, true, false},
      {"called off", 0, transport::Ending::kCalledOff, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Script s;
    s.body = std::string(3000, 'b');
    s.readDelayMs = c.readDelayMs;
    s.ending = c.ending;
    Reset(s);
    WebLimits limits;
    limits.deadlineMilliseconds = 100;
    WebOutcome outcome;
    EXPECT_EQ(WebAccess("http://h/", 0, {}, nullptr, nullptr, nullptr, nullptr, false, nullptr, nullptr, nullptr,
                        &limits, &outcome),
              s.body);
    EXPECT_EQ(outcome.timedOut(), c.timedOut);
    EXPECT_EQ(outcome.cancelled(), c.cancelled);
    EXPECT_EQ(outcome.ending, c.ending);
    // The handles are closed whatever the ending.
    EXPECT_EQ(calls.back(), "Close(root)");
  }
}

// The thread that calls WebAccess runs the whole exchange: it alone hands the
// handles to the transport. Another thread's cancel only asks the transport
// to end the exchange, while the request is open.
TEST(WebAccessCalls, TheCallersThreadRunsTheExchangeAndACancelOnlyAsks) {
  Script s;
  s.body = std::string(3000, 'b');
  // Each read takes 100 ms, so the exchange still runs when the cancel arrives.
  s.readDelayMs = 100;
  Reset(s);
  auto cancel = std::make_shared<WebCancel>();
  WebLimits limits;
  limits.deadlineMilliseconds = 60000;
  limits.cancel = cancel;
  std::thread canceller([cancel] {
    // Once the exchange reads.
    for (int i = 0; i < 6000; ++i) {
      {
        std::lock_guard<std::mutex> lock(callsMutex);
        if (std::find(calls.begin(), calls.end(), "Read(request, 1024)") != calls.end()) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    cancel->Cancel();
  });
  WebAccess("http://h/", 0, {}, nullptr, nullptr, nullptr, nullptr, false, nullptr, nullptr, nullptr, &limits);
  canceller.join();
  // Every thread that called the transport has ended: the records hold still.
  ASSERT_EQ(calls.size(), callers.size());
  const auto cutOff = std::find(calls.begin(), calls.end(), "CutOff(request)");
  ASSERT_NE(cutOff, calls.end()) << "the cancel did not reach the transport";
  // The cut-off must reach the transport while the request handle is still open.
  EXPECT_LT(cutOff - calls.begin(), std::find(calls.begin(), calls.end(), "Close(request)") - calls.begin())
      << "the cancel came after the request was closed";
  for (std::size_t i = 0; i < calls.size(); ++i) {
    // Only the cut-off may come from the canceller's thread; every other call must come from the
    // thread that called WebAccess.
    if (calls[i] == "CutOff(request)") continue;
    EXPECT_EQ(callers[i], std::this_thread::get_id()) << calls[i] << " came from another thread";
  }

  // A cancel that comes first asks the request to end before it is sent.
  Reset(s);
  auto early = std::make_shared<WebCancel>();
  early->Cancel();
  limits.cancel = early;
  WebAccess("http://h/", 0, {}, nullptr, nullptr, nullptr, nullptr, false, nullptr, nullptr, nullptr, &limits);
  const auto asked = std::find(calls.begin(), calls.end(), "CutOff(request)");
  ASSERT_NE(asked, calls.end());
  // A cancel made before the call is passed on as soon as the request exists, ahead of the send.
  EXPECT_LT(asked - calls.begin(), std::find_if(calls.begin(), calls.end(), [](const std::string& c) {
                                     return c.rfind("Send(", 0) == 0;
                                   }) - calls.begin());
}

}  // namespace
