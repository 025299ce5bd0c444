// What a program of this project does first, before anything can load a
// library.
#pragma once

// Windows: DLLs are looked for in the system directory only, never in the
// program's own folder, which for a download is the Downloads folder. Later
// loads by system code (the shell on a link click, input methods, WinINet's
// helpers) then cannot pick up a DLL planted beside the program. Linux:
// nothing to do.
void SecureStartup();
