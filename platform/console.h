// The terminal side of a command-line program: its arguments, its standard
// input, output and error. Every text crossing this header is UTF-8; the
// program converts to and from GBK itself.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The program's arguments, without its own name. Linux: argv as the terminal
// gave it (UTF-8). Windows: the wide command line, so every character the
// console can type arrives; argc and argv are not looked at.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// All of standard input, to its end. From a Windows console: the characters
// typed, read as wide text, up to Ctrl+Z at the start of a line. Otherwise the
// bytes as they come, taken to be UTF-8. False when it cannot be read.
bool ReadStandardInput(std::string& utf8);

enum class ConsoleStream { kOutput, kError };

// Writes `utf8` to standard output or error and flushes it. To a Windows
// console through the wide console calls, so it shows right whatever the
// console's code page; anywhere else the UTF-8 bytes as they are. False when
// it could not all be written.
bool WriteStream(ConsoleStream stream, std::string_view utf8);

// Whether the stream is a terminal (a console window on Windows) rather than
// a file or a pipe.
bool IsTerminal(ConsoleStream stream);
