// A console program's streams. A console window takes wide text
// (WriteConsoleW, ReadConsoleW), so Chinese shows right whatever its code
// page; files and pipes take and give UTF-8 bytes.
#include "platform/console.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>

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

bool ReadConsoleText(HANDLE input, std::wstring& text) {
  wchar_t buffer[4096];
  for (;;) {
    DWORD read = 0;
    if (!ReadConsoleW(input, buffer, 4096, &read, nullptr)) return false;
    if (read == 0) return true;
    const bool lineStart = text.empty() || text.back() == L'\n';
    text.append(buffer, read);
    // Ctrl+Z at the start of a line ends the input, as for the C runtime.
    const std::size_t from = text.size() - read;
    for (std::size_t at = from; at < text.size(); ++at) {
      if (text[at] == L'\x1A' && ((at == from && lineStart) || (at > 0 && text[at - 1] == L'\n'))) {
        text.resize(at);
        return true;
      }
    }
  }
}

}  // namespace

std::vector<std::string> CommandLineArguments(int, char**) {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Utf8FromWide(wide[i], lstrlenW(wide[i])));
  LocalFree(wide);
  return arguments;
}

bool ReadStandardInput(std::string& utf8) {
  utf8.clear();
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (!IsValid(input)) return true;  // no input at all: nothing to read
  if (IsConsole(input)) {
    std::wstring text;
    const bool read = ReadConsoleText(input, text);
    utf8 = Utf8FromWide(text.data(), static_cast<int>(text.size()));
    return read;
  }
  char buffer[64 * 1024];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(input, buffer, sizeof buffer, &read, nullptr)) return GetLastError() == ERROR_BROKEN_PIPE;
    if (read == 0) return true;
    utf8.append(buffer, read);
  }
}

bool WriteStream(ConsoleStream stream, std::string_view utf8) {
  HANDLE output = StreamHandle(stream);
  if (!IsValid(output)) return false;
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
        return false;
      }
      at += wrote;
    }
    return true;
  }
  while (!utf8.empty()) {
    DWORD wrote = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(utf8.size(), 1u << 20));
    if (!WriteFile(output, utf8.data(), size, &wrote, nullptr) || wrote == 0) return false;
    utf8.remove_prefix(wrote);
  }
  return true;
}

bool IsTerminal(ConsoleStream stream) { return IsConsole(StreamHandle(stream)); }
