// What lolrank-cli is asked to do, read from its arguments and environment:
//
//   lolrank-cli [OPTIONS] REGION NAME...
//   lolrank-cli [OPTIONS] REGION -
//   lolrank-cli regions [--format text|json|csv]
//   lolrank-cli -h | --help | -V | --version
//
// OPTIONS: --service HOST[:PORT], --format text|json|csv, --excel, --jobs N,
// --timeout SECONDS, --fail-fast, --proxy HOST:PORT, --quiet.
// Options may stand anywhere before "--" and take their value as the next
// argument or after "=" (--format=json). Arguments arrive as UTF-8; what this
// gives back for the program is GBK, except the names, which stay as given
// until each is queried.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/constants.h"
#include "app/rank_lookup.h"
#include "text/text.h"

enum class OutputFormat { kText, kJson, kCsv };

struct CliCommand {
  enum class Kind { kQuery, kListRegions, kHelp, kVersion };
  Kind kind = Kind::kHelp;
  Text service;  // HOST or HOST:PORT
  OutputFormat format = OutputFormat::kText;
  int region = -1;                        // 0-based index into constants::kRegions
  std::vector<std::string> names;         // UTF-8, exactly as given
  bool namesFromInput = false;            // the lone name "-": one a line from standard input
  int jobs = constants::kCliDefaultJobs;  // names in flight at once, 1 to kCliMaxJobs
  std::uint32_t timeoutMilliseconds = kRankQueryDeadlineMilliseconds;  // for the whole exchange of one name
  bool failFast = false;                                               // start no name after one the service failed
  bool quiet = false;                                                  // no progress
  bool excel = false;                                                  // CSV for Excel (only with kCsv)
  std::optional<Text> proxy;                                           // an HTTP proxy, HOST:PORT
};

struct CliParse {
  bool ok = false;
  CliCommand command;  // when ok
  Text error;          // GBK, one line or more, when not ok
};

// An environment variable's value (UTF-8), none when it is not set.
using Environment = std::function<std::optional<std::string>(const char* name)>;

// Reads the arguments (without the program's name). For a query, what the
// options leave open comes from `environment` (when given): LOLRANK_SERVICE
// stands for --service, then `defaultService`; without --proxy, a non-empty
// http_proxy, else HTTP_PROXY, names the proxy, unless no_proxy (else
// NO_PROXY) lists the service's host (see BypassesProxy). A usage error gives
// ok false and says what was wrong, naming the variable when it was one; an
// unknown region also lists the regions that would be accepted.
CliParse ParseCommandLine(const std::vector<std::string>& arguments, const Text& defaultService,
                          const Environment& environment = {});

// A --timeout value: a number of seconds, digits with a decimal point where
// wanted ("2", "0.5", "1.25", ".5"), above 0 and at most kCliMaxTimeoutSeconds;
// in milliseconds, rounded up. None for anything else ("0", "-1", "1e3",
// "1,5", " 1", "3601").
std::optional<std::uint32_t> ReadSeconds(std::string_view text);

// A proxy from the environment: "HOST:PORT", optionally as "http://HOST:PORT"
// with or without a "/" at the end (the scheme in any letter case), HOST and
// PORT as IsServiceAddress takes them and PORT required. Gives HOST:PORT, or
// none.
std::optional<Text> ProxyAddress(std::string_view value);

// Whether a no_proxy list keeps `host` (no port) off the proxy, as curl reads
// the list: names separated by commas (spaces around them ignored), each
// matching that host or any host inside its domain ("example.net" and
// ".example.net" both match "rank.example.net"), in any ASCII letter case;
// "*" alone matches every host. Addresses match as text, whole.
bool BypassesProxy(std::string_view noProxy, std::string_view host);

// The region that `utf8` names: a number 1 to 26, a whole list item
// ("艾欧尼亚 电信一"), its area ("艾欧尼亚") or its network label ("电信一"),
// in any ASCII letter case, spaces around it ignored. Gives the 0-based index
// into constants::kRegions, or -1. FindRegion(" 2 ") gives 1; FindRegion("电信一") 0.
int FindRegion(std::string_view utf8);

// HOST or HOST:PORT, HOST made of ASCII letters, digits, ".", "-" and "_",
// PORT of 1 to 65535: nothing that could change the address it is put in.
bool IsServiceAddress(const Text& service);

// The names in standard input, taken as it arrives: one a line, LF or CR LF,
// blank lines skipped, a UTF-8 byte-order mark at the very start dropped.
// Spaces inside and around a name stay, as in the window's box. Where the
// text is cut between two pieces does not change the names.
class InputNames {
 public:
  // Takes the next piece of the input; gives the names of the lines it ended.
  std::vector<std::string> Add(std::string_view utf8);
  // The input is over: gives the name of a last line without a line feed.
  std::vector<std::string> End();

 private:
  std::vector<std::string> TakeLines();

  std::string pending_;  // the input from the start of the line not ended yet
  bool begun_ = false;   // the start has been looked at for a byte-order mark
};

// The names in the whole of an input at once, by the same rules.
std::vector<std::string> NamesFromInput(std::string_view utf8);

// The 26 regions, numbered, one a line: " 1  艾欧尼亚 电信一" (GBK).
Text RegionList();
