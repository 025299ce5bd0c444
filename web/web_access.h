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
// broken off, or cut off by the deadline or a cancel.
using WebEnding = transport::Ending;

// Lets another thread end a request that is running: Cancel() cuts its
// exchange off at once, as its deadline would, and a request that has not
// sent yet ends before it does. A cancel is for one request; WebAccess and its
// caller share it.
class WebCancel {
 public:
  void Cancel();
  bool Cancelled() const;

  // WebAccess's side: the request to cut off, from the moment it is open
  // until just before it is closed. Attach gives false when the cancel came
  // first (and cuts the request off then).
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

// Bounds a caller may put on one request, and what became of them. Without
// them a request reads the whole body, however long it takes.
struct WebLimits {
  // Reading stops once the body has passed this many bytes (0: no limit).
  std::size_t maxBodyBytes = 0;
  // The exchange is abandoned this long after the call (0: no limit)...
  std::uint32_t deadlineMilliseconds = 0;
  // ...once it has had this long more to wind down: the transport ends its
  // calls at the deadline, and the exchange then closes its handles and hands
  // back what had arrived (the header text of a reply that trickled). A call
  // the HTTP stack does not let end holds it longer; the caller then leaves
  // without it.
  std::uint32_t windDownMilliseconds = 2000;
  // Cancelled from another thread through this, when set.
  std::shared_ptr<WebCancel> cancel;
  // Set by WebAccess: the body was cut at maxBodyBytes; the deadline passed
  // before the exchange had ended; the cancel ended it; and how it ended.
  bool bodyCut = false;
  bool timedOut = false;
  bool cancelled = false;
  WebEnding ending = WebEnding::kUnderway;
};

// By-reference parameters are pointers; a null pointer is an omitted one.
// `cookies` and `proxy` count as supplied when non-null, even when empty.
// Returns the body (converted from UTF-8 when it declares UTF-8) up to its
// first NUL byte; the empty Text when a handle cannot be opened. The body's
// peak footprint is about twice its size, conversion included.
Text WebAccess(const Text& url, int method = 0, const Text& formData = {}, Text* cookies = nullptr,
               Text* returnedCookies = nullptr, Text* extraHeaders = nullptr, Text* location = nullptr,
               bool noRedirect = false, ByteString* formBytes = nullptr, const Text* proxy = nullptr,
               Text* rawHeaders = nullptr, WebLimits* limits = nullptr);
