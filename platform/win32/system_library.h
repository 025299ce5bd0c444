// System DLLs that the program loads at run time rather than imports: only
// from the system directory, never from beside the program.
#pragma once

#include <windows.h>

// The DLL `name` from the system directory; null when it cannot be loaded.
// It stays loaded for the life of the process.
HMODULE LoadSystemLibrary(const wchar_t* name);

// GetProcAddress's result, cast through the one function type that converts
// to every other without a warning.
template <typename Function>
Function LoadFunction(HMODULE module, const char* name) {
  if (!module) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}
