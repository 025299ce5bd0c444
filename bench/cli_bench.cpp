// lolrank-cli asking for a whole match: ten names with --jobs 10, beside ten
// with --jobs 1 (one after the other: the baseline) and one name alone, in
// the same run, each a fresh process against a sample rank service on
// loopback that answers every query 150 ms late and keeps its connections
// alive. The goal: ten names at once take at most 1.5 times as long as one.
// And a batch at scale: 100 names with --jobs 16, which needs ceil(100/16) = 7
// rounds of 150 ms at the least.
//
// Counters: x_one_name, the mean time of a run over that of the one-name
// run; connections, the connections the service accepted per run (fewer
// than names: the program asked over a connection it kept). The batch at
// scale runs one name alone before each of its runs, so that both see the
// same load on the machine, and reports x_rounds, its time over 7 times that
// of one name; x_floor, its time over 7 rounds of 150 ms; round_extra_ms,
// what each of its rounds took beyond the 150 ms; and one_name_ms.
//
// Then names streamed through a pipe into the same slow service, as fast as
// the program takes them: a thousand (the baseline) and a million. Three
// seconds in, while it runs, the program's resident memory (rss_MiB) is read
// from /proc; over_baseline_MiB is the million's over the thousand's. The
// goal: at most 4 MiB, however long the stream.
//
// Last, one name in a cold process beside curl posting the same form
// (BM_OneNameColdBesideCurl).
//
// Another build of the program, such as the 32-bit Windows one under Wine:
// LOLRANK_CLI_BENCH_PROGRAM names it and LOLRANK_CLI_BENCH_WRAPPER a command
// that runs it (split at spaces, the program and its arguments after it):
//   export LOLRANK_CLI_BENCH_PROGRAM=build/windows/app/cli/lolrank-cli.exe
//   export LOLRANK_CLI_BENCH_WRAPPER="tools/wine-run build/windows/wineprefix-bench"
//   build/bench/bench/cli_bench
// Hold a Wine session open first (WINEPREFIX=... wineserver -p600), or each
// run pays for starting one.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/loopback_server.h"

#ifndef LOLRANK_CLI_PROGRAM
#define LOLRANK_CLI_PROGRAM "lolrank-cli"
#endif

