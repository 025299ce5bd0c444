// The HTTP transport behind WebAccess: seven synchronous operations with the
// arguments and guarantees of WinINet's InternetOpenA, InternetConnectA,
// HttpOpenRequestA, HttpSendRequestA, InternetReadFile, HttpQueryInfoA and
// InternetCloseHandle, and three more that WinINet lacks: SetRequestDeadline,
// a limit on the whole exchange (WinINet's time-outs only see silence);
// CutOffRequest, which asks for an exchange to end from another thread; and
// RequestEnding, how the exchange ended. On Windows they stand on WinINet
// itself (loaded from the system directory only); on Linux libcurl stands
// behind them.
//
// A request belongs to the thread that opened it: only that thread calls the
// operations on it, and only that thread hands its handles to the HTTP stack.
// The deadline and CutOffRequest end the exchange through it: its call that
// is waiting on the network returns at the deadline, or at once after a
// CutOffRequest (within a moment either way: the HTTP stack is given a few
// milliseconds to let go), failing as on a dropped connection, and its later
// calls fail at once without reaching the network.
#pragma once

#include <cstdint>

namespace transport {

using Handle = void*;

constexpr int kOpenTypeDirect = 1;             // INTERNET_OPEN_TYPE_DIRECT
constexpr int kOpenTypeProxy = 3;              // INTERNET_OPEN_TYPE_PROXY
constexpr int kServiceHttp = 3;                // INTERNET_SERVICE_HTTP
constexpr unsigned kQueryRawHeadersCrlf = 22;  // HTTP_QUERY_RAW_HEADERS_CRLF

constexpr std::uint32_t kFlagReload = 0x80000000u;
constexpr std::uint32_t kFlagNeedFile = 0x00000010u;
constexpr std::uint32_t kFlagNoCookies = 0x00080000u;
constexpr std::uint32_t kFlagNoAutoRedirect = 0x00200000u;
constexpr std::uint32_t kFlagSecure = 0x00800000u;
constexpr std::uint32_t kFlagIgnoreRedirectToHttps = 0x00004000u;

// Root handle; null on failure. proxyName is "http=host:port" with kOpenTypeProxy.
Handle Open(const char* agent, int accessType, const char* proxyName, const char* proxyBypass, std::uint32_t flags);
// Connection handle; null on failure.
Handle Connect(Handle root, const char* host, int port, const char* userName, const char* password, int service,
               std::uint32_t flags, std::uintptr_t context);
// Request handle; null on failure.
Handle OpenRequest(Handle connection, const char* verb, const char* path, const char* version, const char* referrer,
                   const char** acceptTypes, std::uint32_t flags, std::uintptr_t context);
// Sends the request with `headers` (CRLF-separated lines) and the body.
bool SendRequest(Handle handle, const char* headers, std::uint32_t headersLength, const void* body,
                 std::uint32_t bodyLength);
// Reads up to `toRead` body bytes; *read is 0 at the end of the body and on failure.
bool ReadFile(Handle handle, void* buffer, std::uint32_t toRead, std::uint32_t* read);
// Header query. For kQueryRawHeadersCrlf: the final response's status line and
// header lines joined by CRLF, NUL-terminated. When the text does not fit,
// returns false, leaves the buffer alone and sets *length to the size needed.
bool QueryInfo(Handle handle, unsigned infoLevel, void* buffer, std::uint32_t* length, std::uint32_t* index);
bool Close(Handle handle);

// How the exchange of a request ended, as far as the transport can tell.
enum class Ending {
  kUnderway,      // not sent yet, or still going: nothing has gone wrong so far
  kComplete,      // the whole reply has arrived
  kNotConnected,  // no connection to the server could be made: refused, or not made within the HTTP stack's own
                  // time-out for connecting
  kHostNotFound,  // the server's host name did not resolve
  kSilent,        // the request went out, and the server stayed silent past the HTTP stack's own time-out
  kBrokenOff,     // the connection broke off or was closed before the reply was whole: within the
                  // header block, short of the length the headers announced, or before the last chunk.
                  // A body that runs to the close (no length, no chunks) ends whenever the close comes,
                  // so an empty one cannot be told from a reply cut off in its header block: it counts
                  // as broken off too. Where the HTTP stack hides a break (Wine's WinINet ends a chunked
                  // body at a close without its last chunk as if whole), so does this.
  kTimedOut,      // the deadline passed before the exchange had ended
  kCalledOff,     // CutOffRequest ended it
};
Ending RequestEnding(Handle handle);

// Gives the exchange of `handle` at most `milliseconds` from now, by the
// transport's own clock, which alone decides whether the exchange timed out:
// once they have passed, a send or read still waiting returns, failing, and
// later ones fail at once (reads give 0 bytes); RequestEnding says kTimedOut.
// Call it before the send. The limit lasts until the request is closed.
bool SetRequestDeadline(Handle handle, std::uint32_t milliseconds);

// Asks for the exchange of `handle` to end now. Safe from any thread while
// the request is open, also while its owner waits in a call on it; returns at
// once and never touches the HTTP stack itself: the owner's call that waits
// returns at once, and the owner ends the exchange. The caller must make sure
// the owner does not close the request meanwhile.
bool CutOffRequest(Handle handle);

// Readies the HTTP stack for the whole process. A program calls it once, in
// main, before it starts any thread (libcurl asks for that).
void StartTransport();

}  // namespace transport
