// The transport on Windows is WinINet itself. wininet.dll is not a known DLL,
// so importing it would let a wininet.dll planted beside the executable run
// inside the program; it is loaded from the system directory only, and its
// functions are looked up by name.
//
// Every handle given out is an object of this file around a WinINet handle,
// never the WinINet handle itself.
//
// WinINet has no limit on a whole exchange: its time-outs only see silence, so
// a server that trickles a byte a second, or sends a header line that never
// ends, holds a synchronous call for ever. WinINet is therefore used in its
// asynchronous mode: a call that has to wait on the network returns
// ERROR_IO_PENDING at once, and WinINet says when it has ended through the
// status callback. The thread that owns the request waits for that with its
// own time limit, and for CutOffRequest; when the deadline comes first, or the
// cut-off, it closes the request handle itself, which Microsoft documents as
// the way to cancel an operation that is pending, then waits a moment for
// INTERNET_STATUS_HANDLE_CLOSING (not after a cut-off: whoever asked for it
// is leaving, and the window's close must not wait on WinINet). Only the
// owner ever passes a handle to WinINet, and it closes each handle exactly
// once.
//
// WinINet may finish an operation the owner gave up on after the owner has
// left (Wine's WinINet does so as late as the server lets it: the close does
// not end a pending read there). What such an operation writes to, and what
// the status callback touches, is therefore not the owner's: it is the
// request's shared state, which WinINet holds until it reports the handle
// closed.
#include "platform/http_transport.h"

#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace transport {
namespace {

// Once the owner has closed a request whose operation was pending, it waits
// this long for WinINet to report the handle closed before it goes on
// without: the exchange must end within a moment of its deadline.
constexpr DWORD kClosingGraceMilliseconds = 20;
// The most body bytes one call reads from WinINet; reads of the owner are
// served from them.
constexpr std::uint32_t kReadBlock = 64 * 1024;

struct WinInet {
  decltype(&InternetOpenA) open = nullptr;
  decltype(&InternetSetStatusCallbackA) setStatusCallback = nullptr;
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
  Resolve(module, "InternetSetStatusCallbackA", api.setStatusCallback);
  Resolve(module, "InternetConnectA", api.connect);
  Resolve(module, "HttpOpenRequestA", api.openRequest);
  Resolve(module, "HttpSendRequestA", api.sendRequest);
  Resolve(module, "InternetReadFile", api.readFile);
  Resolve(module, "InternetQueryDataAvailable", api.dataAvailable);
  Resolve(module, "HttpQueryInfoA", api.queryInfo);
  Resolve(module, "InternetCloseHandle", api.closeHandle);
  api.loaded = api.open && api.setStatusCallback && api.connect && api.openRequest && api.sendRequest && api.readFile &&
               api.dataAvailable && api.queryInfo && api.closeHandle;
  // The module stays loaded for the life of the process.
  return api;
}

const WinInet& Api() {
  static const WinInet api = LoadWinInet();
  return api;
}

// --- What WinINet shares with the owner --------------------------------------------

// The request's context value for WinINet. Held by the owner and by WinINet
// (until INTERNET_STATUS_HANDLE_CLOSING); the last to let go frees it.
struct Shared {
  LONG references = 2;
  HANDLE completed = CreateEventW(nullptr, FALSE, FALSE, nullptr);  // an operation that went pending has ended
  HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);      // the handle is gone
  // The ended operation's result, written before `completed` is set.
  DWORD_PTR result = 0;
  DWORD error = 0;
  // The request went out (so a time-out after it is the server's silence).
  volatile LONG sent = 0;
  // What a pending operation writes to, or reads from, until it ends.
  std::string headers, body;
  std::vector<char> buffer;
  DWORD available = 0;
  DWORD count = 0;

  bool usable() const { return completed != nullptr && closed != nullptr; }
};

