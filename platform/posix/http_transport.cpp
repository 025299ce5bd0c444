// The transport on Linux: libcurl standing behind the seven WinINet-shaped
// operations, behaving the way WebAccess relies on WinINet to behave.
//
// - A root handle remembers the agent and the proxy list; a connection handle
//   the host and port; nothing touches the network before SendRequest, so an
//   unreachable server shows up as a failed send and empty reads.
// - Direct connections ignore the proxy environment variables. A proxy list
//   is read as WinINet reads it: "http=host:port" serves http requests only,
//   a bare "host:port" serves both schemes, an empty entry means direct.
// - No cookie engine and no cache. Redirects are followed (at most 50, http
//   and https in either direction) unless the request carries the no-redirect
//   flag; a POST turns into a GET on 301, 302 and 303.
// - The header text goes out the way WinINet adds request headers: each
//   "Name: value" line replaces an earlier header of that name (any case) and
//   moves to the end; lines without a colon are skipped; values are trimmed.
//   curl adds Host, User-Agent (from the agent) and Content-Length unless the
//   text names them; it adds no Accept, Content-Type or Expect of its own.
// - Time-outs like WinINet's defaults: 60 s to connect, and a transfer that
//   moves no byte for 30 s is abandoned. A request deadline bounds the whole
//   exchange on top of that, by this file's clock alone: the owner's waits end
//   at it, and curl is not told.
// - SendRequest returns once the final response's headers are in; the body is
//   received as ReadFile asks for it, never buffered whole: up to a block of
//   kHeldBody bytes is held, and ReadFile serves from it without calling curl.
// - The transfer runs on the owner's thread, inside its calls. CutOffRequest
//   only raises a flag and wakes that thread, which ends the transfer itself.
// - curl_global_init runs in StartTransport, which main calls before any
//   thread starts.
// - Connections and resolved names outlive the request, as WinINet keeps
//   them, so a service that keeps its connection alive is asked the next time
//   over the same one. libcurl does not support one connection cache used by
//   transfers on several threads at once, so a request borrows a cache (a
//   curl share) for the time of its transfer, from a process-wide pool that
//   lends each to one request at a time; requests on several threads at once
//   each have one, and open a connection each.
// - The raw header text is that of the final response (not of redirects or of
//   100 Continue), formatted as WinINet formats it: status line, then
//   "Name: value" lines, each ended by CRLF, and an empty line.
#include "platform/http_transport.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace transport {
namespace {

constexpr long kConnectTimeoutSeconds = 60;
constexpr long kSilenceTimeoutSeconds = 30;
constexpr long kMaxRedirects = 50;
constexpr int kPollMilliseconds = 1000;
// curl receives into a buffer of this size, and hands the body over from it.
constexpr long kReceiveBuffer = 64L * 1024;
// Body bytes held for the owner's reads. Once this much is waiting, curl is
// paused (it keeps the piece it was handing over) until the owner has read
// them all: a fast server fills a block this size, not the whole body.
constexpr std::size_t kHeldBody = 1 << 20;
// Idle connection caches the pool keeps: one for each request of the
// command line's largest batch.
constexpr std::size_t kIdleCaches = 16;

enum class Kind { kRoot, kConnection, kRequest };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
};

struct Settings {
  bool hasAgent = false;
  std::string agent;
  std::string proxyList;  // empty: direct
};

struct Root : Object {
  Root() : Object(Kind::kRoot) {}
  Settings settings;
};

// Handles copy what they need from their parents: WinINet lets a caller
// close a parent before its children.
struct Connection : Object {
  Connection() : Object(Kind::kConnection) {}
  Settings settings;
  std::string host;
  int port = 0;
};

class ConnectionCache;

struct Request : Object {
  Request() : Object(Kind::kRequest) {}
  ~Request() override { EndTransfer(); }

  bool hasAgent = false;
  std::string agent;
  std::string proxyList;
  std::string host;
  int port = 0;
  std::string verb;
  std::string path;
  std::string version;
  std::uint32_t flags = 0;
  std::optional<std::chrono::steady_clock::time_point> deadline;

