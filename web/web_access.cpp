#include "web/web_access.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/http_transport.h"
#include "platform/memory.h"
#include "text/charset.h"
#include "text/extract.h"
#include "web/cookies.h"
#include "web/url.h"

namespace {

const char kDefaultAgent[] =
    "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1; KV3ZT; .NET CLR 2.0.50727; .NET CLR 3.0.04506.648; "
    ".NET CLR 3.5.21022)";
const char kCrlf[] = "\r\n";
constexpr std::uint32_t kReadChunk = 1024;
constexpr int kHeaderBufferSize = 5000;
// No real response has more header text than this; a larger size named by the
// header query is not believed.
constexpr std::uint32_t kHeaderTextLimit = 1 << 20;
// The body declares UTF-8 when its first "utf-8" begins before this 1-based position.
constexpr int kUtf8MarkerBound = 500;
// A body whose length is not known, or that is converted, is gathered in
// blocks of this size (see ReadBody).
constexpr std::size_t kBodyBlock = std::size_t{256} * 1024;
// The bytes the UTF-8 test looks at: its marker must begin before the bound.
constexpr std::size_t kMarkerSpan = kUtf8MarkerBound - 1 + 5 - 1;
// An announced length is believed up to this size when the caller sets no
// limit; a longer body is gathered in blocks.
constexpr std::size_t kLargestPlannedBody = std::size_t{256} << 20;

Text ChooseAgent(const Text& extraHeaders) {
  if (FindText(extraHeaders, "User-Agent:", 1, true) == -1) return kDefaultAgent;
  Text agent = TrimBothEnds(TextBetween(extraHeaders, "User-Agent:", kCrlf));
  if (agent.empty()) agent = HeaderValue(extraHeaders);
  return agent;
}

// A header line, after a CRLF unless it is the first.
void AppendLine(Text& headers, const char* line, const Text& value = {}) {
  if (!headers.empty()) headers += kCrlf;
  headers += line;
  headers += value;
}

void AppendDefaultHeaders(Text& headers, const Text& url, const Text& cookies) {
  if (FindText(headers, "Referer:") == -1) AppendLine(headers, "Referer: ", url);
  if (FindText(headers, "Accept:") == -1) AppendLine(headers, "Accept: */*");
  if (FindText(headers, "Accept-Language:") == -1) AppendLine(headers, "Accept-Language: zh-cn");
  if (FindText(headers, "Content-Type:") == -1) AppendLine(headers, "Content-Type: application/x-www-form-urlencoded");
  if (!cookies.empty()) AppendLine(headers, "Cookie: ", cookies);
}

using BodyBlocks = std::vector<ByteString>;

using Clock = std::chrono::steady_clock;

// The body as it is read. A body whose length the reply announces, and that
// is not converted, goes straight into `text`, reserved once at that length:
// it is never copied, and takes its own size. Any other body is gathered in
// `blocks`, then converted, or copied once into a text of its exact length,
// each block let go as soon as it is used: twice its size at the most.
struct Body {
  Text text;
  BodyBlocks blocks;
  bool direct = false;
  bool nul = false;  // `text` holds a NUL
  bool cut = false;

