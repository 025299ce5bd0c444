// A console program's streams. A console window takes wide text
// (WriteConsoleW, ReadConsoleW), so Chinese shows right whatever its code
// page; files and pipes take and give UTF-8 bytes.
#include "platform/console.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <utility>

#include "platform/win32/console_input.h"

namespace {

std::string Utf8FromWide(const wchar_t* units, int count) {
  if (count <= 0) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, units, count, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, units, count, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

std::wstring WideFromUtf8(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int length = static_cast<int>(utf8.size());
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), size);
  return wide;
}

HANDLE StreamHandle(ConsoleStream stream) {
  return GetStdHandle(stream == ConsoleStream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool IsValid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return IsValid(handle) && GetConsoleMode(handle, &mode) != 0;
}

InputRead ReadConsoleLine(HANDLE input, std::string& utf8) {
  static ConsoleInput state;
  return TakeConsoleLine(
      state,
      [input] {
        wchar_t buffer[4096];
        DWORD count = 0;
        ConsoleRead read;
        read.ok = ReadConsoleW(input, buffer, 4096, &count, nullptr) != 0;
        read.error = read.ok ? 0 : GetLastError();
        if (read.ok) read.text.assign(buffer, count);
        return read;
      },
      utf8);
}

using Interrupt = std::function<void()>;
Interrupt* TheInterrupt = nullptr;

}  // namespace

InputRead TakeConsoleLine(ConsoleInput& state, const std::function<ConsoleRead()>& read, std::string& utf8) {
  if (state.ended) return InputRead::kEnd;
  for (;;) {
    const ConsoleRead got = read();
    // Ctrl+C ends the wait with nothing read (with or without failing): that
    // is the interrupt, which is not the end of the input.
    if (!got.ok && got.error != ERROR_OPERATION_ABORTED) return InputRead::kFailed;
    if (got.text.empty()) continue;
    std::wstring text;
    if (state.highSurrogate != 0) text += state.highSurrogate;
    state.highSurrogate = 0;
    for (const wchar_t c : got.text) {
      // Ctrl+Z at the start of a line ends the input, as for the C runtime.
      if (c == L'\x1A' && state.lineStart) {
        state.ended = true;
        break;
      }
      text += c;
      state.lineStart = c == L'\n';
    }
    if (!state.ended && !text.empty() && IS_HIGH_SURROGATE(text.back())) {
      state.highSurrogate = text.back();
      text.pop_back();
    }
    utf8 += Utf8FromWide(text.data(), static_cast<int>(text.size()));
    if (!text.empty()) return InputRead::kText;
    if (state.ended) return InputRead::kEnd;
  }
}

std::vector<std::string> CommandLineArguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i], lstrlenW(wide[i])));
  LocalFree(wide);
  return arguments;
}

std::optional<std::string> EnvironmentVariable(const char* name) {
  const std::wstring wideName = WideFromUtf8(name);
  const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (size == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
  if (length >= size) return std::nullopt;  // changed meanwhile
  return Utf8FromWide(value.data(), static_cast<int>(length));
}

InputRead ReadStandardInput(std::string& utf8) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (!IsValid(input)) return InputRead::kEnd;  // no input at all: nothing to read
  if (IsConsole(input)) return ReadConsoleLine(input, utf8);
  // A pipe's ReadFile returns as soon as its writer has written anything.
  char buffer[64 * 1024];
  DWORD read = 0;
  if (!ReadFile(input, buffer, sizeof buffer, &read, nullptr)) {
    return GetLastError() == ERROR_BROKEN_PIPE ? InputRead::kEnd : InputRead::kFailed;
  }
  if (read == 0) return InputRead::kEnd;
  utf8.append(buffer, read);
  return InputRead::kText;
}

Written WriteStream(ConsoleStream stream, std::string_view utf8) {
  HANDLE output = StreamHandle(stream);
  if (!IsValid(output)) return Written::kFailed;
  if (IsConsole(output)) {
    const std::wstring wide = WideFromUtf8(utf8);
    // In pieces, never splitting a surrogate pair: old consoles refuse
    // large writes.
    constexpr std::size_t kPiece = 8192;
    for (std::size_t at = 0; at < wide.size();) {
      std::size_t take = std::min(kPiece, wide.size() - at);
      if (at + take < wide.size() && IS_HIGH_SURROGATE(wide[at + take - 1])) --take;
      DWORD wrote = 0;
      if (!WriteConsoleW(output, wide.data() + at, static_cast<DWORD>(take), &wrote, nullptr) || wrote == 0) {
        return Written::kFailed;
      }
      at += wrote;
    }
    return Written::kAll;
  }
  while (!utf8.empty()) {
    DWORD wrote = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(utf8.size(), 1u << 20));
    if (!WriteFile(output, utf8.data(), size, &wrote, nullptr)) {
      // A pipe whose reading end has been closed (Wine says no one is on
      // the other end).
      const DWORD error = GetLastError();
      return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED
                 ? Written::kReaderGone
                 : Written::kFailed;
    }
    if (wrote == 0) return Written::kFailed;
    utf8.remove_prefix(wrote);
  }
  return Written::kAll;
}

bool IsTerminal(ConsoleStream stream) { return IsConsole(StreamHandle(stream)); }

namespace {

BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;  // closing, logging off: as ever
  // Windows calls this on a thread of its own, made for the event.
  (*TheInterrupt)();
  return TRUE;
}

}  // namespace

void CallOnInterrupt(std::function<void()> callback) {
  // Never destroyed: an interrupt may come while the program is ending.
  TheInterrupt = new Interrupt(std::move(callback));
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}