namespace {

constexpr char kDelaySeconds[] = "0.15";

std::vector<std::string> Words(const char* text) {
  std::vector<std::string> words;
  std::istringstream stream(text != nullptr ? text : "");
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// Runs a command to its end; gives its exit status (-1 when it did not
// exit) and the lines it wrote to standard output.
int RunCommand(const std::vector<std::string>& command, int& lines) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDERR_FILENO);
    close(pipeEnds[0]);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(pipeEnds[1]);
  lines = 0;
  char buffer[4096];
  for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (ssize_t i = 0; i < got; ++i) lines += buffer[i] == '\n';
  }
  close(pipeEnds[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The sample rank service, started once for the whole run.
class Service {
 public:
  Service()
      : server_("cli-bench", "tools/sample_rank_service.py",
                {"--port", "0", "--port-file", "{dir}/port", "--delay", kDelaySeconds, "--keep-alive", "--stats-file",
                 "{dir}/stats", "--lifetime", "3600"},
                /*quiet=*/true) {
    // A first start of a program (a Wine prefix booting, say) is not timed.
    int lines = 0;
    RunCommand(Command({"--version"}), lines);
  }
  bool ok() const { return server_.ok(); }

  // The program's command line with these arguments, through the wrapper.
  static std::vector<std::string> Command(const std::vector<std::string>& arguments) {
    std::vector<std::string> command = Words(std::getenv("LOLRANK_CLI_BENCH_WRAPPER"));
    const char* program = std::getenv("LOLRANK_CLI_BENCH_PROGRAM");
    command.push_back(program != nullptr && *program != '\0' ? program : LOLRANK_CLI_PROGRAM);
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
  }

  // The program reading names from standard input.
  std::vector<std::string> Stream() const {
    return Command({"--service", "127.0.0.1:" + std::to_string(server_.port()), "--format", "json", "1", "-"});
  }

  std::vector<std::string> Query(int jobs, int names) const {
    std::vector<std::string> arguments = {
        "--service", "127.0.0.1:" + std::to_string(server_.port()), "--format", "json", "--jobs", std::to_string(jobs),
        "1"};
    for (int i = 0; i < names; ++i) arguments.push_back("player" + std::to_string(i));
    return Command(arguments);
  }

  // Connections the service has accepted so far.
  long Connections() const {
    std::ifstream stats(server_.directory() / "stats");
    std::string text((std::istreambuf_iterator<char>(stats)), std::istreambuf_iterator<char>());
    const std::size_t at = text.find("\"connections\": ");
    return at == std::string::npos ? 0 : std::atol(text.c_str() + at + 15);
  }

 private:
  LoopbackServer server_;
};

Service& TheService() {
  static Service service;
  return service;
}

// The mean seconds of a one-name run, from the benchmark that runs first.
double oneNameSeconds = 0;

void Batch(benchmark::State& state, int jobs, int names) {
  Service& service = TheService();
  if (!service.ok()) return state.SkipWithError("the sample rank service did not start");
  const std::vector<std::string> command = service.Query(jobs, names);
  const long connectionsBefore = service.Connections();
  double total = 0;
  for (auto _ : state) {
    int lines = 0;
    const auto started = std::chrono::steady_clock::now();
    const int status = RunCommand(command, lines);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (status != 0 || lines != names) return state.SkipWithError("the program did not answer every name");
    state.SetIterationTime(seconds);
    total += seconds;
  }
  const double mean = total / static_cast<double>(state.iterations());
  if (names == 1 && jobs == 1) oneNameSeconds = mean;
  if (oneNameSeconds > 0) state.counters["x_one_name"] = mean / oneNameSeconds;
  state.counters["connections"] =
      static_cast<double>(service.Connections() - connectionsBefore) / static_cast<double>(state.iterations());
}

void BM_OneName(benchmark::State& state) { Batch(state, 1, 1); }
BENCHMARK(BM_OneName)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_TenNames(benchmark::State& state) { Batch(state, static_cast<int>(state.range(0)), 10); }
BENCHMARK(BM_TenNames)->ArgName("jobs")->Arg(1)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

// 100 names with --jobs N: each timed run follows an untimed run of one name.
void BM_HundredNames(benchmark::State& state) {
  constexpr int kNames = 100;
  const int jobs = static_cast<int>(state.range(0));
  const int rounds = (kNames + jobs - 1) / jobs;
  Service& service = TheService();
  if (!service.ok()) return state.SkipWithError("the sample rank service did not start");
  const std::vector<std::string> one = service.Query(1, 1);
  const std::vector<std::string> batch = service.Query(jobs, kNames);
  const long connectionsBefore = service.Connections();
  double total = 0, oneTotal = 0;
  for (auto _ : state) {
    int lines = 0;
    auto started = std::chrono::steady_clock::now();
    if (RunCommand(one, lines) != 0 || lines != 1) return state.SkipWithError("the program did not answer one name");
    oneTotal += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    started = std::chrono::steady_clock::now();
    const int status = RunCommand(batch, lines);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (status != 0 || lines != kNames) return state.SkipWithError("the program did not answer every name");
    state.SetIterationTime(seconds);
    total += seconds;
  }
  const auto runs = static_cast<double>(state.iterations());
  const double mean = total / runs, oneMean = oneTotal / runs;
  const double floor = rounds * std::atof(kDelaySeconds);
  state.counters["x_rounds"] = mean / (rounds * oneMean);
  state.counters["x_floor"] = mean / floor;
  state.counters["round_extra_ms"] = (mean - floor) / rounds * 1000;
  state.counters["one_name_ms"] = oneMean * 1000;
  // The one-name runs' connections are left out.
  state.counters["connections"] = static_cast<double>(service.Connections() - connectionsBefore) / runs - 1;
}
BENCHMARK(BM_HundredNames)->ArgName("jobs")->Arg(16)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The resident memory of process `pid` in KiB (VmRSS), 0 when unknown.
long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// Runs `command` on `names` names written to its standard input as fast as
// it takes them, and gives its resident memory `after` into the run (KiB;
// 0 when it ended before). The program is ended then.
long ResidentWhileStreaming(const std::vector<std::string>& command, long names, std::chrono::milliseconds after) {
  int input[2];
  if (pipe(input) != 0) return 0;
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);  // as a shell starts it
    dup2(input[0], STDIN_FILENO);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    close(input[0]);
    close(input[1]);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(input[0]);
  // The writer stops once the program is gone (the write fails: SIGPIPE is
  // ignored in this process).
  std::thread writer([fd = input[1], names] {
    std::string batch;
    for (long i = 0; i < names; ++i) {
      batch += "player" + std::to_string(i) + "\n";
      if (batch.size() < 4096 && i + 1 < names) continue;
      for (std::size_t at = 0; at < batch.size();) {
        const ssize_t wrote = write(fd, batch.data() + at, batch.size() - at);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return;
        at += static_cast<std::size_t>(wrote);
      }
      batch.clear();
    }
  });
  std::this_thread::sleep_for(after);
  int status = 0;
  const long resident = waitpid(pid, &status, WNOHANG) == 0 ? ResidentKiB(pid) : 0;
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  close(input[1]);
  writer.join();
  return resident;
}

// The resident memory of the thousand-name stream, from the benchmark that runs first.
double baselineMiB = 0;

void BM_NamesStreamed(benchmark::State& state) {
  static const bool pipeSignalIgnored = signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)pipeSignalIgnored;
  Service& service = TheService();
  if (!service.ok()) return state.SkipWithError("the sample rank service did not start");
  double mib = 0;
  for (auto _ : state) {
    const long resident = ResidentWhileStreaming(service.Stream(), state.range(0), std::chrono::seconds(3));
    if (resident == 0) return state.SkipWithError("the program was not running three seconds in");
    mib = static_cast<double>(resident) / 1024;
    state.SetIterationTime(3);
  }
  if (state.range(0) == 1000) baselineMiB = mib;
  state.counters["rss_MiB"] = mib;
  if (baselineMiB > 0) state.counters["over_baseline_MiB"] = mib - baselineMiB;
}
BENCHMARK(BM_NamesStreamed)->ArgName("names")->Arg(1000)->Arg(1000000)->UseManualTime()->Iterations(1);