  // The transfer. `multi` is replaced under `wakeLock`, which CutOffRequest
  // holds while it wakes the owner out of its wait.
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  ConnectionCache* cache = nullptr;  // borrowed for the transfer
  std::mutex wakeLock;
  std::atomic<bool> cutOff{false};
  Ending ending = Ending::kUnderway;
  curl_slist* headerList = nullptr;
  std::string body;
  bool done = false;
  CURLcode result = CURLE_OK;

  // Response headers: the block being received and the last complete one.
  std::string block;
  int blockStatus = 0;
  bool blockHasLocation = false;
  bool blockFramed = false;  // names a length or chunks: the body does not just run to the close
  bool haveHeaders = false;
  bool finalHeaders = false;
  std::string rawHeaders;

  // Body bytes received and not yet read, served to the owner's reads
  // without a trip to curl; `paused` while curl keeps the next piece.
  bool bodyStarted = false;
  std::vector<char> data;
  std::size_t readOffset = 0;
  bool paused = false;

  void EndTransfer();
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// A connection cache and the resolved names, lent to one request at a time:
// a curl share with a lock for each kind of data curl keeps in it (it asks
// for them one at a time, and for the share's own data). A share moves from
// thread to thread through the pool's lock, and serves one of them at a time.
class ConnectionCache {
 public:
  ConnectionCache() : share_(curl_share_init()) {
    if (share_ == nullptr) return;
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, Lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, Unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  }
  ~ConnectionCache() {
    if (share_ != nullptr) curl_share_cleanup(share_);
  }
  ConnectionCache(const ConnectionCache&) = delete;
  ConnectionCache& operator=(const ConnectionCache&) = delete;
  CURLSH* share() const { return share_; }

 private:
  static std::mutex& LockOf(curl_lock_data data, void* cache) {
    auto& locks = static_cast<ConnectionCache*>(cache)->locks_;
    const auto index = static_cast<std::size_t>(data);
    return locks[index < locks.size() ? index : 0];
  }
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* cache) { LockOf(data, cache).lock(); }
  static void Unlock(CURL*, curl_lock_data data, void* cache) { LockOf(data, cache).unlock(); }

  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
  CURLSH* share_;
};

// The caches no request has now. Made once and never destroyed: a request
// abandoned at its deadline may still be ending on its thread while the
// program exits.
class CachePool {
 public:
  // An idle cache, or a new one; null when curl cannot make one.
  ConnectionCache* Borrow() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!idle_.empty()) {
        ConnectionCache* cache = idle_.back();
        idle_.pop_back();
        return cache;
      }
    }
    auto* cache = new ConnectionCache;
    if (cache->share() != nullptr) return cache;
    delete cache;
    return nullptr;
  }
  // Once the transfer that used it is cleaned up.
  void GiveBack(ConnectionCache* cache) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (idle_.size() < kIdleCaches) {
        idle_.push_back(cache);
        return;
      }
    }
    delete cache;
  }

 private:
  std::mutex mutex_;
  std::vector<ConnectionCache*> idle_;
};

CachePool& Caches() {
  static CachePool* const pool = new CachePool;
  return *pool;
}

void Request::EndTransfer() {
  std::lock_guard<std::mutex> lock(wakeLock);
  if (multi != nullptr && easy != nullptr) curl_multi_remove_handle(multi, easy);
  if (easy != nullptr) curl_easy_cleanup(easy);
  if (multi != nullptr) curl_multi_cleanup(multi);
  if (headerList != nullptr) curl_slist_free_all(headerList);
  // The cache goes back only now, with no transfer left on it.
  if (cache != nullptr) Caches().GiveBack(cache);
  easy = nullptr;
  multi = nullptr;
  headerList = nullptr;
  cache = nullptr;
}

// The proxy for one scheme from a WinINet proxy list such as
// "http=host:port https=host:port" or "host:port"; empty for a direct connection.
std::string ProxyFor(std::string_view list, bool secure) {
  std::string_view wanted = secure ? "https=" : "http=";
  std::string bare;
  std::size_t at = 0;
  while (at < list.size()) {
    std::size_t end = list.find_first_of("; ", at);
    if (end == std::string_view::npos) end = list.size();
    std::string_view entry = list.substr(at, end - at);
    at = end + 1;
    if (entry.empty()) continue;
    if (StartsWithIgnoringCase(entry, wanted)) return std::string(entry.substr(wanted.size()));
    if (entry.find('=') == std::string_view::npos && bare.empty()) bare = entry;
  }
  return bare;
}

