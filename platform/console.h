// The terminal side of a command-line program: its arguments, its
// environment, its standard input, output and error, and the user's Ctrl+C.
// Every text crossing this header is UTF-8; the program converts to and from
// GBK itself.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The program's arguments, without its own name. Linux: argv as the terminal
// gave it (UTF-8). Windows: the wide command line, so every character the
// console can type arrives; argc and argv are not looked at.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// The value of an environment variable, none when it is not set. Windows
// reads the wide environment, where names are the same in any letter case.
std::optional<std::string> EnvironmentVariable(const char* name);

// Standard input as it arrives. Each call waits until more of it has come
// and appends that to `utf8`: from a Windows console or a terminal a line as
// it is entered, from a pipe what has been written to it so far, from a file
// a piece of it. kEnd once it is over: the file's or pipe's end, Ctrl+D on a
// terminal, Ctrl+Z at the start of a line on a Windows console (which ends
// it for good: later calls give kEnd too). A Windows console gives wide text;
// anything else gives bytes taken to be UTF-8. Ctrl+C at a console is not
// the end: the call goes on waiting (see CallOnInterrupt).
enum class InputRead { kText, kEnd, kFailed };
InputRead ReadStandardInput(std::string& utf8);

enum class ConsoleStream { kOutput, kError };

// What became of a write.
enum class Written {
  kAll,         // all of it was written
  kReaderGone,  // the stream is a pipe whose reader has gone away (as `| head` does once it has read enough)
  kFailed,      // it could not all be written for another reason
};

// Writes `utf8` to standard output or error and flushes it. To a Windows
// console through the wide console calls, so it shows right whatever the
// console's code page; anywhere else the UTF-8 bytes as they are. A pipe
// whose reader has gone away ends no program: the write says so (on Linux
// SIGPIPE is ignored from the first write on).
Written WriteStream(ConsoleStream stream, std::string_view utf8);

// Whether the stream is a terminal (a console window on Windows) rather than
// a file or a pipe.
bool IsTerminal(ConsoleStream stream);

// From now on the user's interrupt (Ctrl+C or Ctrl+Break at a Windows
// console, SIGINT on Linux) no longer ends the program: `callback` is called
// instead, on a thread of its own, once for each interrupt, and the program
// ends itself. Call it once, before the program starts any thread of its own:
// on Linux the signal is held back from every thread then started and taken
// by one thread that waits for it.
void CallOnInterrupt(std::function<void()> callback);
