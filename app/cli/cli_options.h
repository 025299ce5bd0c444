// What lolrank-cli is asked to do, read from its arguments:
//
//   lolrank-cli [--service HOST[:PORT]] [--format text|json|csv] REGION NAME...
//   lolrank-cli [--service HOST[:PORT]] [--format text|json|csv] REGION -
//   lolrank-cli regions
//   lolrank-cli --help | --version
//
// Options may stand anywhere before "--" and take their value as the next
// argument or after "=" (--format=json). Arguments arrive as UTF-8; what this
// gives back for the program is GBK, except the names, which stay as given
// until each is queried.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

enum class OutputFormat { kText, kJson, kCsv };

struct CliCommand {
  enum class Kind { kQuery, kListRegions, kHelp, kVersion };
  Kind kind = Kind::kHelp;
  Text service;                      // HOST or HOST:PORT
  OutputFormat format = OutputFormat::kText;
  int region = -1;                   // 0-based index into constants::kRegions
  std::vector<std::string> names;    // UTF-8, exactly as given
  bool namesFromInput = false;       // the lone name "-": one a line from standard input
};

struct CliParse {
  bool ok = false;
  CliCommand command;  // when ok
  Text error;          // GBK, one line or more, when not ok
};

// Reads the arguments (without the program's name). `defaultService` stands
// when --service is not given. A usage error gives ok false and says what was
// wrong; an unknown region also lists the regions that would be accepted.
CliParse ParseCommandLine(const std::vector<std::string>& arguments, const Text& defaultService);

// The region that `utf8` names: a number 1 to 26, a whole list item
// ("艾欧尼亚 电信一"), its area ("艾欧尼亚") or its network label ("电信一"),
// in any ASCII letter case, spaces around it ignored. Gives the 0-based index
// into constants::kRegions, or -1. FindRegion(" 2 ") gives 1; FindRegion("电信一") 0.
int FindRegion(std::string_view utf8);

// HOST or HOST:PORT, HOST made of ASCII letters, digits, ".", "-" and "_",
// PORT of 1 to 65535: nothing that could change the address it is put in.
bool IsServiceAddress(const Text& service);

// The names in a text read from standard input: one a line, LF or CR LF,
// blank lines skipped, a UTF-8 byte-order mark at the start dropped. Spaces
// inside and around a name stay, as in the window's box.
std::vector<std::string> NamesFromInput(std::string_view utf8);

// The 26 regions, numbered, one a line: " 1  艾欧尼亚 电信一" (GBK).
Text RegionList();
