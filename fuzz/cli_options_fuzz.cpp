// lolrank-cli's reading of what a user types: FindRegion and ParseCommandLine
// on any arguments, NamesFromInput on any standard input.
//
// Input: option bit 0 set: the rest, zero bytes included, is standard input;
// clear: the fields are the arguments (FindRegion gets each of them).
//
// Checked: FindRegion gives the region whose number, whole item, area or
// network label the argument is, spaces around it and ASCII case aside, or
// -1 when it is none (the reference compares UTF-8 texts); a parse that
// fails says why, one that succeeds names a region, a service address and
// names taken from the arguments in their order; names read from input are
// never empty, hold no LF, and are the input's lines in order (without the
// CR of a CR LF).
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "app/cli/cli_environment.h"
#include "app/cli/cli_input_names.h"
#include "app/cli/cli_options.h"
#include "app/constants.h"
#include "app/regions.h"
#include "fuzz/charset_reference.h"
#include "fuzz/support.h"

namespace {

std::string Utf8(const char* gbk) { return ref::Convert(ref::Form::kGbk, ref::Form::kUtf8, gbk); }

// Plain rules, on UTF-8.
int ReferenceRegion(std::string_view argument) {
  if (!ref::ExactGbk(argument)) return -1;
  std::string text(argument);
  for (bool trimmed = true; trimmed;) {
    trimmed = false;
    for (const std::string_view space : {std::string_view(" "), std::string_view("\xE3\x80\x80")}) {
      if (text.size() >= space.size() && text.compare(0, space.size(), space) == 0) {
        text.erase(0, space.size());
        trimmed = true;
      }
      if (text.size() >= space.size() && text.compare(text.size() - space.size(), space.size(), space) == 0) {
        text.erase(text.size() - space.size());
        trimmed = true;
      }
    }
  }
  for (char& c : text) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  if (!text.empty() && text.size() <= 3 && text.find_first_not_of("0123456789") == std::string::npos) {
    const int number = std::stoi(text);
    return number >= 1 && number <= 26 ? number - 1 : -1;
  }
  for (int i = 0; i < 26; ++i) {
    const std::string item = Utf8(constants::kRegions[i]);
    const std::size_t first = item.find(' '), last = item.rfind(' ');
    if (!text.empty() && (text == item || text == item.substr(0, first) ||
                          (last != std::string::npos && text == item.substr(last + 1)))) {
      return i;
    }
  }
  return -1;
}

// One character at a time: a line ends at LF (a CR just before it goes too)
// or at the end of the input; empty lines are no names.
std::vector<std::string> ReferenceNames(std::string_view input) {
  if (input.substr(0, 3) == "\xEF\xBB\xBF") input.remove_prefix(3);
  std::vector<std::string> names;
  std::string line;
  auto finish = [&] {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) names.push_back(line);
    line.clear();
  };
  for (const char c : input) {
    if (c == '\n') {
      finish();
    } else {
      line += c;
    }
  }
  finish();
  return names;
}

void CheckNamesFromInput(std::string_view input) {
  const std::vector<std::string> names = NamesFromInput(input);
  for (const std::string& name : names) {
    FUZZ_CHECK(!name.empty());
    FUZZ_CHECK(name.find('\n') == std::string::npos);
  }
  FUZZ_CHECK(names == ReferenceNames(input));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Input input(data, size);
  if (input.Option(0)) {
    CheckNamesFromInput(input.Rest());
    return 0;
  }
  std::vector<std::string> arguments;
  for (std::size_t i = 0; i < 8 && (i == 0 || !input.Field(i).empty()); ++i) arguments.push_back(input.Field(i));
  for (const std::string& argument : arguments) FUZZ_CHECK_EQ(FindRegion(argument), ReferenceRegion(argument));

  const CliParse parse = ParseCommandLine(arguments, "rank.example.net");
  if (!parse.ok) {
    FUZZ_CHECK(!parse.error.empty());
    return 0;
  }
  const CliCommand& command = parse.command;
  FUZZ_CHECK(IsServiceAddress(command.service));
  if (command.kind != CliCommand::Kind::kQuery) return 0;
  FUZZ_CHECK(command.region >= 0 && command.region < 26);
  FUZZ_CHECK(command.names.empty() == command.namesFromInput);
  // The names are arguments, in their order, after the region.
  std::size_t next = 0;
  for (const std::string& name : command.names) {
    while (next < arguments.size() && arguments[next] != name) ++next;
    FUZZ_CHECK(next < arguments.size());
    ++next;
  }
  return 0;
}
