// The run-time error in the fuzz build: a crash, so that libFuzzer keeps the
// input that led to it (the program's version ends with _Exit, which libFuzzer
// does not notice).
#include "platform/fatal.h"

#include <cstdio>
#include <cstdlib>

void ShowFatalErrorAndExit(const char* message) {
  std::fprintf(stderr, "run-time error: %s\n", message);
  std::fflush(stderr);
  std::abort();
}
