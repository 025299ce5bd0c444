// What a program of this project does first, before anything can load a
// library.
#pragma once

// Windows: DLLs are looked for in the system directory only, never in the
// program's own folder, which for a download is the Downloads folder. Later
// loads by system code (the shell on a link click, input methods, WinINet's
// helpers) then cannot pick up a DLL planted beside the program. Linux:
// nothing to do.
void SecureStartup();

// Linux: a freed block of 128 KiB or more goes back to the system at once.
// glibc's malloc raises that threshold after the first such block is freed,
// and then keeps freed reply bodies in the arena of each thread that had one:
// lolrank-cli, reading 16 MiB replies on several threads, held over 300 MiB
// after a few hundred names. Windows: nothing to do; its heap gives large
// blocks back by itself.
void ReturnLargeBlocks();
