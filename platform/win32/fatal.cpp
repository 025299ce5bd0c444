#include "platform/fatal.h"

#include <windows.h>

#include "platform/codepage.h"

namespace {

// A console program (the command line, the test programs) says it on
// standard error: a modal box would hold a script that runs it until someone
// clicks it away.
bool IsConsoleProgram() {
  const auto* image = reinterpret_cast<const unsigned char*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
  return nt->OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_CUI;
}

void WriteToStandardError(const wchar_t* wide, int units) {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0, wrote = 0;
  if (GetConsoleMode(error, &mode)) {
    WriteConsoleW(error, wide, static_cast<DWORD>(units), &wrote, nullptr);
    WriteConsoleW(error, L"\r\n", 2, &wrote, nullptr);
    return;
  }
  char utf8[1536];
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, units, utf8, sizeof utf8 - 1, nullptr, nullptr);
  const DWORD length = bytes > 0 ? static_cast<DWORD>(bytes) : 0;
  utf8[length] = '\n';
  WriteFile(error, utf8, length + 1, &wrote, nullptr);
}

}  // namespace

void ShowFatalErrorAndExit(const char* message) {
  // Converted by hand: the allocator may be what failed.
  wchar_t wide[512];
  int units = MultiByteToWideChar(kCodePageGbk, 0, message, -1, wide, 512);
  if (units == 0) wide[0] = L'\0';
  if (IsConsoleProgram()) {
    WriteToStandardError(wide, units > 0 ? units - 1 : 0);
  } else {
    MessageBoxW(nullptr, wide, L"Error", MB_OK | MB_ICONERROR | MB_TASKMODAL);
  }
  ExitProcess(static_cast<UINT>(-1));
}
