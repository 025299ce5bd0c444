// The transport on Windows is WinINet itself. wininet.dll is not a known DLL,
// so importing it would let a wininet.dll planted beside the executable run
// inside the program; it is loaded from the system directory only, and its
// functions are looked up by name.
//
// WinINet has no limit on a whole exchange: its time-outs only see silence, so
// a server that trickles a byte a second holds a call for ever. A request
// with a deadline gets a watchdog thread that closes the request handle when
// the deadline passes, which is how WinINet lets another thread cancel a call
// blocked on a handle.
#include "platform/http_transport.h"

#include <windows.h>
#include <wininet.h>

namespace transport {
namespace {

struct WinInet {
  decltype(&InternetOpenA) open = nullptr;
  decltype(&InternetConnectA) connect = nullptr;
  decltype(&HttpOpenRequestA) openRequest = nullptr;
  decltype(&HttpSendRequestA) sendRequest = nullptr;
  decltype(&InternetReadFile) readFile = nullptr;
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
  Resolve(module, "HttpQueryInfoA", api.queryInfo);
  Resolve(module, "InternetCloseHandle", api.closeHandle);
  api.loaded = api.open && api.connect && api.openRequest && api.sendRequest && api.readFile && api.queryInfo &&
               api.closeHandle;
  // The module stays loaded for the life of the process.
  return api;
}

const WinInet& Api() {
  static const WinInet api = LoadWinInet();
  return api;
}

struct Watchdog {
  HINTERNET request = nullptr;
  DWORD milliseconds = 0;
  HANDLE stop = nullptr;    // set when the request is closed in time
  HANDLE thread = nullptr;
  LONG fired = 0;           // 1 once the watchdog has closed the request
  Watchdog* next = nullptr;
};

// The requests that have a watchdog. Requests come and go on the caller's
// thread; the lock only keeps the list whole.
SRWLOCK g_watchdogLock = SRWLOCK_INIT;
Watchdog* g_watchdogs = nullptr;

DWORD WINAPI WatchRequest(void* parameter) {
  auto* watchdog = static_cast<Watchdog*>(parameter);
  // A wait may end up to a clock tick early; the request is closed only once
  // its time has really run out, so an exchange it cuts is one the deadline
  // ended.
  LARGE_INTEGER frequency, now, start;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  const LONGLONG until = start.QuadPart + frequency.QuadPart * watchdog->milliseconds / 1000;
  for (DWORD wait = watchdog->milliseconds;;) {
    if (WaitForSingleObject(watchdog->stop, wait) != WAIT_TIMEOUT) return 0;
    QueryPerformanceCounter(&now);
    if (now.QuadPart >= until) break;
    wait = static_cast<DWORD>((until - now.QuadPart) * 1000 / frequency.QuadPart) + 1;
  }
  Api().closeHandle(watchdog->request);
  InterlockedExchange(&watchdog->fired, 1);
  return 0;
}

// Takes the request's watchdog out of the list; null when it has none.
Watchdog* TakeWatchdog(HINTERNET request) {
  AcquireSRWLockExclusive(&g_watchdogLock);
  Watchdog** link = &g_watchdogs;
  while (*link != nullptr && (*link)->request != request) link = &(*link)->next;
  Watchdog* found = *link;
  if (found != nullptr) *link = found->next;
  ReleaseSRWLockExclusive(&g_watchdogLock);
  return found;
}

// Stops the watchdog and waits for its thread; true when it closed the request.
bool EndWatchdog(Watchdog* watchdog) {
  SetEvent(watchdog->stop);
  WaitForSingleObject(watchdog->thread, INFINITE);
  const bool fired = watchdog->fired != 0;
  CloseHandle(watchdog->thread);
  CloseHandle(watchdog->stop);
  delete watchdog;
  return fired;
}

}  // namespace

Handle Open(const char* agent, int accessType, const char* proxyName, const char* proxyBypass, std::uint32_t flags) {
  if (!Api().loaded) return nullptr;
  return Api().open(agent, static_cast<DWORD>(accessType), proxyName, proxyBypass, flags);
}

Handle Connect(Handle root, const char* host, int port, const char* userName, const char* password, int service,
               std::uint32_t flags, std::uintptr_t context) {
  if (!Api().loaded) return nullptr;
  return Api().connect(static_cast<HINTERNET>(root), host, static_cast<INTERNET_PORT>(port), userName, password,
                       static_cast<DWORD>(service), flags, context);
}

Handle OpenRequest(Handle connection, const char* verb, const char* path, const char* version, const char* referrer,
                   const char** acceptTypes, std::uint32_t flags, std::uintptr_t context) {
  if (!Api().loaded) return nullptr;
  return Api().openRequest(static_cast<HINTERNET>(connection), verb, path, version, referrer, acceptTypes, flags,
                           context);
}

bool SendRequest(Handle request, const char* headers, std::uint32_t headersLength, const void* body,
                 std::uint32_t bodyLength) {
  if (!Api().loaded) return false;
  return Api().sendRequest(static_cast<HINTERNET>(request), headers, headersLength, const_cast<void*>(body),
                           bodyLength) != FALSE;
}

bool ReadFile(Handle request, void* buffer, std::uint32_t toRead, std::uint32_t* read) {
  *read = 0;
  if (!Api().loaded) return false;
  DWORD count = 0;
  bool ok = Api().readFile(static_cast<HINTERNET>(request), buffer, toRead, &count) != FALSE;
  *read = ok ? count : 0;
  return ok;
}

bool QueryInfo(Handle request, unsigned infoLevel, void* buffer, std::uint32_t* length, std::uint32_t* index) {
  if (!Api().loaded) return false;
  DWORD size = *length;
  DWORD at = index != nullptr ? *index : 0;
  bool ok = Api().queryInfo(static_cast<HINTERNET>(request), infoLevel, buffer, &size,
                            index != nullptr ? &at : nullptr) != FALSE;
  *length = size;
  if (index != nullptr) *index = at;
  return ok;
}

bool Close(Handle handle) {
  if (!Api().loaded || handle == nullptr) return false;
  if (Watchdog* watchdog = TakeWatchdog(static_cast<HINTERNET>(handle))) {
    if (EndWatchdog(watchdog)) return true;  // closed already, when its time ran out
  }
  return Api().closeHandle(static_cast<HINTERNET>(handle)) != FALSE;
}

bool SetRequestDeadline(Handle request, std::uint32_t milliseconds) {
  if (!Api().loaded || request == nullptr) return false;
  if (Watchdog* old = TakeWatchdog(static_cast<HINTERNET>(request))) {
    if (EndWatchdog(old)) return false;  // too late: the request is gone
  }
  if (milliseconds == 0) return true;
  auto* watchdog = new Watchdog;
  watchdog->request = static_cast<HINTERNET>(request);
  watchdog->milliseconds = milliseconds;
  watchdog->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (watchdog->stop != nullptr) watchdog->thread = CreateThread(nullptr, 0, WatchRequest, watchdog, 0, nullptr);
  if (watchdog->thread == nullptr) {
    if (watchdog->stop != nullptr) CloseHandle(watchdog->stop);
    delete watchdog;
    return false;
  }
  AcquireSRWLockExclusive(&g_watchdogLock);
  watchdog->next = g_watchdogs;
  g_watchdogs = watchdog;
  ReleaseSRWLockExclusive(&g_watchdogLock);
  return true;
}

}  // namespace transport
