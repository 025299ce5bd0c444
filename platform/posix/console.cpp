#include "platform/console.h"

#include <pthread.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): the POSIX calls (sigwait) are not in <csignal>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

std::optional<std::string> EnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): nothing here changes the environment
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

InputRead ReadStandardInput(std::string& utf8) {
  char buffer[64 * 1024];
  for (;;) {
    // read(2) returns as soon as anything has come: a terminal's line, a
    // pipe's latest write.
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got > 0) {
      utf8.append(buffer, static_cast<std::size_t>(got));
      return InputRead::kText;
    }
    if (got == 0) return InputRead::kEnd;
    if (errno != EINTR) return InputRead::kFailed;
  }
}

Written WriteStream(ConsoleStream stream, std::string_view utf8) {
  // A write to a pipe without a reader would raise SIGPIPE, which ends the
  // program; ignored, the write fails with EPIPE instead.
  static const bool pipeSignalIgnored = signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)pipeSignalIgnored;
  const int fd = stream == ConsoleStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
  while (!utf8.empty()) {
    const ssize_t wrote = write(fd, utf8.data(), utf8.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0 && errno == EPIPE) return Written::kReaderGone;
    if (wrote <= 0) return Written::kFailed;
    utf8.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return Written::kAll;
}

bool IsTerminal(ConsoleStream stream) {
  return isatty(stream == ConsoleStream::kOutput ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

void CallOnInterrupt(std::function<void()> callback) {
  // A signal handler may do next to nothing; a thread that waits for the
  // signal may do anything. Every thread started from here on inherits the
  // mask, so the signal reaches the waiting thread alone, and a write or a
  // read in progress elsewhere is never cut short by it.
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);
  std::thread([interrupt, callback = std::move(callback)] {
    for (;;) {
      int signal = 0;
      if (sigwait(&interrupt, &signal) == 0 && signal == SIGINT) callback();
    }
  }).detach();
}
