// The transport on Windows is WinINet itself. wininet.dll is not a known DLL,
// so importing it would let a wininet.dll planted beside the executable run
// inside the program; it is loaded from the system directory only, and its
// functions are looked up by name.
//
// Every handle given out is an object of this file around a WinINet handle,
// never the WinINet handle itself, so nothing here is ever looked up by a
// handle value, which WinINet hands out again once a handle is closed.
//
// WinINet has no limit on a whole exchange: its time-outs only see silence, so
// a server that trickles a byte a second holds a call for ever. The one way
// WinINet lets a call blocked on a handle be ended is to close that handle
// from another thread. A request with a deadline gets a watchdog thread that
// does so when the deadline passes; CutOffRequest does the same at once. Each
// request keeps that state for itself, under a lock its owner's calls take
// too: once the handle is closed, the owner's calls fail without reaching
// WinINet, and whoever closes a handle closes it exactly once.
#include "platform/http_transport.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/worker_pool.h"

namespace transport {
namespace {

struct WinInet {
  decltype(&InternetOpenA) open = nullptr;
  decltype(&InternetConnectA) connect = nullptr;
  decltype(&HttpOpenRequestA) openRequest = nullptr;
  decltype(&HttpSendRequestA) sendRequest = nullptr;
  decltype(&InternetReadFile) readFile = nullptr;
  decltype(&InternetQueryDataAvailable) dataAvailable = nullptr;
  decltype(&HttpQueryInfoA) queryInfo = nullptr;
  decltype(&InternetCloseHandle) closeHandle = nullptr;
  bool loaded = false;
};

template <typename Function>
void Resolve(HMODULE module, const char* name, Function& function) {
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

HMODULE LoadFromSystemDirectory() {
  HMODULE module = LoadLibraryExW(L"wininet.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (module != nullptr || GetLastError() != ERROR_INVALID_PARAMETER) return module;
  // A system without the search-path flags (Windows 7 before KB2533623):
  // name the file in the system directory by its full path.
  wchar_t path[MAX_PATH + 16];
  UINT length = GetSystemDirectoryW(path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return nullptr;
  lstrcpyW(path + length, L"\\wininet.dll");
  return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

WinInet LoadWinInet() {
  WinInet api;
  HMODULE module = LoadFromSystemDirectory();
  if (module == nullptr) return api;
  Resolve(module, "InternetOpenA", api.open);
  Resolve(module, "InternetConnectA", api.connect);
  Resolve(module, "HttpOpenRequestA", api.openRequest);
  Resolve(module, "HttpSendRequestA", api.sendRequest);
  Resolve(module, "InternetReadFile", api.readFile);
  Resolve(module, "InternetQueryDataAvailable", api.dataAvailable);
  Resolve(module, "HttpQueryInfoA", api.queryInfo);
  Resolve(module, "InternetCloseHandle", api.closeHandle);
  api.loaded = api.open && api.connect && api.openRequest && api.sendRequest && api.readFile && api.dataAvailable &&
               api.queryInfo && api.closeHandle;
  // The module stays loaded for the life of the process.
  return api;
}

const WinInet& Api() {
  static const WinInet api = LoadWinInet();
  return api;
}

class Lock {
 public:
  explicit Lock(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
  ~Lock() { ReleaseSRWLockExclusive(&lock_); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  SRWLOCK& lock_;
};

// --- Handles closed under a call ---------------------------------------------------
//
// A cut-off closes a request's handle while its owner may be just about to
// pass that handle to WinINet: it took it a moment before, under the
// request's lock, and has not yet made the call. WinINet may give the same
// value to the next handle opened anywhere in the process, and the owner's
// call would then land on another exchange. Until the owner has left its
// call, the value is therefore kept out of use: a handle opened meanwhile
// with that value is closed again at once, unused, and the open tried again
// a moment later. The owner leaves soon: its call fails at once on a closed
// handle, and a call already inside WinINet returns when the handle closes.

SRWLOCK g_quarantineLock = SRWLOCK_INIT;
std::vector<HINTERNET>* g_quarantine = nullptr;  // made on first use, never freed

void Quarantine(HINTERNET value) {
  Lock lock(g_quarantineLock);
  if (g_quarantine == nullptr) g_quarantine = new std::vector<HINTERNET>;
  g_quarantine->push_back(value);
}

void Release(HINTERNET value) {
  Lock lock(g_quarantineLock);
  auto& list = *g_quarantine;
  list.erase(std::find(list.begin(), list.end(), value));
}

bool Quarantined(HINTERNET value) {
  Lock lock(g_quarantineLock);
  return g_quarantine != nullptr && std::find(g_quarantine->begin(), g_quarantine->end(), value) != g_quarantine->end();
}

// Opens a handle with `open` until it gives one whose value is not kept out
// of use (for two seconds at the most); null when it fails.
template <typename Open>
HINTERNET OpenFresh(Open open) {
  for (int attempt = 0; attempt < 2000; ++attempt) {
    HINTERNET handle = open();
    if (handle == nullptr || !Quarantined(handle)) return handle;
    Api().closeHandle(handle);
    Sleep(1);
  }
  return nullptr;
}

// --- The handles given out -----------------------------------------------------------

enum class Kind { kRoot, kConnection, kRequest };

struct Object {
  Object(Kind k, HINTERNET h) : kind(k), internet(h) {}
  Kind kind;
  HINTERNET internet;
};

struct Request : Object {
  explicit Request(HINTERNET h) : Object(Kind::kRequest, h) {}

  // Guarded by `lock`: the handle (null once closed), whether the owner is
  // in a WinINet call with it, and how the exchange went.
  SRWLOCK lock = SRWLOCK_INIT;
  bool inside = false;
  HINTERNET closedUnderCall = nullptr;  // quarantined until the owner leaves its call
  Ending ending = Ending::kUnderway;

  // The owner's alone.
  bool sendsNoBody = false;  // a HEAD request
  unsigned long long received = 0;
  DWORD available = 0;     // body bytes WinINet said it holds and that are not read yet
  std::string rawHeaders;  // the reply's header text, kept for once the handle is closed

  // The deadline's watchdog.
  DWORD milliseconds = 0;
  HANDLE stop = nullptr;  // set when the request is closed
  WorkerJob* watchdog = nullptr;
};

Object* AsObject(Handle handle) { return static_cast<Object*>(handle); }

Request* AsRequest(Handle handle) {
  Object* object = AsObject(handle);
  return object != nullptr && object->kind == Kind::kRequest ? static_cast<Request*>(object) : nullptr;
}

// The owner's way into WinINet: the live handle, or null once it is closed.
HINTERNET Enter(Request& request) {
  Lock lock(request.lock);
  if (request.internet == nullptr) return nullptr;
  request.inside = true;
  return request.internet;
}

void Leave(Request& request) {
  HINTERNET closed = nullptr;
  {
    Lock lock(request.lock);
    request.inside = false;
    std::swap(closed, request.closedUnderCall);
  }
  if (closed != nullptr) Release(closed);
}

// Records how the exchange ended unless it has ended already; the first word stands.
void Settle(Request& request, Ending ending) {
  Lock lock(request.lock);
  if (request.ending == Ending::kUnderway) request.ending = ending;
}

// How a failed call ended the exchange, from WinINet's error code.
Ending EndingOf(DWORD error) {
  switch (error) {
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
      return Ending::kHostNotFound;
    case ERROR_INTERNET_TIMEOUT:
      return Ending::kSilent;
    case ERROR_INTERNET_CONNECTION_ABORTED:
    case ERROR_INTERNET_CONNECTION_RESET:
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:
    // Wine's WinINet hands on the socket's own codes.
    case WSAECONNRESET:
    case WSAECONNABORTED:
      return Ending::kBrokenOff;
    case WSAETIMEDOUT:
      return Ending::kSilent;
    default:
      return Ending::kNotConnected;
  }
}

// Closes the request's handle now (the deadline or CutOffRequest).
void CutOff(Request& request) {
  HINTERNET handle = nullptr;
  {
    Lock lock(request.lock);
    if (request.ending == Ending::kUnderway) request.ending = Ending::kCutOff;
    std::swap(handle, request.internet);
    if (handle == nullptr) return;
    if (request.inside) {
      Quarantine(handle);
      request.closedUnderCall = handle;
    }
  }
  Api().closeHandle(handle);  // NOLINT(clang-analyzer-core.CallAndMessage): a handle exists only once WinINet is loaded
}

void WatchRequest(Request* request) {
  // A wait may end up to a clock tick early; the request is closed only once
  // its time has really run out, so an exchange it cuts is one the deadline
  // ended.
  LARGE_INTEGER frequency, now, start;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  const LONGLONG until = start.QuadPart + frequency.QuadPart * request->milliseconds / 1000;
  for (DWORD wait = request->milliseconds;;) {
    if (WaitForSingleObject(request->stop, wait) != WAIT_TIMEOUT) return;
    QueryPerformanceCounter(&now);
    if (now.QuadPart >= until) break;
    wait = static_cast<DWORD>((until - now.QuadPart) * 1000 / frequency.QuadPart) + 1;
  }
  CutOff(*request);
}

// Stops the request's watchdog, if it has one, and waits until it has let go.
void EndWatchdog(Request& request) {
  if (request.watchdog == nullptr) return;
  SetEvent(request.stop);
  WaitForSingleObject(WorkEnded(request.watchdog), INFINITE);
  ReleaseWork(request.watchdog);
  CloseHandle(request.stop);
  request.watchdog = nullptr;
  request.stop = nullptr;
}

// Whether the body that ended is whole: it has the length the headers
// announced; chunks end as WinINet reads them; a body that runs to the close
// is whole unless it is empty (see Ending::kBrokenOff). A HEAD request, and a
// status that has no body, have nothing to check.
bool BodyIsWhole(const Request& request, HINTERNET handle) {
  DWORD status = 0, length = 0, size = sizeof status;
  if (request.sendsNoBody) return true;
  if (Api().queryInfo(handle, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) &&
      (status < 200 || status == 204 || status == 304)) {
    return true;
  }
  size = sizeof length;
  if (Api().queryInfo(handle, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size, nullptr)) {
    return request.received >= length;
  }
  if (request.received > 0) return true;
  // No length: chunks (an empty chunked body is whole), or a body that runs to the close.
  char coding[64] = {};
  size = sizeof coding - 1;
  if (!Api().queryInfo(handle, HTTP_QUERY_TRANSFER_ENCODING, coding, &size, nullptr)) return false;
  for (char& c : coding) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  return std::string_view(coding).find("chunked") != std::string_view::npos;
}

}  // namespace

Handle Open(const char* agent, int accessType, const char* proxyName, const char* proxyBypass, std::uint32_t flags) {
  if (!Api().loaded) return nullptr;
  HINTERNET root =
      OpenFresh([&] { return Api().open(agent, static_cast<DWORD>(accessType), proxyName, proxyBypass, flags); });
  return root != nullptr ? new Object(Kind::kRoot, root) : nullptr;
}

Handle Connect(Handle root, const char* host, int port, const char* userName, const char* password, int service,
               std::uint32_t flags, std::uintptr_t context) {
  Object* parent = AsObject(root);
  if (!Api().loaded || parent == nullptr || parent->kind != Kind::kRoot) return nullptr;
  HINTERNET connection = OpenFresh([&] {
    return Api().connect(parent->internet, host, static_cast<INTERNET_PORT>(port), userName, password,
                         static_cast<DWORD>(service), flags, context);
  });
  return connection != nullptr ? new Object(Kind::kConnection, connection) : nullptr;
}

Handle OpenRequest(Handle connection, const char* verb, const char* path, const char* version, const char* referrer,
                   const char** acceptTypes, std::uint32_t flags, std::uintptr_t context) {
  Object* parent = AsObject(connection);
  if (!Api().loaded || parent == nullptr || parent->kind != Kind::kConnection) return nullptr;
  HINTERNET request = OpenFresh(
      [&] { return Api().openRequest(parent->internet, verb, path, version, referrer, acceptTypes, flags, context); });
  if (request == nullptr) return nullptr;
  auto* object = new Request(request);
  object->sendsNoBody = verb != nullptr && lstrcmpA(verb, "HEAD") == 0;
  return object;
}

bool SendRequest(Handle handle, const char* headers, std::uint32_t headersLength, const void* body,
                 std::uint32_t bodyLength) {
  Request* request = AsRequest(handle);
  if (!Api().loaded || request == nullptr) return false;
  HINTERNET internet = Enter(*request);
  if (internet == nullptr) return false;
  const bool sent = Api().sendRequest(internet, headers, headersLength, const_cast<void*>(body), bodyLength) != FALSE;
  const DWORD error = GetLastError();
  // Wine's WinINet takes a connection closed without a word for a reply of
  // status 0.
  DWORD status = 0, size = sizeof status;
  const bool answered =
      sent && Api().queryInfo(internet, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) &&
      status != 0;
  // The header text is kept: a deadline that closes the handle during the
  // body must not take it away.
  if (sent) {
    DWORD length = 0;
    Api().queryInfo(internet, HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &length, nullptr);
    request->rawHeaders.assign(length, '\0');
    if (length == 0 ||
        !Api().queryInfo(internet, HTTP_QUERY_RAW_HEADERS_CRLF, request->rawHeaders.data(), &length, nullptr)) {
      length = 0;
    }
    request->rawHeaders.resize(std::min<std::size_t>(length, request->rawHeaders.size()));
  }
  Leave(*request);
  if (!sent) Settle(*request, EndingOf(error));
  if (sent && !answered) Settle(*request, Ending::kBrokenOff);
  return sent;
}

// A read asks WinINet first how much of the body it holds, waiting for some
// when it holds none, and then reads no more than that: InternetReadFile
// itself waits until it has filled the whole buffer, so a server that
// trickles would hold it for as many bytes as the buffer takes (Wine's
// WinINet lets no other thread end that wait).
bool ReadFile(Handle handle, void* buffer, std::uint32_t toRead, std::uint32_t* read) {
  *read = 0;
  Request* request = AsRequest(handle);
  if (!Api().loaded || request == nullptr) return false;
  HINTERNET internet = Enter(*request);
  if (internet == nullptr) return false;
  bool ok = true;
  if (request->available == 0) ok = Api().dataAvailable(internet, &request->available, 0, 0) != FALSE;
  DWORD count = 0;
  if (ok) {
    // Nothing available is the end of the body; InternetReadFile says so too.
    const DWORD ask = request->available == 0 ? toRead : std::min<DWORD>(toRead, request->available);
    ok = Api().readFile(internet, buffer, ask, &count) != FALSE;
    request->available -= std::min(request->available, count);
  }
  const DWORD error = GetLastError();
  const bool whole = ok && count == 0 && BodyIsWhole(*request, internet);
  Leave(*request);
  if (!ok) {
    Settle(*request, EndingOf(error));
    return false;
  }
  request->received += count;
  if (count == 0) Settle(*request, whole ? Ending::kComplete : Ending::kBrokenOff);
  *read = count;
  return true;
}

bool QueryInfo(Handle handle, unsigned infoLevel, void* buffer, std::uint32_t* length, std::uint32_t* index) {
  Request* request = AsRequest(handle);
  if (!Api().loaded || request == nullptr) return false;
  HINTERNET internet = Enter(*request);
  if (internet == nullptr) {
    // Cut off: the header text kept from the send, as WinINet gives it.
    const std::string& text = request->rawHeaders;
    if (infoLevel != kQueryRawHeadersCrlf || text.empty()) return false;
    if (buffer == nullptr || *length < text.size() + 1) {
      *length = static_cast<std::uint32_t>(text.size() + 1);
      return false;
    }
    std::memcpy(buffer, text.data(), text.size());
    static_cast<char*>(buffer)[text.size()] = '\0';
    *length = static_cast<std::uint32_t>(text.size());
    return true;
  }
  DWORD size = *length;
  DWORD at = index != nullptr ? *index : 0;
  const bool ok = Api().queryInfo(internet, infoLevel, buffer, &size, index != nullptr ? &at : nullptr) != FALSE;
  Leave(*request);
  *length = size;
  if (index != nullptr) *index = at;
  return ok;
}

bool Close(Handle handle) {
  Object* object = AsObject(handle);
  if (!Api().loaded || object == nullptr) return false;
  HINTERNET internet = object->internet;
  if (Request* request = AsRequest(handle)) {
    EndWatchdog(*request);
    // The owner is the one closing, so it is in no call: a handle the
    // deadline closed is gone already, and no one else touches it now.
    Lock lock(request->lock);
    internet = request->internet;
    request->internet = nullptr;
  }
  const bool closed = internet == nullptr || Api().closeHandle(internet) != FALSE;
  if (Request* request = AsRequest(handle)) {  // NOLINT(readability-delete-null-pointer): each as what it is
    delete request;
  } else {
    delete object;
  }
  return closed;
}

Ending RequestEnding(Handle handle) {
  Request* request = AsRequest(handle);
  if (request == nullptr) return Ending::kNotConnected;
  Lock lock(request->lock);
  return request->ending;
}

bool SetRequestDeadline(Handle handle, std::uint32_t milliseconds) {
  Request* request = AsRequest(handle);
  if (!Api().loaded || request == nullptr) return false;
  EndWatchdog(*request);
  if (milliseconds == 0) return true;
  request->milliseconds = milliseconds;
  request->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (request->stop != nullptr) {
    std::function<void()> watch = [request] { WatchRequest(request); };
    request->watchdog = StartWork(watch);
  }
  if (request->watchdog == nullptr) {
    if (request->stop != nullptr) CloseHandle(request->stop);
    request->stop = nullptr;
    return false;
  }
  return true;
}

bool CutOffRequest(Handle handle) {
  Request* request = AsRequest(handle);
  if (!Api().loaded || request == nullptr) return false;
  CutOff(*request);
  return true;
}

}  // namespace transport
