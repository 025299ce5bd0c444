/*
 * Turns the argument list into a CliCommand, or into a GBK error message. ParseCommandLine walks
 * the arguments once, sets options apart from positional arguments, and checks each option value
 * as it meets it. Only after the loop do the positional arguments decide the kind, region and
 * names, and only a query then fills the service and proxy from the environment. Each error
 * returns at once through Failure, so the first bad argument is the one reported.
 */
#include "app/cli/cli_options.h"

#include <utility>

#include "app/constants.h"
#include "app/regions.h"
#include "text/charset.h"

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

CliParse Failure(Text error) {
  CliParse parse;
  parse.error = std::move(error);
  return parse;
}

// A GBK text for an error message from what the user typed (UTF-8): exact
// where GBK holds it, else with "?" for what it lacks.
Text Quoted(const std::string& utf8) {
  // For text GBK cannot hold, each non-ASCII byte becomes "?": the byte 0xFF shows as one "?", and
  // a three-byte character shows as three.
  if (const auto gbk = ExactGbkFromUtf8(utf8)) return *gbk;
  Text shown;
  for (const unsigned char c : utf8) shown += c < 0x80 ? static_cast<char>(c) : '?';
  return shown;
}

bool ReadFormat(const std::string& value, OutputFormat& format) {
  const Text name = ToLowerCase(value);
  if (name == "text") {
    format = OutputFormat::kText;
  } else if (name == "json") {
    format = OutputFormat::kJson;
  } else if (name == "csv") {
    format = OutputFormat::kCsv;
  } else {
    return false;
  }
  return true;
}

bool ReadJobs(const std::string& value, int& jobs) {
  // Allowing at most two digits keeps stoi far from overflow and refuses a sign, a space or a
  // point before any conversion; the range check then refuses "0" and "17".
  if (value.empty() || value.size() > 2 || value.find_first_not_of("0123456789") != std::string::npos) return false;
  const int number = std::stoi(value);
  if (number < 1 || number > constants::kCliMaxJobs) return false;
  jobs = number;
  return true;
}

}  // namespace