// One name, each time in a fresh process, beside curl posting the same form,
// in pairs that alternate which goes first, against a sample rank service
// that answers at once: what is left is what each program spends of its
// own. The time is the median of the program's runs; curl_ms the median of
// curl's, and x_curl the one over the other. The goal: at most 1.1.
class QuickService {
 public:
  QuickService()
      : server_("cli-bench-quick", "tools/sample_rank_service.py",
                {"--port", "0", "--port-file", "{dir}/port", "--lifetime", "3600"}, /*quiet=*/true) {}
  bool ok() const { return server_.ok(); }
  std::string Address() const { return "127.0.0.1:" + std::to_string(server_.port()); }

 private:
  LoopbackServer server_;
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_OneNameColdBesideCurl(benchmark::State& state) {
  static QuickService service;
  if (!service.ok()) return state.SkipWithError("the sample rank service did not start");
  // Region 1, 艾欧尼亚 电信一, and the name Abc, as the program sends them.
  const std::vector<std::string> ours =
      Service::Command({"--service", service.Address(), "--format", "json", "1", "Abc"});
  const std::vector<std::string> curl = {"curl",
                                         "-s",
                                         "-f",
                                         "-o",
                                         "/dev/null",
                                         "--data",
                                         "daqu=%E7%94%B5%E4%BF%A1%E4%B8%80&nickname=%41%62%63",
                                         "http://" + service.Address() + "/rank/rank.php"};
  const auto run = [](const std::vector<std::string>& command, int expectedLines) {
    int lines = 0;
    const auto started = std::chrono::steady_clock::now();
    const int status = RunCommand(command, lines);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return status == 0 && lines == expectedLines ? seconds : -1;
  };
  constexpr int kPairs = 21;
  // Both once, untimed: the files they load are in memory from then on.
  if (run(ours, 1) < 0 || run(curl, 0) < 0) return state.SkipWithError("a program did not answer");
  for (auto _ : state) {
    std::vector<double> oursSeconds, curlSeconds;
    for (int i = 0; i < kPairs; ++i) {
      const bool oursFirst = i % 2 == 0;
      const double first = run(oursFirst ? ours : curl, oursFirst ? 1 : 0);
      const double second = run(oursFirst ? curl : ours, oursFirst ? 0 : 1);
      if (first < 0 || second < 0) return state.SkipWithError("a program did not answer");
      oursSeconds.push_back(oursFirst ? first : second);
      curlSeconds.push_back(oursFirst ? second : first);
    }
    const double oursMedian = Median(oursSeconds), curlMedian = Median(curlSeconds);
    state.SetIterationTime(oursMedian);
    state.counters["curl_ms"] = curlMedian * 1000;
    state.counters["x_curl"] = oursMedian / curlMedian;
  }
}
BENCHMARK(BM_OneNameColdBesideCurl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