void Release(Shared* shared) {
  if (InterlockedDecrement(&shared->references) != 0) return;
  if (shared->completed != nullptr) CloseHandle(shared->completed);
  if (shared->closed != nullptr) CloseHandle(shared->closed);
  delete shared;
}

// Runs on a thread of WinINet's (or inside a call of the owner's).
void CALLBACK OnStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID information, DWORD) {
  auto* shared = reinterpret_cast<Shared*>(context);
  if (shared == nullptr) return;
  switch (status) {
    case INTERNET_STATUS_REQUEST_SENT:
      InterlockedExchange(&shared->sent, 1);
      break;
    case INTERNET_STATUS_REQUEST_COMPLETE: {
      const auto* ended = static_cast<const INTERNET_ASYNC_RESULT*>(information);
      shared->result = ended != nullptr ? ended->dwResult : FALSE;
      shared->error = ended != nullptr ? ended->dwError : ERROR_INTERNET_INTERNAL_ERROR;
      SetEvent(shared->completed);
      break;
    }
    case INTERNET_STATUS_HANDLE_CLOSING:
      // The last word on the handle.
      SetEvent(shared->closed);
      Release(shared);
      break;
    default:
      break;
  }
}

// --- The handles given out -----------------------------------------------------------

enum class Kind { kRoot, kConnection, kRequest };

struct Object {
  Object(Kind k, HINTERNET h) : kind(k), internet(h) {}
  Kind kind;
  HINTERNET internet;  // null once closed
};

struct Request : Object {
  Request(HINTERNET h, Shared* s) : Object(Kind::kRequest, h), shared(s) {}

  Shared* shared;
  // Set by CutOffRequest, from any thread: the flag for the owner to look at
  // between calls (a look at an event is a trip to the system), the event
  // for its waits to end on.
  volatile LONG cutOffAsked = 0;
  HANDLE cutOff = CreateEventW(nullptr, TRUE, FALSE, nullptr);

  // The owner's alone.
  Ending ending = Ending::kUnderway;
  bool hasDeadline = false;
  ULONGLONG deadline = 0;    // GetTickCount64 milliseconds
  bool sendsNoBody = false;  // a HEAD request
  unsigned long long received = 0;
  DWORD available = 0;     // body bytes WinINet said it holds and that are not read yet
  DWORD held = 0;          // bytes of the last block read, not yet handed over,
  DWORD heldAt = 0;        // from here in shared->buffer
  std::string rawHeaders;  // the reply's header text, kept for once the handle is closed
};

Object* AsObject(Handle handle) { return static_cast<Object*>(handle); }

Request* AsRequest(Handle handle) {
  Object* object = AsObject(handle);
  return object != nullptr && object->kind == Kind::kRequest ? static_cast<Request*>(object) : nullptr;
}

// Records how the exchange ended unless it has ended already; the first word stands.
void Settle(Request& request, Ending ending) {
  if (request.ending == Ending::kUnderway) request.ending = ending;
}

// How a failed call ended the exchange, from WinINet's error code.
Ending EndingOf(DWORD error, bool sent) {
  switch (error) {
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
      return Ending::kHostNotFound;
    case ERROR_INTERNET_TIMEOUT:
    // Wine's WinINet hands on the socket's own codes.
    case WSAETIMEDOUT:
      // Before the request went out, the time-out was the one for connecting.
      return sent ? Ending::kSilent : Ending::kNotConnected;
    case ERROR_INTERNET_CONNECTION_ABORTED:
    case ERROR_INTERNET_CONNECTION_RESET:
    case ERROR_HTTP_INVALID_SERVER_RESPONSE:
    case WSAECONNRESET:
    case WSAECONNABORTED:
      return Ending::kBrokenOff;
    default:
      return Ending::kNotConnected;
  }
}

// Ends the exchange at the owner's word: closes the request handle, which
// cancels an operation that is pending, and gives WinINet a moment to say
// it is gone, unless the exchange was cut off. Later calls fail without
// reaching WinINet.
void Abandon(Request& request, Ending ending) {
  Settle(request, ending);
  if (request.internet == nullptr) return;
  Api().closeHandle(request.internet);
  request.internet = nullptr;
  if (ending != Ending::kCalledOff) WaitForSingleObject(request.shared->closed, kClosingGraceMilliseconds);
}

bool CutOffAsked(Request& request) { return InterlockedCompareExchange(&request.cutOffAsked, 0, 0) != 0; }

// Whether the owner may start a call on the network now: the request is open,
// not cut off and within its deadline. Otherwise the exchange ends here.
bool MayGoOn(Request& request) {
  if (request.internet == nullptr) return false;
  if (CutOffAsked(request)) {
    Abandon(request, Ending::kCalledOff);
  } else if (request.hasDeadline && GetTickCount64() >= request.deadline) {
    Abandon(request, Ending::kTimedOut);
  }
  return request.internet != nullptr;
}

// What became of a call on the network: it succeeded, it failed (with an
// error code), or the exchange was ended meanwhile (the deadline, a cut-off).
enum class Outcome { kDone, kFailed, kEnded };

// Waits for a call that failed with `error`: when it went pending, for it to
// end, for the deadline and for a cut-off. `error` becomes the failure's code.
// A wait may end a clock tick early: the deadline is looked at again before
// it counts.
Outcome AwaitPending(Request& request, DWORD& error) {
  if (error != ERROR_IO_PENDING) return Outcome::kFailed;
  HANDLE events[2] = {request.shared->completed, request.cutOff};
  for (;;) {
    DWORD wait = INFINITE;
    if (request.hasDeadline) {
      const ULONGLONG now = GetTickCount64();
      if (now >= request.deadline) {
        Abandon(request, Ending::kTimedOut);
        return Outcome::kEnded;
      }
      wait = static_cast<DWORD>(std::min<ULONGLONG>(request.deadline - now, INFINITE - 1));
    }
    const DWORD woken = WaitForMultipleObjects(2, events, FALSE, wait);
    if (woken == WAIT_OBJECT_0) break;
    if (woken == WAIT_OBJECT_0 + 1) {
      Abandon(request, Ending::kCalledOff);
      return Outcome::kEnded;
    }
    if (woken != WAIT_TIMEOUT) {
      Abandon(request, Ending::kBrokenOff);
      return Outcome::kEnded;
    }
  }
  if (request.shared->result) return Outcome::kDone;
  error = request.shared->error;
  return Outcome::kFailed;
}

// Runs a call that `start` makes on the request's handle (with WinINet's
// result), waiting for it when it goes pending.
template <typename Start>
Outcome Run(Request& request, DWORD& error, Start start) {
  // The event is left unsignalled by the call before this one: it ended at
  // once, or its end was waited for, which takes the signal.
  if (start(request.internet)) return Outcome::kDone;
  error = GetLastError();
  return AwaitPending(request, error);
}

// Whether the body that ended is whole: it has the length the headers
// announced; chunks end as WinINet reads them; a body that runs to the close
// is whole unless it is empty (see Ending::kBrokenOff). A HEAD request, and a
// status that has no body, have nothing to check.
bool BodyIsWhole(const Request& request) {
  HINTERNET handle = request.internet;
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

// The reply's header text, kept for once the handle is closed.
std::string RawHeaders(HINTERNET handle) {
  DWORD length = 0;
  Api().queryInfo(handle, HTTP_QUERY_RAW_HEADERS_CRLF, nullptr, &length, nullptr);
  std::string text(length, '\0');
  if (length == 0 || !Api().queryInfo(handle, HTTP_QUERY_RAW_HEADERS_CRLF, text.data(), &length, nullptr)) length = 0;
  text.resize(std::min<std::size_t>(length, text.size()));
  return text;
}

}  // namespace

