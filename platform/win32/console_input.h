// How the console streams read a Windows console, apart from the console
// itself, so that the rules can be tried on reads made up for the purpose.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "platform/console.h"

// What has been read of a console so far. Plain data: the program's own
// state is never destroyed, so that a reader still waiting when the program
// ends finds it whole.
struct ConsoleInput {
  bool lineStart = true;      // the next character begins a line
  bool ended = false;         // Ctrl+Z at the start of a line came
  wchar_t highSurrogate = 0;  // the first half of a pair whose second half has not come yet
};

// One ReadConsoleW call: whether it succeeded, GetLastError after it, and
// the characters it read (in cooked mode, a line with its CR LF, or a piece
// of a long one).
struct ConsoleRead {
  bool ok = false;
  DWORD error = 0;
  std::wstring text;
};

// Calls `read` until it gives text, and appends that to `utf8` as UTF-8:
// kText. A read that gives nothing, failing with ERROR_OPERATION_ABORTED or
// not, is Ctrl+C at the console and is read past. Ctrl+Z at the start of a
// line ends the input: what came before it is given, then kEnd from then on.
// kFailed when a read fails otherwise. A surrogate pair split between two
// reads is joined.
InputRead TakeConsoleLine(ConsoleInput& state, const std::function<ConsoleRead()>& read, std::string& utf8);
