// One HTTP or HTTPS request, synchronous, returning the body as GBK Text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/text.h"

// Bounds a caller may put on one request, and what became of them. Without
// them a request reads the whole body, however long it takes.
struct WebLimits {
  // Reading stops once the body has passed this many bytes (0: no limit).
  std::size_t maxBodyBytes = 0;
  // The exchange is abandoned this long after the call (0: no limit).
  std::uint32_t deadlineMilliseconds = 0;
  // Set by WebAccess: the body was cut at maxBodyBytes; the deadline passed
  // before the exchange had ended.
  bool bodyCut = false;
  bool timedOut = false;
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