Handle Open(const char* agent, int accessType, const char* proxyName, const char* proxyBypass, std::uint32_t flags) {
  if (!Api().loaded) return nullptr;
  HINTERNET root =
      Api().open(agent, static_cast<DWORD>(accessType), proxyName, proxyBypass, flags | INTERNET_FLAG_ASYNC);
  if (root == nullptr) return nullptr;
  // The handles opened under the root report to the callback.
  if (Api().setStatusCallback(root, OnStatus) == INTERNET_INVALID_STATUS_CALLBACK) {
    Api().closeHandle(root);
    return nullptr;
  }
  return new Object(Kind::kRoot, root);
}

Handle Connect(Handle root, const char* host, int port, const char* userName, const char* password, int service,
               std::uint32_t flags, std::uintptr_t context) {
  Object* parent = AsObject(root);
  if (!Api().loaded || parent == nullptr || parent->kind != Kind::kRoot) return nullptr;
  HINTERNET connection = Api().connect(parent->internet, host, static_cast<INTERNET_PORT>(port), userName, password,
                                       static_cast<DWORD>(service), flags, context);
  return connection != nullptr ? new Object(Kind::kConnection, connection) : nullptr;
}

Handle OpenRequest(Handle connection, const char* verb, const char* path, const char* version, const char* referrer,
                   const char** acceptTypes, std::uint32_t flags, std::uintptr_t) {
  Object* parent = AsObject(connection);
  if (!Api().loaded || parent == nullptr || parent->kind != Kind::kConnection) return nullptr;
  // The request's context is its shared state: WinINet reports on it there.
  auto* shared = new Shared;
  HINTERNET request = shared->usable() ? Api().openRequest(parent->internet, verb, path, version, referrer, acceptTypes,
                                                           flags, reinterpret_cast<DWORD_PTR>(shared))
                                       : nullptr;
  if (request == nullptr) {
    Release(shared);
    Release(shared);
    return nullptr;
  }
  auto* object = new Request(request, shared);
  object->sendsNoBody = verb != nullptr && lstrcmpA(verb, "HEAD") == 0;
  if (object->cutOff == nullptr) {
    Api().closeHandle(request);
    Release(shared);
    delete object;
    return nullptr;
  }
  return object;
}

bool SendRequest(Handle handle, const char* headers, std::uint32_t headersLength, const void* body,
                 std::uint32_t bodyLength) {
  Request* request = AsRequest(handle);
  if (!Api().loaded || request == nullptr || !MayGoOn(*request)) return false;
  // WinINet reads the header text and the body until the send has ended.
  Shared& shared = *request->shared;
  if (headers != nullptr) {
    shared.headers.assign(headers, headersLength == 0xFFFFFFFFu ? std::strlen(headers) : headersLength);
  }
  if (body != nullptr) shared.body.assign(static_cast<const char*>(body), bodyLength);
  DWORD error = 0;
  const Outcome sent = Run(*request, error, [&](HINTERNET internet) {
    return Api().sendRequest(internet, headers != nullptr ? shared.headers.data() : nullptr,
                             static_cast<DWORD>(shared.headers.size()), body != nullptr ? shared.body.data() : nullptr,
                             bodyLength);
  });
  if (sent == Outcome::kEnded) return false;
  if (sent == Outcome::kFailed) {
    Settle(*request, EndingOf(error, InterlockedCompareExchange(&shared.sent, 0, 0) != 0));
    return false;
  }
  // Wine's WinINet takes a connection closed without a word for a reply of
  // status 0.
  DWORD status = 0, size = sizeof status;
  if (!Api().queryInfo(request->internet, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) ||
      status == 0) {
    Settle(*request, Ending::kBrokenOff);
  }
  request->rawHeaders = RawHeaders(request->internet);
  return true;
}

