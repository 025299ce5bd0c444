#include "platform/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

bool ReadStandardInput(std::string& utf8) {
  utf8.clear();
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got > 0) {
      utf8.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0) {
      return true;
    } else if (errno != EINTR) {
      return false;
    }
  }
}

bool WriteStream(ConsoleStream stream, std::string_view utf8) {
  const int fd = stream == ConsoleStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
  while (!utf8.empty()) {
    const ssize_t wrote = write(fd, utf8.data(), utf8.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    utf8.remove_prefix(static_cast<std::size_t>(wrote));
  }
  return true;
}

bool IsTerminal(ConsoleStream stream) {
  return isatty(stream == ConsoleStream::kOutput ? STDOUT_FILENO : STDERR_FILENO) == 1;
}
