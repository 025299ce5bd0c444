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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/cli_environment.h"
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

// Reads the arguments (without the program's name). The region is read by
// FindRegion (app/regions.h). For a query, what the options leave open comes
// from `environment` (when given; see CompleteFromEnvironment):
// LOLRANK_SERVICE stands for --service, then `defaultService`; without
// --proxy, a non-empty http_proxy, else HTTP_PROXY, names the proxy, unless
// no_proxy (else NO_PROXY) lists the service's host. A usage error gives ok
// false and says what was wrong, naming the variable when it was one; an
// unknown region also lists the regions that would be accepted.
CliParse ParseCommandLine(const std::vector<std::string>& arguments, const Text& defaultService,
                          const Environment& environment = {});

// A --timeout value: a number of seconds, digits with a decimal point where
// wanted ("2", "0.5", "1.25", ".5"), above 0 and at most kCliMaxTimeoutSeconds;
// in milliseconds, rounded up. None for anything else ("0", "-1", "1e3",
// "1,5", " 1", "3601").
std::optional<std::uint32_t> ReadSeconds(std::string_view text);