// Request headers as WinINet adds them: one entry per name, a later line
// replacing an earlier one and taking its place at the end.
std::vector<std::pair<std::string, std::string>> ParseRequestHeaders(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> headers;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = Trim(line.substr(0, colon));
    if (name.empty()) continue;
    std::string_view value = Trim(line.substr(colon + 1));
    std::erase_if(headers, [&](const auto& header) { return EqualsIgnoringCase(header.first, name); });
    headers.emplace_back(std::string(name), std::string(value));
  }
  return headers;
}

curl_slist* BuildHeaderList(std::string_view text) {
  auto headers = ParseRequestHeaders(text);
  auto named = [&](std::string_view name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return EqualsIgnoringCase(header.first, name); });
  };
  curl_slist* list = nullptr;
  auto append = [&](const std::string& line) {
    curl_slist* longer = curl_slist_append(list, line.c_str());
    if (longer != nullptr) list = longer;
  };
  for (const auto& [name, value] : headers) {
    // "Name;" is how curl is told to send a header with an empty value.
    std::string line = name;
    line += value.empty() ? ";" : ": ";
    line += value;
    append(line);
  }
  // "Name:" removes a header curl would otherwise add by itself.
  for (const char* own : {"Accept", "Content-Type", "Expect", "Proxy-Connection"}) {
    if (!named(own)) append(std::string(own) + ":");
  }
  return list;
}

// The code of a status line, "HTTP/1.1 200 OK" giving 200: the digits after
// the version, at most three of them, as curl reads the code it acts on; 0
// when none follow. (atoi read on past the third digit, and a number past
// INT_MAX is undefined for it: a code curl took for 429 could be read as 200.)
int StatusCode(std::string_view line) {
  std::size_t at = line.find(' ');
  if (at == std::string_view::npos) return 0;
  while (at < line.size() && line[at] == ' ') ++at;
  int code = 0;
  for (const std::size_t end = std::min(line.size(), at + 3); at < end && line[at] >= '0' && line[at] <= '9'; ++at) {
    code = code * 10 + (line[at] - '0');
  }
  return code;
}

std::size_t OnHeader(char* bytes, std::size_t size, std::size_t count, void* user) {
  auto& request = *static_cast<Request*>(user);
  std::size_t total = size * count;
  if (request.bodyStarted) return total;  // trailers
  std::string_view line(bytes, total);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);

  if (line.substr(0, 5) == "HTTP/") {
    request.block.assign(line);
    request.block += "\r\n";
    request.blockStatus = StatusCode(line);
    request.blockHasLocation = false;
    request.blockFramed = false;
  } else if (line.empty()) {
    if (request.blockStatus >= 100 && request.blockStatus < 200) return total;  // interim response
    request.block += "\r\n";
    request.rawHeaders = std::move(request.block);
    request.block.clear();
    request.haveHeaders = true;
    bool follows = (request.flags & kFlagNoAutoRedirect) == 0 && request.blockHasLocation &&
                   (request.blockStatus == 301 || request.blockStatus == 302 || request.blockStatus == 303 ||
                    request.blockStatus == 307 || request.blockStatus == 308);
    request.finalHeaders = !follows;
  } else if (IsBlank(line.front())) {
    // A folded continuation joins the previous header's value.
    std::string_view more = Trim(line);
    if (request.block.size() >= 2 && !more.empty()) {
      request.block.resize(request.block.size() - 2);
      request.block += ' ';
      request.block += more;
      request.block += "\r\n";
    }
  } else {
    std::size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      std::string_view name = Trim(line.substr(0, colon));
      request.block += name;
      request.block += ": ";
      request.block += Trim(line.substr(colon + 1));
      request.block += "\r\n";
      if (EqualsIgnoringCase(name, "Location")) request.blockHasLocation = true;
      if (EqualsIgnoringCase(name, "Content-Length") || EqualsIgnoringCase(name, "Transfer-Encoding")) {
        request.blockFramed = true;
      }
    }
  }
  return total;
}