  // From here on the body is gathered in blocks: it declares UTF-8 after
  // all, or it runs past the length it announced. The first block, which
  // takes what was read so far, goes on filling up to kBodyBlock, so that it
  // holds the bytes the UTF-8 test looks at.
  void ToBlocks() {
    if (!direct) return;
    direct = false;
    blocks.emplace_back();
    blocks.back() = ToBytes(text);
    Text().swap(text);
  }
};

// Whether the body's first "utf-8" begins before the bound.
bool MarkerDeclaresUtf8(const Body& body) {
  const char* head = body.text.data();
  std::size_t size = body.text.size();
  if (!body.blocks.empty()) {
    head = reinterpret_cast<const char*>(body.blocks[0].data());
    size = body.blocks[0].size();
  }
  return std::string_view(head, std::min(size, kMarkerSpan)).find("utf-8") < kUtf8MarkerBound - 1;
}

// Reads until the body ends (or the transport ends the exchange: its
// deadline, a cancel) or until it has passed `maxBytes` (0: no limit). The
// body goes straight into its text when `planned`, its announced length, is
// not 0.
void ReadBody(transport::Handle request, std::size_t maxBytes, std::size_t planned, Body& body) {
  std::size_t total = 0;
  std::uint8_t buffer[kReadChunk];
  body.direct = planned != 0;
  body.text.reserve(planned);
  if (body.direct) PrepareLargeFill(body.text.data(), planned);
  for (;;) {
    std::uint32_t count = 0;
    transport::ReadFile(request, buffer, kReadChunk, &count);
    if (count == 0) break;
    if (body.text.size() + count > planned) body.ToBlocks();
    if (body.direct) {
      body.nul = body.nul || std::memchr(buffer, 0, count) != nullptr;
      body.text.append(reinterpret_cast<const char*>(buffer), count);
      if (body.text.size() >= kMarkerSpan && body.text.size() - count < kMarkerSpan && MarkerDeclaresUtf8(body)) {
        body.ToBlocks();
      }
    } else {
      if (body.blocks.empty() || body.blocks.back().size() + count > kBodyBlock) {
        body.blocks.emplace_back();
        body.blocks.back().reserve(kBodyBlock);
      }
      body.blocks.back().insert(body.blocks.back().end(), buffer, buffer + count);
    }
    total += count;
    if (maxBytes != 0 && total > maxBytes) {
      body.cut = true;
      break;
    }
  }
}

// The body's bytes up to its first NUL.
Text BodyText(Body& body) {
  if (body.direct) {
    Text& text = body.text;
    // Cut by a NUL, or far shorter than announced: a text of its own size.
    if (body.nul) return ToText(text);
    if (text.capacity() > text.size() + text.size() / 4 + 64) return text;
    return std::move(text);
  }
  BodyBlocks& blocks = body.blocks;
  std::size_t length = 0;
  for (const ByteString& block : blocks) {
    const void* nul = std::memchr(block.data(), 0, block.size());
    if (nul != nullptr) {
      length += static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - block.data());
      break;
    }
    length += block.size();
  }
  Text text;
  text.reserve(length);
  for (ByteString& block : blocks) {
    std::size_t take = std::min(block.size(), length - text.size());
    text.append(reinterpret_cast<const char*>(block.data()), take);
    ByteString().swap(block);
  }
  return text;
}

// The raw header text of the response. The text lands in a buffer of 5000
// spaces; a text that does not fit is asked for again with the size the query
// names, so that long headers do not lose the cookies and the redirect target.
Text QueryRawHeaders(transport::Handle request) {
  Text buffer = BlankText(kHeaderBufferSize);
  std::uint32_t length = kHeaderBufferSize;
  bool ok = transport::QueryInfo(request, transport::kQueryRawHeadersCrlf, buffer.data(), &length, nullptr);
  for (int attempt = 0; !ok && length > buffer.size() && length <= kHeaderTextLimit && attempt < 3; ++attempt) {
    Text larger = BlankText(static_cast<int>(length));
    ok = transport::QueryInfo(request, transport::kQueryRawHeadersCrlf, larger.data(), &length, nullptr);
    if (ok) buffer = std::move(larger);
  }
  return ToText(buffer);
}

// How much of the body to reserve at once, from the header text that is in
// once the send has returned: the length it announces, up to what the caller
// lets the body take; 0 (gather the body in blocks) when it announces none,
// or declares UTF-8 (the body is converted then).
std::size_t PlannedLength(const Text& rawHeaders, std::size_t maxBytes) {
  const int at = FindText(rawHeaders, "\r\nContent-Length:", 1, true);
  if (at == -1 || FindText(rawHeaders, "utf-8", 1, true) != -1) return 0;
  const std::size_t announced = std::strtoul(rawHeaders.c_str() + at + 16, nullptr, 10);
  // Reading stops at most one read past the limit.
  if (maxBytes != 0) return std::min<std::size_t>(announced, maxBytes + kReadChunk);
  return announced <= kLargestPlannedBody ? announced : 0;
}

}  // namespace