// A read is served from a block read from WinINet before, while it lasts;
// only then is WinINet called again. A block is read as WinINet holds it:
// asked first how much of the body it holds, waiting for some when it holds
// none, WinINet is then asked for no more than that, and at most kReadBlock:
// InternetReadFile itself waits until it has filled the whole buffer, so a
// server that trickles would hold it for as many bytes as the buffer takes.
bool ReadFile(Handle handle, void* buffer, std::uint32_t toRead, std::uint32_t* read) {
  *read = 0;
  Request* request = AsRequest(handle);
  if (!Api().loaded || request == nullptr || !MayGoOn(*request)) return false;
  Shared& shared = *request->shared;
  if (request->held == 0) {
    DWORD error = 0;
    if (request->available == 0) {
      for (;;) {
        if (Api().dataAvailable(request->internet, &shared.available, 0, 0)) break;
        error = GetLastError();
        const Outcome waited = AwaitPending(*request, error);
        if (waited == Outcome::kEnded) return false;
        if (waited == Outcome::kFailed) {
          Settle(*request, EndingOf(error, true));
          return false;
        }
        // An answer through the callback says only that there is something to
        // read, or the end: asked again, WinINet tells at once how much.
      }
      request->available = shared.available;
    }
    // Nothing available is the end of the body; InternetReadFile says so too.
    const DWORD ask =
        request->available == 0 ? toRead : std::min<DWORD>(std::max<DWORD>(toRead, kReadBlock), request->available);
    if (shared.buffer.size() < ask) shared.buffer.resize(ask);
    shared.count = 0;
    const Outcome got = Run(*request, error, [&](HINTERNET internet) {
      return Api().readFile(internet, shared.buffer.data(), ask, &shared.count);
    });
    if (got == Outcome::kEnded) return false;
    if (got == Outcome::kFailed) {
      Settle(*request, EndingOf(error, true));
      return false;
    }
    const DWORD count = std::min(shared.count, ask);
    request->available -= std::min(request->available, count);
    request->received += count;
    if (count == 0) {
      Settle(*request, BodyIsWhole(*request) ? Ending::kComplete : Ending::kBrokenOff);
      return true;
    }
    request->held = count;
    request->heldAt = 0;
  }
  const DWORD count = std::min<DWORD>(toRead, request->held);
  std::memcpy(buffer, shared.buffer.data() + request->heldAt, count);
  request->heldAt += count;
  request->held -= count;
  *read = count;
  return true;
}

bool QueryInfo(Handle handle, unsigned infoLevel, void* buffer, std::uint32_t* length, std::uint32_t* index) {
  Request* request = AsRequest(handle);
  if (!Api().loaded || request == nullptr) return false;
  if (request->internet == nullptr) {
    // Closed early: the header text kept from the send, as WinINet gives it.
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
  const bool ok =
      Api().queryInfo(request->internet, infoLevel, buffer, &size, index != nullptr ? &at : nullptr) != FALSE;
  *length = size;
  if (index != nullptr) *index = at;
  return ok;
}

bool Close(Handle handle) {
  Object* object = AsObject(handle);
  if (!Api().loaded || object == nullptr) return false;
  const bool closed = object->internet == nullptr || Api().closeHandle(object->internet) != FALSE;
  if (Request* request = AsRequest(handle)) {
    Release(request->shared);
    CloseHandle(request->cutOff);
    delete request;
  } else {
    delete object;
  }
  return closed;
}

Ending RequestEnding(Handle handle) {
  Request* request = AsRequest(handle);
  return request != nullptr ? request->ending : Ending::kNotConnected;
}

bool SetRequestDeadline(Handle handle, std::uint32_t milliseconds) {
  Request* request = AsRequest(handle);
  if (request == nullptr) return false;
  request->hasDeadline = milliseconds != 0;
  request->deadline = GetTickCount64() + milliseconds;
  return true;
}

bool CutOffRequest(Handle handle) {
  Request* request = AsRequest(handle);
  if (request == nullptr) return false;
  InterlockedExchange(&request->cutOffAsked, 1);
  return SetEvent(request->cutOff) != FALSE;
}

void StartTransport() {}

}  // namespace transport