std::size_t OnBody(char* bytes, std::size_t size, std::size_t count, void* user) {
  auto& request = *static_cast<Request*>(user);
  std::size_t total = size * count;
  request.bodyStarted = true;
  request.finalHeaders = true;
  if (request.data.size() - request.readOffset >= kHeldBody) {
    request.paused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  if (request.data.capacity() == 0) request.data.reserve(kHeldBody + kReceiveBuffer);
  request.data.insert(request.data.end(), bytes, bytes + total);
  return total;
}

// How a finished transfer ended.
Ending EndingOf(const Request& request, CURLcode result) {
  switch (result) {
    case CURLE_OK:
      // A header block the close cut short is no reply, whatever curl made
      // of it; nor is an empty body that ran to the close (see kBrokenOff).
      if (!request.haveHeaders) return Ending::kBrokenOff;
      if (!request.bodyStarted && !request.blockFramed && request.verb != "HEAD" && request.blockStatus >= 200 &&
          request.blockStatus != 204 && request.blockStatus != 304) {
        return Ending::kBrokenOff;
      }
      return Ending::kComplete;
    case CURLE_COULDNT_RESOLVE_HOST:
      return Ending::kHostNotFound;
    case CURLE_OPERATION_TIMEDOUT: {
      // curl's own time-outs: the one for connecting, until the request went
      // out; after it, the one for silence. (The deadline is not curl's.)
      long sent = 0;
      curl_easy_getinfo(request.easy, CURLINFO_REQUEST_SIZE, &sent);
      return sent > 0 ? Ending::kSilent : Ending::kNotConnected;
    }
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
      return Ending::kBrokenOff;
    default:
      return Ending::kNotConnected;
  }
}

void Finish(Request& request, CURLcode result) {
  request.done = true;
  request.result = result;
  if (request.ending == Ending::kUnderway) request.ending = EndingOf(request, result);
}

void Perform(Request& request) {
  int running = 0;
  curl_multi_perform(request.multi, &running);
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(request.multi, &queued)) {
    if (message->msg == CURLMSG_DONE) Finish(request, message->data.result);
  }
  if (running == 0 && !request.done) Finish(request, CURLE_OK);
}

// The owner's word on the exchange now: called off, past the deadline, or
// none (kUnderway).
Ending OwnersWord(const Request& request) {
  if (request.cutOff) return Ending::kCalledOff;
  if (request.deadline && std::chrono::steady_clock::now() >= *request.deadline) return Ending::kTimedOut;
  return Ending::kUnderway;
}

// Ends the transfer at the owner's word (the deadline, a cut-off), unless it
// has ended already; true when it has ended.
bool EndedByOwner(Request& request) {
  if (request.done) return true;
  const Ending ending = OwnersWord(request);
  if (ending == Ending::kUnderway) return false;
  request.ending = ending;
  Finish(request, CURLE_ABORTED_BY_CALLBACK);
  return true;
}

// Waits for the transfer to move, at most until the deadline, and moves it;
// the deadline or a cut-off ends it instead.
void WaitAndPerform(Request& request) {
  if (EndedByOwner(request)) return;
  int wait = kPollMilliseconds;
  if (request.deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*request.deadline - std::chrono::steady_clock::now());
    wait = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, kPollMilliseconds));
  }
  curl_multi_poll(request.multi, nullptr, 0, wait, nullptr);
  if (EndedByOwner(request)) return;
  Perform(request);
}

// Whether the owner may go on reading. Past the deadline, or once cut off,
// the exchange ends for it while any of the reply is still to come or unread,
// whatever curl made of the transfer meanwhile.
bool MayRead(Request& request) {
  if (request.multi == nullptr) return false;
  if (request.done && request.readOffset == request.data.size()) return true;  // the read tells the end
  const Ending ending = OwnersWord(request);
  if (ending == Ending::kUnderway) return true;
  request.ending = ending;
  return false;
}

std::string EscapeSpaces(std::string_view path) {
  std::string escaped;
  for (char c : path) {
    if (c == ' ')
      escaped += "%20";
    else
      escaped += c;
  }
  return escaped;
}

