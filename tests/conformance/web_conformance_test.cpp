// WebAccess end to end against the scripted loopback server. The same cases
// run natively (over libcurl) and under Wine (over WinINet) and must agree.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/http_transport.h"
#include "tests/conformance/test_server.h"
#include "web/web_access.h"

namespace conformance {
namespace {

// The HTTP stack is readied before any test starts a thread, as the
// programs' main does.
const bool kTransportStarted = (transport::StartTransport(), true);

const char kDefaultAgent[] =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; KV3ZT; .NET CLR 2.0.50727; .NET CLR 3.0.04506.648; "
    ".NET CLR 3.5.21022)";
const char kFormContentType[] = "application/x-www-form-urlencoded";

using Headers = std::vector<std::pair<std::string, std::string>>;

// The header lines the caller's header text produced: everything but what the
// transport adds of its own accord (Host, Content-Length, the agent, and
// connection or cache control).
Headers CallerHeaders(const RecordedRequest& request) {
  static const std::vector<std::string> transportOwned = {
      "host", "content-length", "user-agent", "connection", "proxy-connection", "cache-control", "pragma"};
  Headers headers;
  for (const auto& header : request.headers) {
    std::string lower = header.first;
    for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    bool owned = false;
    for (const std::string& name : transportOwned) owned = owned || lower == name;
    if (!owned) headers.push_back(header);
  }
  return headers;
}

std::string FromUtf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

ByteString Bytes(const std::string& text) { return ByteString(text.begin(), text.end()); }

class WebConformance : public ::testing::Test {
 protected:
  void SetUp() override {
    if (server().port() == 0) GTEST_SKIP() << "needs the scripted server: run through run.py (ctest does)";
  }
  static const TestServer& server() { return TestServer::Get(); }
};

TEST_F(WebConformance, PlainPostSendsTheDefaultHeadersAndAgent) {
  std::string path = server().Script(OkReply("<html>rank</html>"));
  std::string url = server().Url(path);

  EXPECT_EQ(WebAccess(url, 1, "daqu=a&nickname=b"), "<html>rank</html>");

  RecordedRequest request = server().Recorded(path);
  ASSERT_TRUE(request.present);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, path);
  EXPECT_EQ(request.version, "HTTP/1.1");
  EXPECT_EQ(
      CallerHeaders(request),
      (Headers{{"Referer", url}, {"Accept", "*/*"}, {"Accept-Language", "zh-cn"}, {"Content-Type", kFormContentType}}));
  EXPECT_EQ(HeaderValues(request, "User-Agent"), std::vector<std::string>{kDefaultAgent});
  EXPECT_EQ(HeaderValues(request, "Content-Length"), std::vector<std::string>{"17"});
  EXPECT_EQ(request.body, "daqu=a&nickname=b");

