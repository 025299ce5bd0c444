#include "app/cli/cli_options.h"

#include <iterator>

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

}  // namespace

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
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '.' || c == '-' ||
                       c == '_';
    if (!plain) return false;
  }
  if (colon == Text::npos) return true;
  const Text port = service.substr(colon + 1);
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != Text::npos) return false;
  const int number = std::stoi(port);
  return number >= 1 && number <= 65535;
}

std::vector<std::string> NamesFromInput(std::string_view utf8) {
  if (StartsWith(utf8, "\xEF\xBB\xBF")) utf8.remove_prefix(3);
  std::vector<std::string> names;
  while (!utf8.empty()) {
    const std::size_t end = utf8.find('\n');
    std::string_view line = utf8.substr(0, end);
    utf8.remove_prefix(end == std::string_view::npos ? utf8.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) names.emplace_back(line);
  }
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

CliParse ParseCommandLine(const std::vector<std::string>& arguments, const Text& defaultService) {
  CliCommand command;
  command.kind = CliCommand::Kind::kQuery;
  command.service = defaultService;
  bool help = false, version = false, optionsEnded = false;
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
    if (option == "--help" && equals == std::string::npos) {
      help = true;
    } else if (option == "--version" && equals == std::string::npos) {
      version = true;
    } else if (option == "--service" || option == "--format") {
      std::string value;
      if (equals != std::string::npos) {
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
  }
  parse.command = std::move(command);
  return parse;
}
