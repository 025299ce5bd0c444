#include "web/web_access.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/http_transport.h"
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
// The body is collected in blocks and copied (or converted) once into the
// result, each block released as soon as it is used, so that its peak
// footprint stays near twice its size whatever that size is.
constexpr std::size_t kBodyBlock = std::size_t{256} * 1024;

Text ChooseAgent(const Text& extraHeaders) {
  if (FindText(extraHeaders, "User-Agent:", 1, true) == -1) return kDefaultAgent;
  Text agent = TrimBothEnds(TextBetween(extraHeaders, "User-Agent:", kCrlf));
  if (agent.empty()) agent = HeaderValue(extraHeaders);
  return agent;
}

void AppendDefaultHeaders(Text& headers, const Text& url, const Text& cookies) {
  if (FindText(headers, "Referer:") == -1) {
    headers += headers.empty() ? ConcatText("Referer: ", url) : ConcatText(kCrlf, "Referer: ", url);
  }
  if (FindText(headers, "Accept:") == -1) headers += ConcatText(kCrlf, "Accept: */*");
  if (FindText(headers, "Accept-Language:") == -1) headers += ConcatText(kCrlf, "Accept-Language: zh-cn");
  if (FindText(headers, "Content-Type:") == -1) {
    headers += ConcatText(kCrlf, "Content-Type: application/x-www-form-urlencoded");
  }
  if (!cookies.empty()) headers += ConcatText(kCrlf, "Cookie: ", cookies);
}

// The body as read, in blocks of up to kBodyBlock bytes.
using BodyBlocks = std::vector<ByteString>;

using Clock = std::chrono::steady_clock;

// Reads until the body ends (or the transport ends the exchange: its
// deadline, a cancel) or until it has passed `maxBytes` (0: no limit); `cut`
// tells whether it stopped for the limit.
BodyBlocks ReadBody(transport::Handle request, std::size_t maxBytes, bool& cut) {
  BodyBlocks blocks;
  std::size_t total = 0;
  std::uint8_t buffer[kReadChunk];
  cut = false;
  for (;;) {
    std::uint32_t count = 0;
    transport::ReadFile(request, buffer, kReadChunk, &count);
    if (count == 0) break;
    if (blocks.empty() || blocks.back().size() + count > kBodyBlock) {
      blocks.emplace_back();
      blocks.back().reserve(kBodyBlock);
    }
    blocks.back().insert(blocks.back().end(), buffer, buffer + count);
    total += count;
    if (maxBytes != 0 && total > maxBytes) {
      cut = true;
      break;
    }
  }
  return blocks;
}

// The first `n` bytes of the body (fewer when it is shorter).
ByteString BodyLeft(const BodyBlocks& blocks, std::size_t n) {
  ByteString left;
  for (const ByteString& block : blocks) {
    if (left.size() >= n) break;
    const auto take = static_cast<std::ptrdiff_t>(std::min(block.size(), n - left.size()));
    left.insert(left.end(), block.begin(), block.begin() + take);
  }
  return left;
}

// The body's bytes up to its first NUL, taken straight from the blocks.
Text BodyText(BodyBlocks& blocks) {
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

bool DeclaresUtf8(const BodyBlocks& body, const Text& rawHeaders) {
  static const ByteString marker = {'u', 't', 'f', '-', '8'};
  // Only the first occurrence counts, and it must begin before the bound, so
  // the bytes up to the bound and the marker's length are all it can be in.
  int position = FindBytes(BodyLeft(body, kUtf8MarkerBound - 1 + marker.size() - 1), marker);
  if (position != -1 && position < kUtf8MarkerBound) return true;
  return FindText(rawHeaders, "utf-8", 1, true) != -1;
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
  BodyBlocks body = ReadBody(request, asked.maxBodyBytes, result.bodyCut);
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
      returned += ConcatText(TrimBothEnds(TextBetween(line, "Set-Cookie:", ";")), "; ");
    }
  }
  returned = TextLeft(returned, TextLength(returned) - 2);
  if (cookies != nullptr) CookieMerge(*cookies, returned);
  if (redirect.empty()) redirect = raw;

  if (DeclaresUtf8(body, raw)) return Utf8PiecesToGbk(body);
  return BodyText(body);
}