bool StartTransfer(Request& request) {
  bool secure = (request.flags & kFlagSecure) != 0;
  std::string host = request.host;
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  std::string url = std::string(secure ? "https://" : "http://") + host + ":" + std::to_string(request.port) +
                    (request.path.empty() || request.path.front() != '/' ? "/" : "") + request.path;
  std::string proxy = ProxyFor(request.proxyList, secure);

  CURL* easy = request.easy;
  request.cache = Caches().Borrow();
  if (request.cache != nullptr) curl_easy_setopt(easy, CURLOPT_SHARE, request.cache->share());
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION,
                   request.version == "HTTP/1.0" ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
  // An empty proxy switches off the proxy environment variables.
  curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
  if (!proxy.empty()) curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (request.hasAgent) curl_easy_setopt(easy, CURLOPT_USERAGENT, request.agent.c_str());
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, (request.flags & kFlagNoAutoRedirect) ? 0L : 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kSilenceTimeoutSeconds);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request.headerList);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &request);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &request);

  if (request.verb == "POST") {
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
  } else if (request.verb == "GET" && request.body.empty()) {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.verb.c_str());
    if (request.verb == "HEAD") curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  }
  // A POST always states its length, 0 included; other verbs only with a body.
  if (request.verb == "POST" || !request.body.empty()) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
  }
  return curl_multi_add_handle(request.multi, easy) == CURLM_OK;
}

Request* AsRequest(Handle handle) {
  auto* object = static_cast<Object*>(handle);
  return object != nullptr && object->kind == Kind::kRequest ? static_cast<Request*>(object) : nullptr;
}

}  // namespace

Handle Open(const char* agent, int accessType, const char* proxyName, const char* /*proxyBypass*/,
            std::uint32_t /*flags*/) {
  if (accessType != kOpenTypeDirect && accessType != kOpenTypeProxy) return nullptr;
  auto* root = new Root;
  root->settings.hasAgent = agent != nullptr;
  if (agent != nullptr) {
    // A line break in the agent would start a header line of its own.
    std::string& kept = root->settings.agent = agent;
    kept.resize(std::min(kept.find_first_of("\r\n"), kept.size()));
  }
  if (accessType == kOpenTypeProxy && proxyName != nullptr) root->settings.proxyList = proxyName;
  return root;
}

Handle Connect(Handle root, const char* host, int port, const char* /*userName*/, const char* /*password*/, int service,
               std::uint32_t /*flags*/, std::uintptr_t /*context*/) {
  auto* object = static_cast<Object*>(root);
  if (object == nullptr || object->kind != Kind::kRoot || host == nullptr || *host == '\0' || service != kServiceHttp ||
      port < 0 || port > 65535)
    return nullptr;
  auto* connection = new Connection;
  connection->settings = static_cast<Root*>(object)->settings;
  connection->host = host;
  connection->port = port;
  return connection;
}

Handle OpenRequest(Handle connection, const char* verb, const char* path, const char* version, const char* /*referrer*/,
                   const char** /*acceptTypes*/, std::uint32_t flags, std::uintptr_t /*context*/) {
  auto* object = static_cast<Object*>(connection);
  if (object == nullptr || object->kind != Kind::kConnection) return nullptr;
  const auto& owner = *static_cast<Connection*>(object);
  auto* request = new Request;
  request->hasAgent = owner.settings.hasAgent;
  request->agent = owner.settings.agent;
  request->proxyList = owner.settings.proxyList;
  request->host = owner.host;
  // Port 0 stands for the scheme's default, as in WinINet.
  request->port = owner.port != 0 ? owner.port : (flags & kFlagSecure) ? 443 : 80;
  request->verb = verb != nullptr && *verb != '\0' ? verb : "GET";
  request->path = EscapeSpaces(path != nullptr && *path != '\0' ? path : "/");
  request->version = version != nullptr ? version : "HTTP/1.1";
  request->flags = flags;
  return request;
}