WebCancel::Guard::Guard(std::atomic_flag& flag) : flag_(flag) {
  while (flag_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
}

WebCancel::Guard::~Guard() { flag_.clear(std::memory_order_release); }

void WebCancel::Cancel() {
  Guard guard(busy_);
  cancelled_ = true;
  // Cut off under the guard: the request cannot be closed meanwhile.
  if (request_ != nullptr) transport::CutOffRequest(request_);
}

bool WebCancel::Cancelled() const {
  Guard guard(busy_);
  return cancelled_;
}

bool WebCancel::Attach(transport::Handle request) {
  Guard guard(busy_);
  request_ = request;
  if (cancelled_) transport::CutOffRequest(request);
  return !cancelled_;
}

void WebCancel::Detach() {
  Guard guard(busy_);
  request_ = nullptr;
}

Text WebAccess(const Text& urlArgument, int method, const Text& formData, Text* cookies, Text* returnedCookies,
               Text* extraHeaders, Text* location, bool noRedirect, ByteString* formBytes, const Text* proxy,
               Text* rawHeaders, const WebLimits* limits, WebOutcome* outcome) {
  const auto started = Clock::now();
  const WebLimits noLimits;
  const WebLimits& asked = limits != nullptr ? *limits : noLimits;
  WebOutcome localOutcome;
  WebOutcome& result = outcome != nullptr ? *outcome : localOutcome;
  result = WebOutcome();
  // Omitted by-reference parameters stand for fresh variables.
  Text localReturnedCookies, localExtraHeaders, localLocation, localRawHeaders;
  ByteString localFormBytes;
  Text& returned = returnedCookies != nullptr ? *returnedCookies : localReturnedCookies;
  Text& headers = extraHeaders != nullptr ? *extraHeaders : localExtraHeaders;
  Text& redirect = location != nullptr ? *location : localLocation;
  Text& raw = rawHeaders != nullptr ? *rawHeaders : localRawHeaders;
  ByteString& bytes = formBytes != nullptr ? *formBytes : localFormBytes;
  // The URL may be one of the caller's variables this call rewrites.
  const Text url = urlArgument;  // NOLINT(performance-unnecessary-copy-initialization): see above

  const char* verb = method == 1 ? "POST" : "GET";
  Text agent = ChooseAgent(headers);

  Text proxyName = proxy != nullptr ? ConcatText("http=", *proxy) : Text();
  transport::Handle root =
      proxy != nullptr ? transport::Open(TextPointer(agent), transport::kOpenTypeProxy, proxyName.c_str(), "", 0)
                       : transport::Open(TextPointer(agent), transport::kOpenTypeDirect, nullptr, nullptr, 0);
  if (root == nullptr) return {};

  Text host = UrlGetHost(url);
  transport::Handle connection =
      transport::Connect(root, TextPointer(host), UrlGetPort(url), nullptr, nullptr, transport::kServiceHttp, 0, 0);
  if (connection == nullptr) {
    transport::Close(root);
    return {};
  }

  std::uint32_t flags = transport::kFlagReload | transport::kFlagNeedFile;
  if (cookies != nullptr) flags |= transport::kFlagNoCookies;
  if (noRedirect) flags |= transport::kFlagNoAutoRedirect;
  flags |= ToLowerCase(TextLeft(url, 5)) == "https" ? transport::kFlagSecure : transport::kFlagIgnoreRedirectToHttps;

  Text path = UrlGetPath(url);
  transport::Handle request =
      transport::OpenRequest(connection, verb, TextPointer(path), "HTTP/1.1", nullptr, nullptr, flags, 0);
  if (request == nullptr) {
    transport::Close(connection);
    transport::Close(root);
    return {};
  }

  AppendDefaultHeaders(headers, url, cookies != nullptr ? *cookies : Text());
  if (method != 0 && bytes.empty()) bytes = ToBytes(formData);

  // The exchange, on this thread. The transport owns its deadline: a call
  // that waits on the network returns by it, and the transport alone says
  // whether it passed. The time already used counts.
  if (asked.deadlineMilliseconds != 0) {
    const auto left = std::chrono::milliseconds(asked.deadlineMilliseconds) -
                      std::chrono::ceil<std::chrono::milliseconds>(Clock::now() - started);
    transport::SetRequestDeadline(request, static_cast<std::uint32_t>(std::max<std::int64_t>(left.count(), 1)));
  }
  if (asked.cancel) asked.cancel->Attach(request);
  static const std::uint8_t kNoBody[1] = {0};
  const auto headersLength = static_cast<std::uint32_t>(headers.size());
  if (method != 0) {
    transport::SendRequest(request, headers.c_str(), headersLength, bytes.empty() ? nullptr : bytes.data(),
                           static_cast<std::uint32_t>(bytes.size()));
  } else {
    transport::SendRequest(request, headers.c_str(), headersLength, kNoBody, 0);
  }
  Body body;
  ReadBody(request, asked.maxBodyBytes, PlannedLength(QueryRawHeaders(request), asked.maxBodyBytes), body);
  result.bodyCut = body.cut;
  raw = QueryRawHeaders(request);
  result.ending = transport::RequestEnding(request);
  if (asked.cancel) asked.cancel->Detach();
  transport::Close(request);
  transport::Close(connection);
  transport::Close(root);

  returned.clear();
  for (const Text& line : SplitText(raw, kCrlf)) {
    if (FindText(line, "Location:") != -1) redirect = HeaderValue(line);
    if (FindText(line, "Set-Cookie") != -1) {
      returned += TrimBothEnds(TextBetween(line, "Set-Cookie:", ";"));
      returned += "; ";
    }
  }
  returned = TextLeft(returned, TextLength(returned) - 2);
  if (cookies != nullptr) CookieMerge(*cookies, returned);
  if (redirect.empty()) redirect = raw;

  // The UTF-8 test: the body's first "utf-8" begins before the bound, or the
  // header text holds "utf-8" in any case.
  if (MarkerDeclaresUtf8(body) || FindText(raw, "utf-8", 1, true) != -1) {
    body.ToBlocks();
    return Utf8PiecesToGbk(body.blocks);
  }
  return BodyText(body);
}
