// One HTTP or HTTPS request, synchronous, returning the body as GBK Text.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/http_transport.h"
#include "text/text.h"

// How an exchange ended, as the transport tells it (see
// platform/http_transport.h): whole, not connected, host not found, silent,
// broken off, past its deadline, or called off.
using WebEnding = transport::Ending;

// Lets another thread end a request that is running: Cancel() ends its
// exchange at once, through the thread that runs it, and a request that has
// not sent yet ends before it does. A cancel is for one request; WebAccess
// and its caller share it.
class WebCancel {
 public:
  void Cancel();
  bool Cancelled() const;

  // WebAccess's side: the request to end, from the moment it is open until
  // just before it is closed. Attach gives false when the cancel came first
  // (and has asked the request to end then).
  bool Attach(transport::Handle request);
  void Detach();

 private:
  // Held for a few instructions at a time, and only ever contended by a
  // cancel, which is rare: a spin lock serves, and keeps std::mutex and the
  // error classes it would bring out of the program.
  class Guard {
   public:
    explicit Guard(std::atomic_flag& flag);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    std::atomic_flag& flag_;
  };

  mutable std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
  bool cancelled_ = false;
  transport::Handle request_ = nullptr;
};

// What a caller asks of one request. Without limits a request reads the whole
// body, however long it takes.
struct WebLimits {
  // Reading stops once the body has passed this many bytes (0: no limit).
  std::size_t maxBodyBytes = 0;
  // The whole exchange ends this long after the call at the latest (0: no
  // limit); the call returns within a moment of it, whatever the server does.
  std::uint32_t deadlineMilliseconds = 0;
  // Cancelled from another thread through this, when set.
  std::shared_ptr<WebCancel> cancel;
};

// What became of a request, as WebAccess reports it beside the body.
struct WebOutcome {
  bool bodyCut = false;  // the body passed maxBodyBytes; reading stopped
  WebEnding ending = WebEnding::kUnderway;

  // The deadline passed before the exchange had ended. The transport's clock
  // alone decides that.
  bool timedOut() const { return ending == WebEnding::kTimedOut; }
  // The cancel ended the exchange, or came before it.
  bool cancelled() const { return ending == WebEnding::kCalledOff; }
};

// By-reference parameters are pointers; a null pointer is an omitted one.
// `cookies` and `proxy` count as supplied when non-null, even when empty.
// Returns the body (converted from UTF-8 when it declares UTF-8) up to its
// first NUL byte; the empty Text when a handle cannot be opened. The body's
// peak footprint is about twice its size, conversion included. The exchange
// runs on the calling thread, which alone passes its handles to the HTTP
// stack.
Text WebAccess(const Text& url, int method = 0, const Text& formData = {}, Text* cookies = nullptr,
               Text* returnedCookies = nullptr, Text* extraHeaders = nullptr, Text* location = nullptr,
               bool noRedirect = false, ByteString* formBytes = nullptr, const Text* proxy = nullptr,
               Text* rawHeaders = nullptr, const WebLimits* limits = nullptr, WebOutcome* outcome = nullptr);