  // The header text itself, as the caller's variable receives it.
  Text extra;
  WebAccess(url, 1, "daqu=a&nickname=b", nullptr, nullptr, &extra);
  EXPECT_EQ(extra, "Referer: " + url +
                       "\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded");
}

TEST_F(WebConformance, AgentLineInTheHeaderTextIsSentOnce) {
  struct Case {
    const char* extra;
    const char* agentOnWire;
    Headers callerHeaders;  // "URL" stands for the URL
  };
  const Case cases[] = {
      {"user-agent: X",
       "X",
       {{"Referer", "URL"}, {"Accept", "*/*"}, {"Accept-Language", "zh-cn"}, {"Content-Type", kFormContentType}}},
      {"Accept: text/html\r\nUser-Agent: Y",
       "Y",
       {{"Accept", "text/html"}, {"Referer", "URL"}, {"Accept-Language", "zh-cn"}, {"Content-Type", kFormContentType}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    std::string path = server().Script(OkReply("ok"));
    std::string url = server().Url(path);
    Text extra = c.extra;
    EXPECT_EQ(WebAccess(url, 0, {}, nullptr, nullptr, &extra), "ok");
    RecordedRequest request = server().Recorded(path);
    EXPECT_EQ(HeaderValues(request, "User-Agent"), std::vector<std::string>{c.agentOnWire});
    Headers expected = c.callerHeaders;
    for (auto& header : expected) {
      if (header.second == "URL") header.second = url;
    }
    EXPECT_EQ(CallerHeaders(request), expected);
  }
}

TEST_F(WebConformance, DefaultHeaderTestsAreCaseSensitiveSubstringTests) {
  struct Case {
    const char* extra;
    const char* appended;  // "URL" stands for the URL
    Headers onWire;
  };
  const Case cases[] = {
      // A later line replaces an earlier one of the same name, in any case.
      {"referer: x",
       "\r\nReferer: URL\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded",
       {{"Referer", "URL"}, {"Accept", "*/*"}, {"Accept-Language", "zh-cn"}, {"Content-Type", kFormContentType}}},
      // "Accept:" inside another header's name suppresses the default, and no
      // transport puts an Accept line of its own in its place.
      {"X-Accept: 1",
       "\r\nReferer: URL\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded",
       {{"X-Accept", "1"}, {"Referer", "URL"}, {"Accept-Language", "zh-cn"}, {"Content-Type", kFormContentType}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    std::string path = server().Script(OkReply("ok"));
    std::string url = server().Url(path);
    auto withUrl = [&](std::string text) {
      for (std::size_t at; (at = text.find("URL")) != std::string::npos;) text.replace(at, 3, url);
      return text;
    };
    Text extra = c.extra;
    WebAccess(url, 1, "a=1", nullptr, nullptr, &extra);
    EXPECT_EQ(extra, c.extra + withUrl(c.appended));
    Headers expected = c.onWire;
    for (auto& header : expected) header.second = withUrl(header.second);
    EXPECT_EQ(CallerHeaders(server().Recorded(path)), expected);
  }
}

TEST_F(WebConformance, MethodChoosesVerbAndBody) {
  struct Case {
    int method;
    std::string formData;
    std::string formBytesBefore;
    const char* verb;
    std::string bodyOnWire;
    std::string formBytesAfter;
  };
  const Case cases[] = {
      {0, "a=1", "", "GET", "", ""},
      {0, "a=1", "kept", "GET", "", "kept"},
      {1, "a=1", "", "POST", "a=1", "a=1"},
      {2, "a=1", "", "GET", "a=1", "a=1"},
      {1, "a=1", std::string("x\0y", 3), "POST", std::string("x\0y", 3), std::string("x\0y", 3)},
      {1, "", "", "POST", "", ""},
      {1, std::string(2 << 20, 'f'), "", "POST", std::string(2 << 20, 'f'), std::string(2 << 20, 'f')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("method " + std::to_string(c.method) + " formData size " + std::to_string(c.formData.size()) +
                 " formBytes " + c.formBytesBefore);
    std::string path = server().Script(OkReply("done"));
    ByteString formBytes = Bytes(c.formBytesBefore);
    EXPECT_EQ(
        WebAccess(server().Url(path), c.method, c.formData, nullptr, nullptr, nullptr, nullptr, false, &formBytes),
        "done");
    RecordedRequest request = server().Recorded(path);
    EXPECT_EQ(request.method, c.verb);
    EXPECT_EQ(request.body, c.bodyOnWire);
    EXPECT_EQ(formBytes, Bytes(c.formBytesAfter));
    // The body goes out at once, without asking the server first.
    EXPECT_TRUE(HeaderValues(request, "Expect").empty());
    if (c.method == 0) {
      EXPECT_TRUE(HeaderValues(request, "Content-Length").empty());
    }
    if (c.method == 1) {
      EXPECT_EQ(HeaderValues(request, "Content-Length"), std::vector<std::string>{std::to_string(c.bodyOnWire.size())});
    }
  }
}

TEST_F(WebConformance, CookiesSuppliedEmptySendNoCookieLine) {
  // First let the transport's own cookie handling see a cookie for this host.
  std::string seed = server().Script(Reply("HTTP/1.1 200 OK", {"Set-Cookie: seeded=1; path=/"}, "seed"));
  EXPECT_EQ(WebAccess(server().Url(seed, kCookieStoreHost)), "seed");

  std::string path = server().Script(Reply("HTTP/1.1 200 OK", {"Set-Cookie: s=2; path=/"}, "ok"));
  Text cookies, returned, extra;
  EXPECT_EQ(WebAccess(server().Url(path, kCookieStoreHost), 1, "a=1", &cookies, &returned, &extra), "ok");
  EXPECT_TRUE(HeaderValues(server().Recorded(path), "Cookie").empty());
  EXPECT_EQ(extra.find("Cookie"), Text::npos);
  EXPECT_EQ(returned, "s=2");
  EXPECT_EQ(cookies, "s=2");
}

TEST_F(WebConformance, CookiesSuppliedAreSentLastAndMerged) {
  std::string path =
      server().Script(Reply("HTTP/1.1 200 OK", {"Set-Cookie: b=20; path=/", "Set-Cookie: c=3; HttpOnly"}, "ok"));
  std::string url = server().Url(path);
  Text cookies = "a=1; b=2", returned = "stale", extra;
  EXPECT_EQ(WebAccess(url, 1, "x=1", &cookies, &returned, &extra), "ok");
  RecordedRequest request = server().Recorded(path);
  EXPECT_EQ(CallerHeaders(request), (Headers{{"Referer", url},
                                             {"Accept", "*/*"},
                                             {"Accept-Language", "zh-cn"},
                                             {"Content-Type", kFormContentType},
                                             {"Cookie", "a=1; b=2"}}));
  EXPECT_EQ(returned, "b=20;c=3");
  EXPECT_EQ(cookies, "b=20; c=3; a=1");
}

TEST_F(WebConformance, SetCookieLinesWithoutCookiesSupplied) {
  std::string path = server().Script(Reply("HTTP/1.1 200 OK", {"Set-Cookie: a=1; path=/", "Set-Cookie: b=2"}, "ok"));
  Text returned;
  EXPECT_EQ(WebAccess(server().Url(path, kCookieStoreHost), 0, {}, nullptr, &returned), "ok");
  // The second line has no ";" behind its value and gives an empty item.
  EXPECT_EQ(returned, "a=1; ");
}

TEST_F(WebConformance, LocationFromTheHeaders) {
  struct Case {
    std::vector<std::string> headerLines;
    Text locationBefore;
    Text locationAfter;  // empty: a copy of the raw headers
  };
  const Case cases[] = {
      {{"Content-Location: /elsewhere"}, "", "/elsewhere"},
      {{"Content-Location: /first", "Location: /second"}, "old", "/second"},
      {{"X-Other: 1"}, "keep me", "keep me"},
      {{"X-Other: 1"}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headerLines.front() + " / " + c.locationBefore);
    std::string path = server().Script(Reply("HTTP/1.1 200 OK", c.headerLines, "ok"));
    Text location = c.locationBefore, raw;
    EXPECT_EQ(WebAccess(server().Url(path), 0, {}, nullptr, nullptr, nullptr, &location, false, nullptr, nullptr, &raw),
              "ok");
    EXPECT_EQ(raw.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << raw;
    EXPECT_EQ(location, c.locationAfter.empty() ? raw : c.locationAfter);
  }
}

TEST_F(WebConformance, RedirectsAreFollowedUnlessSwitchedOff) {
  std::string target = server().Script(OkReply("final"));
  std::string first = server().Script(Reply("HTTP/1.1 302 Found", {"Location: " + target}, "moved"));

  Text location, raw;
  EXPECT_EQ(
      WebAccess(server().Url(first), 1, "a=1", nullptr, nullptr, nullptr, &location, false, nullptr, nullptr, &raw),
      "final");
  EXPECT_EQ(raw.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << raw;
  EXPECT_EQ(location, raw);
  EXPECT_EQ(server().Recorded(first).method, "POST");
  RecordedRequest followed = server().Recorded(target);
  EXPECT_EQ(followed.method, "GET");
  EXPECT_EQ(followed.body, "");

  std::string unfollowedTarget = server().Script(OkReply("not wanted"));
  std::string second = server().Script(Reply("HTTP/1.1 302 Found", {"Location: " + unfollowedTarget}, "moved"));
  location.clear();
  EXPECT_EQ(
      WebAccess(server().Url(second), 1, "a=1", nullptr, nullptr, nullptr, &location, true, nullptr, nullptr, &raw),
      "moved");
  EXPECT_EQ(location, unfollowedTarget);
  EXPECT_EQ(raw.rfind("HTTP/1.1 302 Found\r\n", 0), 0u) << raw;
  EXPECT_FALSE(server().Recorded(unfollowedTarget).present);
}

TEST_F(WebConformance, ProxySuppliedCarriesTheRequest) {
  // The host does not exist: only the proxy (the test server) can answer.
  std::string path = server().Script(OkReply("via proxy"));
  std::string url = "http://proxied.invalid:8123" + path;
  Text proxy = "127.0.0.1:" + std::to_string(server().port());
  EXPECT_EQ(WebAccess(url, 1, "a=1", nullptr, nullptr, nullptr, nullptr, false, nullptr, &proxy), "via proxy");
  RecordedRequest request = server().Recorded(path);
  EXPECT_EQ(request.target, url);
  EXPECT_EQ(HeaderValues(request, "Host"), std::vector<std::string>{"proxied.invalid:8123"});
  EXPECT_EQ(request.body, "a=1");

  // Supplied but empty, the proxy list names no server: the request goes direct.
  std::string direct = server().Script(OkReply("direct"));
  Text empty;
  EXPECT_EQ(WebAccess(server().Url(direct), 0, {}, nullptr, nullptr, nullptr, nullptr, false, nullptr, &empty),
            "direct");
  EXPECT_EQ(server().Recorded(direct).target, direct);
}

TEST_F(WebConformance, Utf8MarkerDecidesTheConversion) {
  const std::string utf8 = FromUtf8(u8"电信一");
  const std::string gbk = "电信一";  // narrow literals are GBK
  auto bodyWithMarkerAt = [&](int position, const std::string& marker) {
    return std::string(static_cast<std::size_t>(position - 1), 'x') + marker + utf8;
  };
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> headerLines;
    bool converted;
  };
  const Case cases[] = {
      {"marker at 499", bodyWithMarkerAt(499, "utf-8"), {}, true},
      {"marker at 500", bodyWithMarkerAt(500, "utf-8"), {}, false},
      {"upper-case marker only", bodyWithMarkerAt(10, "charset=UTF-8"), {}, false},
      {"later marker after an early one", bodyWithMarkerAt(1, "utf-8") + "utf-8", {}, true},
      {"marker in the headers", bodyWithMarkerAt(600, "utf-8"), {"Content-Type: text/html; charset=UTF-8"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = server().Script(Reply("HTTP/1.1 200 OK", c.headerLines, c.body));
    Text result = WebAccess(server().Url(path));
    std::string expected = c.body;
    if (c.converted) expected.replace(expected.find(utf8), utf8.size(), gbk);
    EXPECT_EQ(result, expected);
  }
}

TEST_F(WebConformance, BodyIsCutAtItsFirstNul) {
  std::string path = server().Script(OkReply(std::string("abc\0def", 7)));
  EXPECT_EQ(WebAccess(server().Url(path)), "abc");
}

TEST_F(WebConformance, HeaderTextLongerThanTheBufferIsKept) {
  std::vector<std::string> lines;
  lines.reserve(62);
  for (int i = 0; i < 60; ++i) lines.push_back("X-Fill-" + std::to_string(i) + ": " + std::string(100, 'v'));
  lines.emplace_back("Set-Cookie: late=1; path=/");
  lines.emplace_back("Location: /late");
  std::string path = server().Script(Reply("HTTP/1.1 200 OK", lines, "ok"));
  Text returned, location, raw, cookies = "a=1";
  EXPECT_EQ(
      WebAccess(server().Url(path), 0, {}, &cookies, &returned, nullptr, &location, false, nullptr, nullptr, &raw),
      "ok");
  EXPECT_GT(raw.size(), 6000u);
  EXPECT_EQ(raw.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_NE(raw.find("X-Fill-59: " + std::string(100, 'v') + "\r\n"), Text::npos);
  EXPECT_EQ(raw.substr(raw.size() - 4), "\r\n\r\n");
  EXPECT_EQ(returned, "late=1");
  EXPECT_EQ(cookies, "late=1; a=1");
  EXPECT_EQ(location, "/late");
}

TEST_F(WebConformance, RefusedConnectionGivesTheEmptyTextPromptly) {
  std::string url = "http://127.0.0.1:" + std::to_string(server().closedPort()) + "/r/none";
  Text returned = "stale", cookies = "a=1";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WebAccess(url, 1, "a=1", &cookies, &returned), "");
  EXPECT_LE(std::chrono::steady_clock::now() - start, std::chrono::duration<double>(Stretched(10)));
  EXPECT_EQ(returned, "");
  EXPECT_EQ(cookies, "a=1");
}

TEST_F(WebConformance, BodyOf64MiBArrivesWhole) {
  constexpr std::size_t kSize = 64u << 20;
  Text body = WebAccess(server().Url("/big/" + std::to_string(kSize)));
  ASSERT_EQ(body.size(), kSize);
  EXPECT_TRUE(body == BigBody(kSize));
}

// --- Services that misbehave ----------------------------------------------------
// Each call is bounded by the limits the caller sets; every case measures how
// long the call took. A call with a deadline returns within a moment of it
// (kMoment) whatever the service does; the other bounds leave room for Wine's
// HTTP stack, which is slower than libcurl.

constexpr double kMoment = 0.25;

constexpr std::size_t kBodyLimit = 16u << 20;

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string ReplyStatusLine(const Text& rawHeaders) { return rawHeaders.substr(0, rawHeaders.find("\r\n")); }

TEST_F(WebConformance, BodyThatNeverEndsIsCutAtTheLimit) {
  for (const char* path : {"/endless/plain", "/endless/utf8"}) {
    SCOPED_TRACE(path);
    WebLimits limits;
    limits.maxBodyBytes = kBodyLimit;
    limits.deadlineMilliseconds = 120000;
    WebOutcome outcome;
    const auto start = std::chrono::steady_clock::now();
    const Text body = WebAccess(server().Url(path), 1, "a=1", nullptr, nullptr, nullptr, nullptr, false, nullptr,
                                nullptr, nullptr, &limits, &outcome);
    EXPECT_LT(SecondsSince(start), Stretched(60));
    EXPECT_TRUE(outcome.bodyCut);
    EXPECT_FALSE(outcome.timedOut());
    if (std::string(path) == "/endless/plain") {
      // Reading stops with the first chunk that passes the limit.
      EXPECT_GT(body.size(), kBodyLimit);
      EXPECT_LE(body.size(), kBodyLimit + 1024);
      EXPECT_TRUE(body.substr(0, 1 << 16) == BigBody(1 << 16));
    } else {
      // The cut UTF-8 text, converted: two bytes of GBK for each three of UTF-8.
      const std::string row = "<td>\xB6\xCE\xCE\xBB</td>\r\n";  // <td>段位</td>, GBK
      EXPECT_GT(body.size(), kBodyLimit / 2);
      EXPECT_LE(body.size(), kBodyLimit + 1024);
      EXPECT_EQ(body.substr(0, row.size()), row);
      EXPECT_EQ(body.substr(row.size(), row.size()), row);
      EXPECT_EQ(body.substr(2 * row.size(), row.size()), row);
    }
  }
}

// A service that never finishes is left at the deadline, and the call
// returns within a moment of it: a body that trickles, a header block that
// trickles or never ends, silence, and a connection that cannot be made.
// Each reads the same over both HTTP stacks.
TEST_F(WebConformance, AServiceThatNeverFinishesIsLeftAtTheDeadline) {
  constexpr std::uint32_t kDeadline = 1500;
  const struct {
    const char* what;
    std::string url;
    bool headersCome;  // the status line arrives before the deadline
  } cases[] = {
      {"a body that trickles", server().Url("/trickle/abandoned"), true},
      {"a header block that trickles", server().Url("/slowhead/x"), false},
      {"silence", server().Url("/silent/x"), false},
      {"no connection made", "http://127.0.0.1:" + std::to_string(server().stalledPort()) + "/r/x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WebLimits limits;
    limits.maxBodyBytes = kBodyLimit;
    limits.deadlineMilliseconds = kDeadline;
    WebOutcome outcome;
    Text raw;
    const auto start = std::chrono::steady_clock::now();
    const Text body = WebAccess(c.url, 1, "a=1", nullptr, nullptr, nullptr, nullptr, false, nullptr, nullptr, &raw,
                                &limits, &outcome);
    const double seconds = SecondsSince(start);
    // A wait may end a clock tick early.
    EXPECT_GE(seconds, kDeadline / 1000.0 - 0.02);
    EXPECT_LT(seconds, kDeadline / 1000.0 + Stretched(kMoment));
    EXPECT_TRUE(outcome.timedOut());
    EXPECT_FALSE(outcome.bodyCut);
    EXPECT_LE(body.size(), 10u);
    EXPECT_EQ(body.find_first_not_of('x'), Text::npos);
    // Cut off, the exchange still hands back the header text that had come.
    if (c.headersCome) {
      EXPECT_EQ(ReplyStatusLine(raw), "HTTP/1.1 200 OK");
    }
  }
  // The exchange left behind lets go of the connection soon after: a read
  // waiting for a trickle must not hold it (nor a thread) until the server
  // stops. (Under Wine it goes with the next byte: its WinINet ends a pending
  // read on a closed handle only when the read ends by itself, and so holds a
  // silent connection until the server gives up on it.)
  EXPECT_TRUE(server().ClientWentAway("abandoned", 6));
}

// Header lines as fast as they go: the deadline ends it, or the HTTP stack
// gives up first.
TEST_F(WebConformance, AHeaderBlockThatNeverEndsIsAbandoned) {
  WebLimits limits;
  limits.deadlineMilliseconds = 3000;
  WebOutcome outcome;
  Text raw;
  const auto start = std::chrono::steady_clock::now();
  const Text body = WebAccess(server().Url("/longhead/x"), 1, "a=1", nullptr, nullptr, nullptr, nullptr, false, nullptr,
                              nullptr, &raw, &limits, &outcome);
  EXPECT_LT(SecondsSince(start), 3 + Stretched(kMoment));
  EXPECT_EQ(body, "");
  EXPECT_FALSE(outcome.bodyCut);
}

TEST_F(WebConformance, ConnectionResetInTheBodyEndsTheRead) {
  WebLimits limits;
  limits.deadlineMilliseconds = 60000;
  WebOutcome outcome;
  const auto start = std::chrono::steady_clock::now();
  const Text body = WebAccess(server().Url("/reset/x"), 1, "a=1", nullptr, nullptr, nullptr, nullptr, false, nullptr,
                              nullptr, nullptr, &limits, &outcome);
  EXPECT_LT(SecondsSince(start), Stretched(20));
  EXPECT_FALSE(outcome.timedOut());
  // What arrived before the reset, or nothing; never more, never garbage.
  EXPECT_LE(body.size(), 5000u);
  EXPECT_EQ(body, BigBody(body.size()));
}

TEST_F(WebConformance, FiveThousandSetCookieLinesLeaveTheBodyWhole) {
  std::vector<std::string> lines;
  lines.reserve(5000);
  for (int i = 0; i < 5000; ++i) lines.push_back("Set-Cookie: c" + std::to_string(i) + "=v; path=/");
  const std::string page = "<td>\xB6\xCE\xCE\xBB</td>\r\n<td>V</td>";  // GBK, no UTF-8 declared
  std::string path = server().Script(Reply("HTTP/1.1 200 OK", lines, page));
  Text returned, raw, cookies = "old=1";
  WebLimits limits;
  limits.maxBodyBytes = kBodyLimit;
  limits.deadlineMilliseconds = 120000;
  WebOutcome outcome;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WebAccess(server().Url(path), 1, "a=1", &cookies, &returned, nullptr, nullptr, false, nullptr, nullptr,
                      &raw, &limits, &outcome),
            page);
  EXPECT_LT(SecondsSince(start), Stretched(60));
  EXPECT_FALSE(outcome.timedOut());
  EXPECT_FALSE(outcome.bodyCut);
  EXPECT_NE(raw.find("Set-Cookie: c4999=v; path=/\r\n"), Text::npos);
  EXPECT_EQ(returned.rfind("c0=v;c1=v;", 0), 0u);
  EXPECT_EQ(returned.substr(returned.size() - 8), ";c4999=v");
  EXPECT_NE(cookies.find("c4999=v; old=1"), Text::npos);
}

// --- How an exchange ended ----------------------------------------------------------

std::string EndingName(WebEnding ending) {
  switch (ending) {
    case WebEnding::kUnderway:
      return "underway";
    case WebEnding::kComplete:
      return "complete";
    case WebEnding::kNotConnected:
      return "not connected";
    case WebEnding::kHostNotFound:
      return "host not found";
    case WebEnding::kSilent:
      return "silent";
    case WebEnding::kBrokenOff:
      return "broken off";
    case WebEnding::kTimedOut:
      return "timed out";
    case WebEnding::kCalledOff:
      return "called off";
  }
  return "?";
}

// One request with a deadline, as the rank query makes it.
struct Answer {
  Text body, rawHeaders;
  WebOutcome outcome;
  double seconds = 0;
};

Answer Ask(const std::string& url, std::uint32_t deadline = 60000, std::shared_ptr<WebCancel> cancel = nullptr) {
  Answer answer;
  WebLimits limits;
  limits.maxBodyBytes = kBodyLimit;
  limits.deadlineMilliseconds = deadline;
  limits.cancel = std::move(cancel);
  const auto start = std::chrono::steady_clock::now();
  answer.body = WebAccess(url, 1, "a=1", nullptr, nullptr, nullptr, nullptr, false, nullptr, nullptr,
                          &answer.rawHeaders, &limits, &answer.outcome);
  answer.seconds = SecondsSince(start);
  return answer;
}

TEST_F(WebConformance, TheTransportTellsAWholeReplyFromOneThatBrokeOff) {
  const std::string page(40, 'p');
  const struct {
    const char* what;
    std::string path;
    WebEnding ending;
  } cases[] = {
      {"whole, with its length", server().Script(OkReply(page)), WebEnding::kComplete},
      {"whole, up to the close", server().Script("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + page),
       WebEnding::kComplete},
      {"whole, chunked",
       server().Script("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n28\r\n" + page + "\r\n0\r\n\r\n"),
       WebEnding::kComplete},
      {"no content", server().Script("HTTP/1.1 204 No Content\r\nContent-Length: 10\r\n\r\n"), WebEnding::kComplete},
      {"empty, with its length", server().Script("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), WebEnding::kComplete},
      // Nothing tells an empty body that runs to the close from a reply cut
      // off in its header block.
      {"empty, up to the close", server().Script("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"),
       WebEnding::kBrokenOff},
      {"short of its length, closed", server().Script("HTTP/1.1 200 OK\r\nContent-Length: 900\r\n\r\n" + page),
       WebEnding::kBrokenOff},
      {"short of its last chunk, closed",
       server().Script("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n28\r\n" + page + "\r\n"),
       WebEnding::kBrokenOff},
      {"short of its length, reset", "/reset/x", WebEnding::kBrokenOff},
      {"inside the headers, closed", server().Script("HTTP/1.1 200 OK\r\nContent-Ty"), WebEnding::kBrokenOff},
      {"inside the headers after a line, closed",
       server().Script("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Le"), WebEnding::kBrokenOff},
      {"inside the headers, reset", "/resethead/x", WebEnding::kBrokenOff},
      {"closed without a word", server().Script(""), WebEnding::kBrokenOff},
  };
  for (const auto& c : cases) {
    const Answer answer = Ask(server().Url(c.path));
    if (server().underWine() && std::string(c.what) == "short of its last chunk, closed") {
      // Wine's WinINet ends a chunked body at the close as if whole, and
      // gives no sign of it.
      EXPECT_EQ(answer.body, page) << c.what;
      continue;
    }
    EXPECT_EQ(EndingName(answer.outcome.ending), EndingName(c.ending)) << c.what;
    EXPECT_FALSE(answer.outcome.timedOut()) << c.what;
    // A header block cut short still hands back its status line.
    if (std::string(c.what).rfind("inside the headers", 0) == 0) {
      EXPECT_EQ(ReplyStatusLine(answer.rawHeaders), "HTTP/1.1 200 OK") << c.what;
    }
    EXPECT_LT(answer.seconds, Stretched(20)) << c.what;
    // What arrived is handed back, never more.
    if (c.ending == WebEnding::kComplete && c.path.rfind("/r/", 0) == 0 && c.what[0] == 'w') {
      EXPECT_EQ(answer.body, page) << c.what;
    } else {
      EXPECT_LE(answer.body.size(), 5000u) << c.what;
    }
  }
}

TEST_F(WebConformance, NoConnectionAndNoSuchHostAreToldApart) {
  const Answer refused = Ask("http://127.0.0.1:" + std::to_string(server().closedPort()) + "/r/none");
  EXPECT_EQ(EndingName(refused.outcome.ending), EndingName(WebEnding::kNotConnected));
  EXPECT_EQ(refused.body, "");
  // A name under .invalid never resolves.
  const Answer unknown = Ask("http://rank.example.invalid/rank/rank.php");
  EXPECT_EQ(EndingName(unknown.outcome.ending), EndingName(WebEnding::kHostNotFound));
  EXPECT_EQ(unknown.body, "");
  EXPECT_LT(unknown.seconds, Stretched(30));
}

// Another thread calls the request off: the call returns at once, whatever
// the service is doing, and says it was called off, not timed out.
TEST_F(WebConformance, ACancelFromAnotherThreadEndsTheRequestAtOnce) {
  for (const char* path : {"/trickle/x", "/silent/x", "/slowhead/x"}) {
    SCOPED_TRACE(path);
    auto cancel = std::make_shared<WebCancel>();
    std::thread canceller([cancel] {
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      cancel->Cancel();
    });
    const Answer answer = Ask(server().Url(path), 60000, cancel);
    canceller.join();
    EXPECT_GE(answer.seconds, 1.4);
    EXPECT_LT(answer.seconds, 1.5 + Stretched(kMoment));
    EXPECT_TRUE(answer.outcome.cancelled());
    EXPECT_FALSE(answer.outcome.timedOut());
    EXPECT_EQ(EndingName(answer.outcome.ending), EndingName(WebEnding::kCalledOff));
  }
  // A cancel that comes first: nothing is sent.
  auto early = std::make_shared<WebCancel>();
  early->Cancel();
  const std::string path = server().Script(OkReply("never"));
  const Answer answer = Ask(server().Url(path), 60000, early);
  EXPECT_TRUE(answer.outcome.cancelled());
  EXPECT_EQ(answer.body, "");
  EXPECT_LT(answer.seconds, Stretched(6));
  EXPECT_FALSE(server().Recorded(path).present);
}

// Each request owns its deadline. The HTTP stack may go on ending a request
// the deadline cut off while the next ones run (Wine's WinINet does, until
// the next byte of the trickle); that must never touch their handles, which
// the stack may give the very values its own had.
TEST_F(WebConformance, RequestsRightAfterOneTheDeadlineCutOffAreAnsweredWhole) {
  const std::string page = "<html>" + std::string(3000, 'v') + "</html>";
  const std::string path = server().Script(OkReply(page));
  constexpr int kRounds = 200;
  int answered = 0, cut = 0;
  for (int round = 0; round < kRounds; ++round) {
    const Answer late = Ask(server().Url("/trickle/x"), 150);
    cut += late.outcome.timedOut() ? 1 : 0;
    for (int good = 0; good < 2; ++good) {
      const Answer answer = Ask(server().Url(path));
      const bool whole = answer.body == page && answer.outcome.ending == WebEnding::kComplete &&
                         !answer.outcome.timedOut() && ReplyStatusLine(answer.rawHeaders) == "HTTP/1.1 200 OK";
      EXPECT_TRUE(whole) << "round " << round << ", request " << good << ": " << answer.body.size() << " bytes, "
                         << EndingName(answer.outcome.ending) << " after " << answer.seconds << " s";
      answered += whole ? 1 : 0;
    }
  }
  EXPECT_EQ(cut, kRounds);
  EXPECT_EQ(answered, 2 * kRounds);
}

}  // namespace
}  // namespace conformance
