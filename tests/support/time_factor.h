// How much slower than usual this host runs the tests: LOLRANK_TIME_FACTOR
// (more than 1 where the programs run emulated; tools/wine-run sets it
// there), 1 when unset. Every upper time limit of a test stretches by it; a
// lower limit holds on any host and does not. Portable and header-only, for
// the test programs of both builds.
#pragma once

#include <chrono>
#include <cstdlib>

namespace test_time {

inline double Factor() {
  const char* text = std::getenv("LOLRANK_TIME_FACTOR");  // NOLINT(concurrency-mt-unsafe): no test changes it
  const double factor = text != nullptr ? std::strtod(text, nullptr) : 1;  // not a number: 0, so 1
  return factor > 1 ? factor : 1;
}

inline double Stretched(double seconds) { return seconds * Factor(); }

template <typename Rep, typename Period>
std::chrono::milliseconds Stretched(std::chrono::duration<Rep, Period> limit) {
  return std::chrono::milliseconds(
      static_cast<long long>(std::chrono::duration<double, std::milli>(limit).count() * Factor()));
}

}  // namespace test_time