std::optional<std::uint32_t> ReadSeconds(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  const auto digits = [](std::string_view part) {
    return part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  // Either side of the point may be empty, but not both: ".5" and "2." pass, while "" and "."
  // fail.
  if ((whole.empty() && fraction.empty()) || !digits(whole) || !digits(fraction)) return std::nullopt;
  // Whole seconds past the limit are refused before they are summed; the
  // rest is exact in integers.
  std::uint64_t seconds = 0;
  for (const char c : whole) {
    seconds = seconds * 10 + static_cast<std::uint64_t>(c - '0');
    // The check runs after each digit, so a twenty-digit value is refused long before the sum
    // could overflow.
    if (seconds > static_cast<std::uint64_t>(constants::kCliMaxTimeoutSeconds)) return std::nullopt;
  }
  std::uint64_t milliseconds = seconds * 1000;
  // The fraction digits count 100, 10 and 1 ms in turn. Once scale reaches 0, the later digits
  // only record whether any of them is nonzero.
  std::uint64_t scale = 100;
  bool rest = false;  // a digit below a millisecond that is not 0
  for (const char c : fraction) {
    if (scale == 0) {
      rest = rest || c != '0';
    } else {
      milliseconds += static_cast<std::uint64_t>(c - '0') * scale;
      scale /= 10;
    }
  }
  // Any nonzero digit below a millisecond rounds up by one: "0.0001" gives 1 and "1.0001" gives
  // 1001, while "1.000000" stays 1000.
  if (rest) ++milliseconds;
  // Zero is tested after rounding, so "0.0000" fails and "0.0001" passes; the upper bound refuses
  // "3600.001", which is 3600001 ms.
  if (milliseconds == 0 || milliseconds > static_cast<std::uint64_t>(constants::kCliMaxTimeoutSeconds) * 1000) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(milliseconds);
}

CliParse ParseCommandLine(const std::vector<std::string>& arguments, const Text& defaultService,
                          const Environment& environment) {
  CliCommand command;
  command.kind = CliCommand::Kind::kQuery;
  command.service = defaultService;
  bool help = false, version = false, optionsEnded = false, serviceGiven = false, proxyGiven = false;
  std::vector<std::string> positional;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "-" is the standard-input name, not an option, and after "--" every argument is
    // positional.
    if (optionsEnded || argument == "-" || !StartsWith(argument, "-")) {
      positional.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    const std::size_t equals = argument.find('=');
    const std::string option = argument.substr(0, equals);
    // flag means there is no "=": "--help=yes" has the option "--help" but is not a flag, so it
    // matches no branch and ends as an unknown option.
    const bool flag = equals == std::string::npos;
    if ((option == "--help" || option == "-h") && flag) {
      help = true;
    } else if ((option == "--version" || option == "-V") && flag) {
      version = true;
    } else if (option == "--fail-fast" && flag) {
      command.failFast = true;
    } else if (option == "--quiet" && flag) {
      command.quiet = true;
    } else if (option == "--excel" && flag) {
      command.excel = true;
    } else if (option == "--service" || option == "--format" || option == "--jobs" || option == "--timeout" ||
               option == "--proxy") {
      std::string value;
      if (!flag) {
        value = argument.substr(equals + 1);
      } else if (i + 1 < arguments.size()) {
        value = arguments[++i];
      } else {
        return Failure(ConcatText(constants::kCliMissingValue, option));
      }
      if (option == "--format" && !ReadFormat(value, command.format)) {
        return Failure(ConcatText(constants::kCliBadFormat, Quoted(value)));
      }
      if (option == "--service") {
        if (!IsServiceAddress(value)) return Failure(ConcatText(constants::kCliBadService, Quoted(value)));
        command.service = value;
        serviceGiven = true;
      }
      if (option == "--jobs" && !ReadJobs(value, command.jobs)) {
        return Failure(ConcatText(constants::kCliBadJobs, Quoted(value)));
      }
      if (option == "--timeout") {
        const std::optional<std::uint32_t> milliseconds = ReadSeconds(value);
        if (!milliseconds) return Failure(ConcatText(constants::kCliBadTimeout, Quoted(value)));
        command.timeoutMilliseconds = *milliseconds;
      }
      if (option == "--proxy") {
        command.proxy = ProxyAddress(value);
        if (!command.proxy) return Failure(ConcatText(constants::kCliBadProxy, Quoted(value)));
        proxyGiven = true;
      }
    } else {
      return Failure(ConcatText(constants::kCliUnknownOption, Quoted(argument)));
    }
  }

  CliParse parse;
  parse.ok = true;
  // help wins over version, and either one wins over a missing or unknown region or name.
  if (help || version) {
    command.kind = help ? CliCommand::Kind::kHelp : CliCommand::Kind::kVersion;
  } else if (positional.size() == 1 && positional[0] == "regions") {
    command.kind = CliCommand::Kind::kListRegions;
  } else if (positional.empty()) {
    return Failure(constants::kCliMissingRegion);
  } else {
    command.region = FindRegion(positional[0]);
    if (command.region < 0) {
      return Failure(ConcatText(constants::kCliUnknownRegion, Quoted(positional[0]), "\n",
                                constants::kCliRegionsAccepted, "\n", RegionList()));
    }
    command.names.assign(positional.begin() + 1, positional.end());
    if (command.names.empty()) return Failure(constants::kCliMissingName);
    for (const std::string& name : command.names) {
      // A "-" among other names is refused. When it stands alone, names are read from standard
      // input and the list of names is emptied.
      if (name == "-" && command.names.size() > 1) return Failure(constants::kCliLoneDash);
    }
    command.namesFromInput = command.names.size() == 1 && command.names[0] == "-";
    if (command.namesFromInput) command.names.clear();
    // The environment is read only here, for a query, and only fills what --service and --proxy
    // left open. A bad value is reported by the name of its variable.
    if (const auto bad =
            CompleteFromEnvironment(environment, serviceGiven, command.service, proxyGiven, command.proxy)) {
      if (std::string_view(bad->name) == constants::kCliServiceVariable) {
        return Failure(ConcatText(constants::kCliBadServiceVariable, Quoted(bad->value)));
      }
      return Failure(ConcatText(constants::kCliBadProxyVariableBefore, bad->name, constants::kCliBadProxyVariableAfter,
                                Quoted(bad->value)));
    }
  }
  // This check runs after every argument, so "--excel" may come before "--format=csv". It applies
  // to the regions list too; only help and version skip it.
  if (command.excel && command.format != OutputFormat::kCsv && command.kind != CliCommand::Kind::kHelp &&
      command.kind != CliCommand::Kind::kVersion) {
    return Failure(constants::kCliExcelNeedsCsv);
  }
  parse.command = std::move(command);
  return parse;
}
