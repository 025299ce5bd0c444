#include "platform/fatal.h"

#include <cstdio>
#include <cstdlib>

#include "platform/codepage.h"

void ShowFatalErrorAndExit(const char* message) {
  // The terminal reads UTF-8. Converted into fixed buffers, since the
  // allocator may be what failed; the GBK bytes as they are if that fails too.
  char16_t units[512];
  char utf8[1536];
  const int count = MultiByteToUtf16(kCodePageGbk, message, -1, units, 512);
  const int bytes = count > 0 ? Utf16ToMultiByte(kCodePageUtf8, units, -1, utf8, sizeof utf8) : 0;
  // Ending anyway: there is nowhere else to say it if this fails.
  static_cast<void>(std::fprintf(stderr, "%s\n", bytes > 0 ? utf8 : message));
  static_cast<void>(std::fflush(stderr));
  std::_Exit(-1);
}
