#include "platform/startup.h"

#include <malloc.h>

void SecureStartup() {}

void ReturnLargeBlocks() {
  // Setting the threshold also fixes it: glibc no longer moves it.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);  // NOLINT(concurrency-mt-unsafe): called first, before any thread
}
