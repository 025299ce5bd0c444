#include "app/cli/cli_options.h"

#include <initializer_list>
#include <iterator>
#include <utility>

#include "app/constants.h"
#include "app/rank_reply.h"
#include "text/charset.h"
#include "text/extract.h"

namespace {

constexpr int kRegionCount = static_cast<int>(std::size(constants::kRegions));

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// What counts as a space around an argument, in UTF-8: the ASCII space and
// the full-width one.
constexpr std::string_view kSpaces[] = {" ", "\xE3\x80\x80"};

// The part of an item before its first space: the region's area. The item
// without a space is all area.
Text AreaOf(const Text& item) { return item.substr(0, item.find(' ')); }

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

CliParse Failure(Text error) {
  CliParse parse;
  parse.error = std::move(error);
  return parse;
}

// A GBK text for an error message from what the user typed (UTF-8): exact
// where GBK holds it, else with "?" for what it lacks.
Text Quoted(const std::string& utf8) {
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
  if (value.empty() || value.size() > 2 || value.find_first_not_of("0123456789") != std::string::npos) return false;
  const int number = std::stoi(value);
  if (number < 1 || number > constants::kCliMaxJobs) return false;
  jobs = number;
  return true;
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The first of the variables that is set and not empty, with its name.
std::optional<std::pair<const char*, std::string>> FirstSet(const Environment& environment,
                                                            std::initializer_list<const char*> names) {
  if (!environment) return std::nullopt;
  for (const char* name : names) {
    const std::optional<std::string> value = environment(name);
    if (value && !value->empty()) return std::make_pair(name, *value);
  }
  return std::nullopt;
}

// What the environment adds to a query: the service and the proxy that the
// options left open.
std::optional<Text> CompleteFromEnvironment(CliCommand& command, bool serviceGiven, bool proxyGiven,
                                            const Environment& environment) {
  if (!serviceGiven) {
    if (const auto service = FirstSet(environment, {constants::kCliServiceVariable})) {
      if (!IsServiceAddress(service->second)) {
        return ConcatText(constants::kCliBadServiceVariable, Quoted(service->second));
      }
      command.service = service->second;
    }
  }
  if (!proxyGiven) {
    if (const auto proxy = FirstSet(environment, {"http_proxy", "HTTP_PROXY"})) {
      const std::optional<Text> address = ProxyAddress(proxy->second);
      if (!address) {
        return ConcatText(constants::kCliBadProxyVariableBefore, proxy->first, constants::kCliBadProxyVariableAfter,
                          Quoted(proxy->second));
      }
      const auto noProxy = FirstSet(environment, {"no_proxy", "NO_PROXY"});
      const Text host = command.service.substr(0, command.service.find(':'));
      if (!noProxy || !BypassesProxy(noProxy->second, host)) command.proxy = address;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> ReadSeconds(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  const auto digits = [](std::string_view part) {
    return part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if ((whole.empty() && fraction.empty()) || !digits(whole) || !digits(fraction)) return std::nullopt;
  // Whole seconds past the limit are refused before they are summed; the
  // rest is exact in integers.
  std::uint64_t seconds = 0;
  for (const char c : whole) {
    seconds = seconds * 10 + static_cast<std::uint64_t>(c - '0');
    if (seconds > static_cast<std::uint64_t>(constants::kCliMaxTimeoutSeconds)) return std::nullopt;
  }
  std::uint64_t milliseconds = seconds * 1000;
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
  if (rest) ++milliseconds;
  if (milliseconds == 0 || milliseconds > static_cast<std::uint64_t>(constants::kCliMaxTimeoutSeconds) * 1000) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(milliseconds);
}

std::optional<Text> ProxyAddress(std::string_view value) {
  constexpr std::string_view kScheme = "http://";
  if (value.size() >= kScheme.size() && EqualsIgnoringCase(value.substr(0, kScheme.size()), kScheme)) {
    value.remove_prefix(kScheme.size());
    if (!value.empty() && value.back() == '/') value.remove_suffix(1);
  }
  const Text address(value);
  if (address.find(':') == Text::npos || !IsServiceAddress(address)) return std::nullopt;
  return address;
}

bool BypassesProxy(std::string_view noProxy, std::string_view host) {
  if (host.empty()) return false;
  while (!noProxy.empty()) {
    const std::size_t comma = noProxy.find(',');
    std::string_view entry = TrimSpaces(noProxy.substr(0, comma));
    noProxy.remove_prefix(comma == std::string_view::npos ? noProxy.size() : comma + 1);
    if (entry == "*") return true;
    if (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
    if (entry.empty() || entry.size() > host.size()) continue;
    const std::string_view tail = host.substr(host.size() - entry.size());
    if (EqualsIgnoringCase(tail, entry) &&
        (host.size() == entry.size() || host[host.size() - entry.size() - 1] == '.')) {
      return true;
    }
  }
  return false;
}

int FindRegion(std::string_view utf8) {
  // Spaces go before the text is read as GBK: in UTF-8 no space can be the
  // tail of another character.
  bool trimmed = true;
  while (trimmed) {
    trimmed = false;
    for (const std::string_view space : kSpaces) {
      if (StartsWith(utf8, space)) {
        utf8.remove_prefix(space.size());
        trimmed = true;
      }
      if (utf8.size() >= space.size() && utf8.substr(utf8.size() - space.size()) == space) {
        utf8.remove_suffix(space.size());
        trimmed = true;
      }
    }
  }
  const std::optional<Text> gbk = ExactGbkFromUtf8(utf8);
  if (!gbk) return -1;
  const Text wanted = ToLowerCase(*gbk);
  if (wanted.empty()) return -1;
  if (wanted.size() <= 3 && wanted.find_first_not_of("0123456789") == Text::npos) {
    const int number = std::stoi(wanted);
    return number >= 1 && number <= kRegionCount ? number - 1 : -1;
  }
  for (int i = 0; i < kRegionCount; ++i) {
    const Text item = ToLowerCase(constants::kRegions[i]);
    const Text label = RegionLabel(item);
    if (wanted == item || wanted == AreaOf(item) || (!label.empty() && wanted == label)) return i;
  }
  return -1;
}

bool IsServiceAddress(const Text& service) {
  const std::size_t colon = service.find(':');
  const Text host = service.substr(0, colon);
  if (host.empty()) return false;
  for (const char c : host) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '.' || c == '-' || c == '_';
    if (!plain) return false;
  }
  if (colon == Text::npos) return true;
  const Text port = service.substr(colon + 1);
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != Text::npos) return false;
  const int number = std::stoi(port);
  return number >= 1 && number <= 65535;
}

std::vector<std::string> InputNames::Add(std::string_view utf8) {
  pending_ += utf8;
  if (!begun_) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    // Wait for three bytes, unless those there already are no mark.
    if (pending_.size() < kMark.size() && kMark.substr(0, pending_.size()) == pending_) return {};
    begun_ = true;
    if (StartsWith(pending_, kMark)) pending_.erase(0, kMark.size());
  }
  return TakeLines();
}

std::vector<std::string> InputNames::End() {
  begun_ = true;
  std::vector<std::string> names = TakeLines();
  std::string_view last = pending_;
  if (!last.empty() && last.back() == '\r') last.remove_suffix(1);
  if (!last.empty()) names.emplace_back(last);
  pending_.clear();
  return names;
}

std::vector<std::string> InputNames::TakeLines() {
  std::vector<std::string> names;
  std::size_t start = 0;
  for (std::size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n', start)) {
    std::string_view line(pending_.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) names.emplace_back(line);
    start = end + 1;
  }
  pending_.erase(0, start);
  return names;
}

std::vector<std::string> NamesFromInput(std::string_view utf8) {
  InputNames input;
  std::vector<std::string> names = input.Add(utf8);
  for (std::string& name : input.End()) names.push_back(std::move(name));
  return names;
}

Text RegionList() {
  Text list;
  for (int i = 0; i < kRegionCount; ++i) {
    const Text number = std::to_string(i + 1);
    list += ConcatText(number.size() < 2 ? " " : "", number, "  ", constants::kRegions[i], "\n");
  }
  return list;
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
      if (name == "-" && command.names.size() > 1) return Failure(constants::kCliLoneDash);
    }
    command.namesFromInput = command.names.size() == 1 && command.names[0] == "-";
    if (command.namesFromInput) command.names.clear();
    if (const auto error = CompleteFromEnvironment(command, serviceGiven, proxyGiven, environment)) {
      return Failure(*error);
    }
  }
  if (command.excel && command.format != OutputFormat::kCsv && command.kind != CliCommand::Kind::kHelp &&
      command.kind != CliCommand::Kind::kVersion) {
    return Failure(constants::kCliExcelNeedsCsv);
  }
  parse.command = std::move(command);
  return parse;
}
