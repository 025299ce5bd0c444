// A stand-in for a system DLL, planted beside a test program under the name
// of one (wininet.dll, dnsapi.dll): when anything loads it, it appends
// "NAME ran" to the file CONFORMANCE_DIR/planted-mark. It exports nothing,
// so a program that imported it would not even start.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  char path[MAX_PATH];
  DWORD length = GetEnvironmentVariableA("CONFORMANCE_DIR", path, MAX_PATH - 20);
  if (length == 0 || length >= MAX_PATH - 20) return TRUE;
  lstrcatA(path, "\\planted-mark");
  char self[MAX_PATH];
  DWORD selfLength = GetModuleFileNameA(instance, self, MAX_PATH);
  const char* name = self;
  for (DWORD i = 0; i < selfLength; ++i) {
    if (self[i] == '\\' || self[i] == '/') name = self + i + 1;
  }
  HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(file, name, lstrlenA(name), &written, nullptr);
    WriteFile(file, " ran\n", 5, &written, nullptr);
    CloseHandle(file);
  }
  return TRUE;
}