bool SendRequest(Handle handle, const char* headers, std::uint32_t headersLength, const void* body,
                 std::uint32_t bodyLength) {
  Request* request = AsRequest(handle);
  if (request == nullptr) return false;
  // A second send starts the exchange afresh, as WinINet does.
  request->EndTransfer();
  request->done = false;
  request->result = CURLE_OK;
  request->block.clear();
  request->haveHeaders = request->finalHeaders = request->bodyStarted = false;
  request->rawHeaders.clear();
  request->data.clear();
  request->readOffset = 0;
  request->paused = false;

  std::string_view headerText;
  if (headers != nullptr) {
    headerText = headersLength == 0xFFFFFFFFu ? std::string_view(headers) : std::string_view(headers, headersLength);
  }
  if (body != nullptr && bodyLength != 0) {
    request->body.assign(static_cast<const char*>(body), bodyLength);
  } else {
    request->body.clear();
  }
  if (EndedByOwner(*request)) return false;
  request->easy = curl_easy_init();
  {
    std::lock_guard<std::mutex> lock(request->wakeLock);
    request->multi = curl_multi_init();
  }
  request->headerList = BuildHeaderList(headerText);
  if (request->easy == nullptr || request->multi == nullptr || !StartTransfer(*request)) {
    request->EndTransfer();
    Finish(*request, CURLE_FAILED_INIT);
    return false;
  }
  Perform(*request);
  while (!request->done && !request->finalHeaders) WaitAndPerform(*request);
  return request->haveHeaders && (!request->done || request->bodyStarted || request->result == CURLE_OK);
}

bool ReadFile(Handle handle, void* buffer, std::uint32_t toRead, std::uint32_t* read) {
  *read = 0;
  Request* request = AsRequest(handle);
  if (request == nullptr || !MayRead(*request)) return false;
  while (request->readOffset == request->data.size() && !request->done) {
    request->data.clear();
    request->readOffset = 0;
    if (request->paused) {
      // curl hands over the piece it kept, and reads on at the next wait.
      request->paused = false;
      curl_easy_pause(request->easy, CURLPAUSE_CONT);
    } else {
      WaitAndPerform(*request);
    }
  }
  std::size_t available = request->data.size() - request->readOffset;
  if (available == 0) return request->result == CURLE_OK;
  std::size_t count = std::min<std::size_t>(available, toRead);
  std::memcpy(buffer, request->data.data() + request->readOffset, count);
  request->readOffset += count;
  if (request->readOffset == request->data.size()) {
    request->data.clear();
    request->readOffset = 0;
  }
  *read = static_cast<std::uint32_t>(count);
  return true;
}

bool QueryInfo(Handle handle, unsigned infoLevel, void* buffer, std::uint32_t* length, std::uint32_t* /*index*/) {
  Request* request = AsRequest(handle);
  if (request == nullptr || infoLevel != kQueryRawHeadersCrlf) return false;
  // A header block the connection cut short gives what came of it, its
  // status line and whole lines, as WinINet gives it.
  const bool cutShort = !request->haveHeaders && request->done && !request->block.empty();
  if (!request->haveHeaders && !cutShort) return false;
  const std::string text = cutShort ? request->block + "\r\n" : request->rawHeaders;
  if (buffer == nullptr || *length < text.size() + 1) {
    *length = static_cast<std::uint32_t>(text.size() + 1);
    return false;
  }
  std::memcpy(buffer, text.data(), text.size());
  static_cast<char*>(buffer)[text.size()] = '\0';
  *length = static_cast<std::uint32_t>(text.size());
  return true;
}

bool Close(Handle handle) {
  auto* object = static_cast<Object*>(handle);
  if (object == nullptr) return false;
  delete object;
  return true;
}

Ending RequestEnding(Handle handle) {
  Request* request = AsRequest(handle);
  return request != nullptr ? request->ending : Ending::kNotConnected;
}

bool CutOffRequest(Handle handle) {
  Request* request = AsRequest(handle);
  if (request == nullptr) return false;
  request->cutOff = true;
  std::lock_guard<std::mutex> lock(request->wakeLock);
  if (request->multi != nullptr) curl_multi_wakeup(request->multi);
  return true;
}

bool SetRequestDeadline(Handle handle, std::uint32_t milliseconds) {
  Request* request = AsRequest(handle);
  if (request == nullptr) return false;
  if (milliseconds == 0) {
    request->deadline.reset();
  } else {
    request->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  }
  return true;
}

void StartTransport() { curl_global_init(CURL_GLOBAL_DEFAULT); }

}  // namespace transport
