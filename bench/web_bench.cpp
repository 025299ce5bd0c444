// A 64 MiB body from the loopback test server through WebAccess, beside the
// curl command-line tool fetching the same body to /dev/null in the same run.
// WebAccess also reports its peak heap use as a multiple of the body size,
// for a plain body and for one converted from UTF-8.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "bench/heap_meter.h"
#include "bench/loopback_server.h"
#include "platform/http_transport.h"
#include "web/web_access.h"

namespace {

constexpr std::size_t kBodySize = 64u << 20;

// The HTTP stack is readied before any thread starts, as the programs' main does.
const bool kTransportStarted = (transport::StartTransport(), true);

// The conformance suite's scripted server, started once for the whole run.
class Server {
 public:
  Server() : server_("web-bench", "tests/conformance/server.py", {"--dir", "{dir}", "--lifetime", "600"}, false) {
    // The server builds a body the first time it is asked for it; not timed.
    if (ok()) std::system(("curl -s -o /dev/null '" + BigUrl() + "'").c_str());
  }
  std::string BigUrl() const { return Url() + "/big/" + std::to_string(kBodySize); }
  std::string Utf8Url(const char* kind) const { return Url() + "/bigutf8/" + std::to_string(kBodySize) + "/" + kind; }
  bool ok() const { return server_.ok(); }

 private:
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(server_.port()); }
  LoopbackServer server_;
};

Server& TheServer() {
  static Server server;
  return server;
}

// Fetches `url` with WebAccess; peak_heap_per_body is the most heap held at
// once beside the body's size. `minimum` is the shortest body that is right.
void FetchBenchmark(benchmark::State& state, const Text& url, std::size_t minimum) {
  double worstPeak = 0;
  for (auto _ : state) {
    const std::size_t before = heap_meter::ResetPeak();
    Text body = WebAccess(url);
    double peak = static_cast<double>(heap_meter::PeakBytes() - before) / kBodySize;
    if (peak > worstPeak) worstPeak = peak;
    if (body.size() < minimum) return state.SkipWithError("short body");
    benchmark::DoNotOptimize(body.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBodySize));
  state.counters["peak_heap_per_body"] = worstPeak;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["max_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}

void BM_WebAccess64MiB(benchmark::State& state) {
  if (!TheServer().ok()) return state.SkipWithError("the test server did not start");
  FetchBenchmark(state, TheServer().BigUrl(), kBodySize);
}
BENCHMARK(BM_WebAccess64MiB)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3);

// A 64 MiB body declared UTF-8, converted to GBK on the way, with the text
// mostly Chinese (GBK takes two bytes where UTF-8 takes three) or mostly
// markup (one byte each).
void BM_WebAccess64MiBUtf8(benchmark::State& state, const char* kind) {
  if (!TheServer().ok()) return state.SkipWithError("the test server did not start");
  FetchBenchmark(state, TheServer().Utf8Url(kind), kBodySize / 2);
}
BENCHMARK_CAPTURE(BM_WebAccess64MiBUtf8, chinese, "chinese")->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK_CAPTURE(BM_WebAccess64MiBUtf8, markup, "ascii")->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_CurlTool64MiB(benchmark::State& state) {
  if (!TheServer().ok()) return state.SkipWithError("the test server did not start");
  const std::string command = "curl -s -f -o /dev/null '" + TheServer().BigUrl() + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) return state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBodySize));
}
BENCHMARK(BM_CurlTool64MiB)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace
