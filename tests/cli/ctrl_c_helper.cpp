// Presses Ctrl+C at a Windows console for the command-line test: gives the
// program a console of its own (the test runs it on pipes, where no console
// is), starts it there on the helper's own standard streams, and once the
// test creates TRIGGER (a file) sends Ctrl+C to every process on the console,
// the way the console does when the key is pressed. Exits with the program's
// exit status.
//
//   ctrl_c_helper TRIGGER PROGRAM [ARGUMENTS...]
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/window_driver.h"

namespace {

// The helper is on the console too, and stays.
BOOL WINAPI KeepGoing(DWORD) { return TRUE; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) {
    static_cast<void>(std::fprintf(stderr, "usage: ctrl_c_helper TRIGGER PROGRAM [ARGUMENTS...]\n"));
    return 2;
  }
  HANDLE streams[] = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE), GetStdHandle(STD_ERROR_HANDLE)};
  // A process started on pipes may still count as attached to a console
  // without a window: leave it, so that the new console is the only one.
  FreeConsole();
  if (!AllocConsole()) {
    static_cast<void>(std::fprintf(stderr, "ctrl_c_helper: no console (%lu)\n", GetLastError()));
    return 2;
  }
  SetConsoleCtrlHandler(KeepGoing, TRUE);
  for (HANDLE stream : streams) SetHandleInformation(stream, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);

  std::wstring commandLine = window_driver::QuoteCommandLine(argv[2], std::vector<std::wstring>(argv + 3, argv + argc));
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = streams[0];
  startup.hStdOutput = streams[1];
  startup.hStdError = streams[2];
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
    static_cast<void>(std::fprintf(stderr, "ctrl_c_helper: cannot start the program (%lu)\n", GetLastError()));
    return 2;
  }
  while (WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
    if (GetFileAttributesW(argv[1]) != INVALID_FILE_ATTRIBUTES) {
      if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
        static_cast<void>(std::fprintf(stderr, "ctrl_c_helper: Ctrl+C not sent (%lu)\n", GetLastError()));
      }
      WaitForSingleObject(process.hProcess, INFINITE);
      break;
    }
  }
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}
